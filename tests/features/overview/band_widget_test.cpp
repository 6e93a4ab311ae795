// The threshold-breach band on screen, over providers the test drives: the
// disclosure, leaving rows, the promoted card, the arrangement per form
// factor, and the inspector it opens.

#include "app/design_system/components/alarm_cards/breach_row.h"
#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/features/overview/breach_inspector.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/features/overview/threshold_breach_band.h"
#include "tests/features/overview/breach_band_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vo::overview {
namespace {

using alerts::AlertSeverity;
using test::BreachPanel;
using test::Pressure;

// A test usually sets the plant through the fixture and then calls make(); later setPlant() or
// setAlerts() calls change the data under the live band.
class BandWidget : public test::BreachBandTest {
protected:
    ThresholdBreachBand *band = nullptr;

    // Call it once per test, since a widget takes a single layout. The window has to be shown
    // because disclosureText() asks isVisible(), which is false for children of a hidden window.
    void make(SolvaneFormFactor ff = SolvaneFormFactor::medium)
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and owns the band, so a test must not delete the raw pointer.
        band = new ThresholdBreachBand(*container, ff, go(), window.get());
        layout->addWidget(band);
        // The stretch takes the spare height, so the band is as tall as its content and height()
        // can be compared with 0.
        layout->addStretch(1);
        window->show();
        settle();
    }

    // Ids run on from firstId, so warnings(2) is warnings(3) without its last panel, and setting
    // one after the other makes just that breach go or come back.
    static std::vector<BreachPanel> warnings(int n, qint64 firstId = 1)
    {
        std::vector<BreachPanel> out;
        for (int i = 0; i < n; ++i)
            out.push_back({firstId + i, QStringLiteral("Pump %1").arg(firstId + i), Pressure{8.5}});
        return out;
    }

    QWidget *disclosure() const { return band->findChild<QWidget *>(QStringLiteral("breach-disclosure")); }
    // Gives an empty string both when the widget is missing and when it is hidden, so a test need
    // not know how the band takes it away.
    QString disclosureText() const
    {
        QWidget *d = disclosure();
        return d && d->isVisible() ? d->accessibleName() : QString();
    }
    QStringList leaving() const { return band->displayKeys().filter(QStringLiteral("leaving-")); }
    // Positions are mapped into the band's coordinates, so entries under different parents can be
    // compared. A missing key gives a null rectangle.
    QRect entryRect(const QString &key) const
    {
        QWidget *w = band->findChild<QWidget *>(key);
        return w ? QRect(w->mapTo(band, QPoint()), w->size()) : QRect();
    }
    // Activates the control directly instead of sending mouse events. Casting a null pointer gives
    // null, so the assertion also catches a widget that was not found; it ends this helper, not
    // the calling test.
    void click(QWidget *w)
    {
        auto *control = dynamic_cast<SolvaneControl *>(w);
        ASSERT_TRUE(control);
        control->activate();
        settle();
    }
};

TEST_F(BandWidget, DisclosureShowsAndHidesWarningsWithoutALeaveAnimation)
{
    setPlant(warnings(5));
    make();
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "breach-2", "breach-3"}));
    EXPECT_EQ(disclosureText(), QStringLiteral("SHOW 2 MORE"));
    vo::test::snapshot(window.get(), QStringLiteral("breach_band_collapsed"));

    click(disclosure());
    EXPECT_TRUE(band->isExpanded());
    EXPECT_EQ(band->displayKeys().size(), 5);
    EXPECT_EQ(disclosureText(), QStringLiteral("SHOW FEWER"));

    click(disclosure());
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "breach-2", "breach-3"}));
    EXPECT_TRUE(leaving().isEmpty()); // hidden rows vanish at once

    // The flag survives rebuilds.
    click(disclosure());
    // The third click left the band expanded, so the new sixth warning shows at once instead of
    // being hidden.
    setPlant(warnings(6));
    EXPECT_EQ(band->displayKeys().size(), 6);
    EXPECT_EQ(disclosureText(), QStringLiteral("SHOW FEWER"));
}

TEST_F(BandWidget, ExactlyThreeWarningsHaveNoDisclosure)
{
    setPlant(warnings(3));
    make();
    EXPECT_EQ(band->displayKeys().size(), 3);
    EXPECT_TRUE(disclosureText().isEmpty());
}

TEST_F(BandWidget, ExplainerCountsHiddenBreachesToo)
{
    setPlant(warnings(7));
    make();
    auto *pill = band->findChild<vo::SectionCountPill *>(QStringLiteral("breach-explainer-count"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->count(), 7);
    QWidget *heading = band->findChild<QWidget *>(QStringLiteral("breach-explainer-heading"));
    EXPECT_EQ(heading->accessibleName(), QStringLiteral("Threshold breaches, 7"));
}

TEST_F(BandWidget, ABreachThatGoesLeavesWithAnAnimation)
{
    setPlant(warnings(3));
    make();
    // QPointer turns null when the widget is destroyed, which lets the end of the test prove that
    // the row was deleted and not just taken out of view.
    QPointer<QWidget> row2 = band->entry(QStringLiteral("breach-2"));
    ASSERT_TRUE(row2);

    // Pump 2 back inside its limits.
    auto panels = warnings(3);
    panels[1].reading = Pressure{5};
    setPlant(panels);
    // The departing row keeps its place between its neighbours and changes only its key.
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "leaving-breach-2", "breach-3"}));
    auto *entry = band->findChild<LeavingEntry *>(QStringLiteral("leaving-breach-2"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->child()->objectName(), QStringLiteral("breach-2")); // the row it showed
    EXPECT_TRUE(entry->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Thirty steps of 20, 600 in total, carry the animation past its end, after which the leaving
    // entry and its row are gone.
    for (int i = 0; i < 30; ++i)
        step(20);
    settle();
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "breach-3"}));
    EXPECT_TRUE(row2.isNull());
}

TEST_F(BandWidget, WithAnimationsOffADepartedRowVanishesAtOnce)
{
    UiContext::current().setAnimationsDisabled(true);
    setPlant(warnings(3));
    make();
    setPlant(warnings(2));
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "breach-2"}));
}

TEST_F(BandWidget, ABreachThatComesBackIsCurrentAgain)
{
    setPlant(warnings(3));
    make();
    setPlant(warnings(2));
    // No step() runs before the breach returns, so it comes back while its leaving entry is still
    // on the band; the plain key must then give a live row again, not the leaving wrapper.
    ASSERT_EQ(leaving(), (QStringList{"leaving-breach-3"}));
    setPlant(warnings(3));
    EXPECT_EQ(band->displayKeys(), (QStringList{"breach-1", "breach-2", "breach-3"}));
    EXPECT_TRUE(dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-3"))));
}

TEST_F(BandWidget, CriticalBreachIsACardUntilTheAlarmBandHasACriticalEntry)
{
    std::vector<BreachPanel> panels = warnings(2);
    // Both boilers are over 10 bar, and panel 7 comes first, so it gets the card while panel 8
    // stays a row.
    panels.push_back({7, QStringLiteral("Boiler 2"), Pressure{11.4, {9, 9.5, 10.2, 11, 11.4}}});
    panels.push_back({8, QStringLiteral("Boiler 3"), Pressure{10.5}});
    setPlant(panels);
    make(SolvaneFormFactor::large);
    auto *card = dynamic_cast<EquipmentAlarmCard *>(band->entry(QStringLiteral("breach-7")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->content().chipLabel, QStringLiteral("BREACH"));
    EXPECT_EQ(card->content().lifecycleLabel, QStringLiteral("NO ALERT RULE"));
    EXPECT_TRUE(dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-8"))));
    // The card stands above the rows, across the full width.
    EXPECT_LT(entryRect(QStringLiteral("breach-7")).bottom(), entryRect(QStringLiteral("breach-8")).top());
    vo::test::snapshot(window.get(), QStringLiteral("breach_band_promoted_large"));

    // A critical alert joins Boiler 3: it moves to the alarm band, and Boiler 2 turns into a row.
    setAlerts(std::vector<alerts::Alert>{test::alertOn(8, AlertSeverity::critical)});
    // The key stays breach-7 while the widget behind it changes type, so an entry has to be
    // fetched again after the data changes.
    EXPECT_TRUE(dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-7"))));
    EXPECT_FALSE(band->displayKeys().contains(QStringLiteral("breach-8")));
    EXPECT_TRUE(band->displayKeys().contains(QStringLiteral("leaving-breach-8")));
}

TEST_F(BandWidget, RowsStandOnePerLineOnCompactAndTwoPerLineWider)
{
    setPlant(warnings(3));
    make(SolvaneFormFactor::compact);
    window->resize(500, 900);
    settle();
    const QRect a = entryRect(QStringLiteral("breach-1"));
    const QRect b = entryRect(QStringLiteral("breach-2"));
    EXPECT_EQ(a.left(), b.left());
    // QRect::bottom() is the last pixel line inside the rectangle, so strictly less means that the
    // two rows do not overlap.
    EXPECT_LT(a.bottom(), b.top());

    band->setFormFactor(SolvaneFormFactor::medium);
    window->resize(900, 900);
    settle();
    const QRect m1 = entryRect(QStringLiteral("breach-1"));
    const QRect m2 = entryRect(QStringLiteral("breach-2"));
    const QRect m3 = entryRect(QStringLiteral("breach-3"));
    EXPECT_EQ(m1.top(), m2.top());
    EXPECT_LT(m1.right(), m2.left());
    EXPECT_EQ(m1.width(), m2.width()); // equal halves
    EXPECT_EQ(m3.left(), m1.left());   // the odd one starts the next line alone
    EXPECT_EQ(m3.width(), m1.width());
    EXPECT_GT(m3.top(), m1.bottom());
    vo::test::snapshot(window.get(), QStringLiteral("breach_band_medium"));

    band->setFormFactor(SolvaneFormFactor::large);
    window->resize(1300, 900);
    settle();
    QWidget *explainer = band->findChild<QWidget *>(QStringLiteral("breach-explainer"));
    ASSERT_TRUE(explainer);
    const QRect ex(explainer->mapTo(band, QPoint()), explainer->size());
    EXPECT_LT(ex.right(), entryRect(QStringLiteral("breach-1")).left()); // the explainer's column on the left
    // The column's width of 220 is that of the explainer's parent, so it is read there.
    EXPECT_EQ(explainer->parentWidget()->width(), 220);
    vo::test::snapshot(window.get(), QStringLiteral("breach_band_large"));
}

TEST_F(BandWidget, AbsentWithoutSnapshotAndAlertsOrWithoutBreaches)
{
    alertList.reset(); // alerts still loading
    make();
    // Absence is measured as zero height: the band stays in the layout and can grow again once a
    // breach arrives, as the last step shows.
    EXPECT_EQ(band->height(), 0);
    EXPECT_TRUE(band->displayKeys().isEmpty());

    setPlant({{1, QStringLiteral("Tank"), Pressure{5}}});
    EXPECT_EQ(band->height(), 0); // nothing breaches

    setPlant(warnings(1));
    EXPECT_GT(band->height(), 0);
    EXPECT_EQ(band->outlinePainter().strokeWidth, 1);
    EXPECT_EQ(band->outlinePainter().radius, 16);
}

TEST_F(BandWidget, TitlesArePlainTextAndEmptyOnesReadEquipment)
{
    // If the title were read as rich text, the tags would vanish and the entity would turn into a
    // single ampersand.
    setPlant({{1, QStringLiteral("<b>Pump</b> &amp; 1"), Pressure{8.5}}, {2, QString(), Pressure{8.5}}});
    make();
    auto *r1 = dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-1")));
    auto *r2 = dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-2")));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->content().title, QStringLiteral("<b>Pump</b> &amp; 1"));
    EXPECT_EQ(r2->content().title, QStringLiteral("Equipment"));
}

TEST_F(BandWidget, ARowOpensTheInspectorAndOpenPanelGoesToThePanel)
{
    setPlant(warnings(2));
    make();
    auto *row = dynamic_cast<BreachRow *>(band->entry(QStringLiteral("breach-2")));
    ASSERT_TRUE(row && row->content().onTap);
    row->content().onTap();
    settle();
    auto *inspector = window->findChild<BreachInspector *>();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->panelId(), 2);
    EXPECT_EQ(inspector->title(), QStringLiteral("Pump 2"));

    auto *open = dynamic_cast<SolvaneControl *>(
        inspector->findChild<QWidget *>(QStringLiteral("breach-inspector-open-panel")));
    ASSERT_TRUE(open && open->isActivatable());
    // The sheet is closing before the route changes.
    int openSheets = -1;
    // The count starts at -1, so a 0 at the end proves that the visit happened, with no sheet open
    // at that moment. The lambda refers to locals, so the visit has to come before the test body
    // ends.
    onVisit = [&] { openSheets = int(OverlayStack::find(window.get())->entries().size()); };
    ASSERT_EQ(OverlayStack::find(window.get())->entries().size(), 1);
    open->activate();
    settle();
    // The slash and the question mark in the dashboard id are percent-encoded; left as they are,
    // they would split the path or begin the query too early.
    EXPECT_EQ(visited, (QStringList{"/dashboards/d/north%2Fworks%3Foverview?focusPanel=2"}));
    EXPECT_EQ(openSheets, 0);
    // These steps let the closing finish, so that the inspector widget is gone as well as its
    // entry on the stack.
    for (int i = 0; i < 20; ++i)
        step(20);
    settle();
    EXPECT_FALSE(window->findChild<BreachInspector *>());
}

} // namespace
} // namespace vo::overview
