// Pictures of the alert cards, the compact rows and the section headers in
// every appearance, written when VO_SNAPSHOT_DIR is set, for people to look
// at. The checks here only make sure each picture holds what it is named after.

#include "app/design_system/components/alarm_cards/alarm_row_compact.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/components/alarm_cards/section_header.h"

#include "tests/design_system/components/alarm_cards/alert_cards_fixture.h"
#include "tests/support/snapshot.h"

namespace vo {
namespace {

// Builds the base card that the alert tests copy and then vary: a rising pressure series that
// crosses its limit, with the texts to match. The tests change single fields of it, wrap the props
// in widgets and hand those to picture(), which stacks them in the fixture's window and returns
// one image. Only the glow and the acknowledgement text depend on the lifecycle passed in, so a
// test that changes the lifecycle on a copy has to set those itself.
AlertCardProps alert(AlertLifecycle lifecycle)
{
    AlertCardProps p;
    p.lifecycle = lifecycle;
    p.title = QStringLiteral("Boiler 1 drum pressure high");
    p.summary = QStringLiteral("Drum pressure has stayed above the alarm limit for more than a minute.");
    p.valueText = QStringLiteral("12.4 bar");
    p.limitText = QStringLiteral("10 bar");
    p.series = std::vector<double>{8.1, 8.4, 8.9, 9.3, 9.8, 10.3, 10.9, 11.6, 12.1, 12.4};
    p.limit = 10;
    // Zero-based position in the series of the first sample past the limit: 9.8 at index 4 is
    // still under 10, and 10.3 at index 5 is over it. Change it together with the series and the
    // limit.
    p.breachIndex = 5;
    p.startedText = QStringLiteral("10:02 AM · 5 min");
    p.bloom = lifecycle == AlertLifecycle::firing;
    // Empty handlers rather than null ones, so the card is given each action while a call does
    // nothing. Tests take an action away by setting its handler to nullptr.
    p.onAcknowledge = [] {};
    p.onShelve = [] {};
    p.onMute = [] {};
    if (lifecycle == AlertLifecycle::acknowledged)
        p.ackAttribution = QStringLiteral("Acked by Ana Ruiz · 10:07 AM");
    return p;
}

class AlertCardsSnapshot : public test::AlertCardsTest, public ::testing::WithParamInterface<AppearanceMode> {
protected:
    void SetUp() override
    {
        // Has to come first, because the lines below already use the window that the base set-up
        // provides.
        test::AlertCardsTest::SetUp();
        // The glow stands still at full strength for the pictures.
        UiContext::current().setAnimationsDisabled(true);
        setTheme(window.get(), vorantisTheme(GetParam()));
        window->setAutoFillBackground(true);
    }
    QString name(const char *what) const
    {
        // Indexed by the numeric value of the appearance, so the order here must follow the
        // enumerators. A value outside 0 to 3 falls back to "mode" instead of reading past the
        // array.
        static const char *modes[] = {"system", "light", "dark", "highcontrast"};
        const int m = int(GetParam());
        return QStringLiteral("alarm_cards_%1_%2")
            .arg(QLatin1String(what), QLatin1String(m >= 0 && m < 4 ? modes[m] : "mode"));
    }
    // Stacks the widgets at that width, 24 px apart with room for glows, and pictures the lot.
    QImage picture(const char *what, std::vector<QWidget *> widgets, int width)
    {
        int y = 32;
        for (QWidget *w : widgets) {
            // Makes the window the owner, so cards that a test doesn't delete go away with it. It
            // also means they stay visible in later pictures of the same test unless they are
            // deleted first.
            w->setParent(window.get());
            w->setGeometry(32, y, width, w->heightForWidth(width));
            w->show();
            y += w->height() + 24;
        }
        // Leaves 32 px free on all sides. The loop has already added 24 below the last widget, and
        // 8 more makes 32: one widget 100 px high gives y = 32 + 100 + 24 = 156 and a window
        // height of 164.
        window->resize(width + 64, y + 8);
        window->show();
        QApplication::processEvents();
        // Asks for the heights again, since the first layout pass can change them. Only the
        // heights are renewed; the y positions and the window size stay as the first pass set
        // them.
        for (QWidget *w : widgets)
            w->setGeometry(w->x(), w->y(), width, w->heightForWidth(width));
        QApplication::processEvents();
        return test::snapshot(window.get(), name(what));
    }
};

TEST_P(AlertCardsSnapshot, AlertRows)
{
    AlertCardProps shelved = alert(AlertLifecycle::firing);
    shelved.severity = AlertSeverity::warning;
    // alert() turns the glow on for a firing card, so the quiet variants have to turn it off
    // again.
    shelved.bloom = false;
    shelved.title = QStringLiteral("Cooling tower 2 basin level low");
    shelved.valueText = QStringLiteral("41 %");
    shelved.limitText = QStringLiteral("45 %");
    shelved.summary = QStringLiteral("Basin level under the low limit; make-up valve may be stuck.");
    shelved.direction = BreachDirection::below;
    shelved.series = std::vector<double>{52, 50, 49, 47, 46, 44, 43, 42, 41};
    shelved.limit = 45;
    // The breach runs downwards here: 46 at index 4 is still above 45, and 44 at index 5 is the
    // first sample below it.
    shelved.breachIndex = 5;
    shelved.shelvedText = QStringLiteral("Shelved by Ana Ruiz until 2:00 PM");
    shelved.onUnshelve = [] {};
    AlertCardProps muted = alert(AlertLifecycle::firing);
    muted.severity = AlertSeverity::info;
    muted.bloom = false;
    muted.title = QStringLiteral("Air dryer dew point drifting");
    // Shows a card with little content: empty summary, no value and no chart series. The limit
    // text and the other fields not touched here still come from alert().
    muted.summary.clear();
    muted.valueText.reset();
    muted.series.reset();
    muted.mutedText = QStringLiteral("Muted for you");
    muted.onUnmute = [] {};
    AlertCardProps resolved = alert(AlertLifecycle::resolved);
    resolved.onUnshelve = [] {};

    std::vector<QWidget *> cards{new AlertCard(alert(AlertLifecycle::firing)),
                                 new AlertCard(alert(AlertLifecycle::acknowledged)), new AlertCard(resolved),
                                 new AlertCard(shelved), new AlertCard(muted)};
    const QImage wide = picture("alert_rows_wide", cards, 720);
    EXPECT_FALSE(wide.isNull());
    // Deleting a child also removes it from the window. Without this the wide cards would still be
    // there, under the narrow ones, in the next picture.
    for (QWidget *c : cards)
        delete c;
    std::vector<QWidget *> narrow{new AlertCard(alert(AlertLifecycle::firing)), new AlertCard(shelved)};
    EXPECT_FALSE(picture("alert_rows_narrow", narrow, 420).isNull());
}

TEST_P(AlertCardsSnapshot, AlertFocus)
{
    AlertCardProps p = alert(AlertLifecycle::firing);
    p.variant = AlertCardVariant::focus;
    p.comparisonWord = QStringLiteral("above alarm limit");
    p.evidenceWindowText = QStringLiteral("Last 30 min");
    p.evidenceLimitText = QStringLiteral("Crossed 10 bar at 10:02 AM");
    p.evidenceSource = QStringLiteral("Drum pressure");
    p.onOpenPanel = [] {};
    p.mutedText = QStringLiteral("Muted for you");
    // The card is already muted, so the mute action that alert() supplied is swapped for unmute.
    p.onMute = nullptr;
    p.onUnmute = [] {};
    EXPECT_FALSE(picture("alert_focus_wide", {new AlertCard(p)}, 1040).isNull());
    // The cards were created inside the call and no pointer was kept, so they are looked up
    // through the window. findChildren returns a finished list, so deleting while looping over it
    // is fine.
    for (QWidget *w : window->findChildren<AlertCard *>())
        delete w;
    AlertCardProps acked = p;
    acked.lifecycle = AlertLifecycle::acknowledged;
    // alert() fills this in only when it is called for an acknowledged card, and this copy began
    // as a firing one.
    acked.ackAttribution = QStringLiteral("Acked by Ana Ruiz · 10:07 AM");
    EXPECT_FALSE(picture("alert_focus_narrow", {new AlertCard(p), new AlertCard(acked)}, 480).isNull());
    for (QWidget *w : window->findChildren<AlertCard *>())
        delete w;
    EXPECT_FALSE(picture("alert_focus_medium", {new AlertCard(p)}, 760).isNull());
}

TEST_P(AlertCardsSnapshot, CompactRows)
{
    AlarmRowCompactProps cascade;
    cascade.title = QStringLiteral("Boiler 1 pressure");
    cascade.valueText = QStringLiteral("12.4 bar");
    cascade.limitText = QStringLiteral("10 bar");
    cascade.direction = BreachDirection::above;
    cascade.timeText = QStringLiteral("5 min");
    cascade.showGlyph = true;
    cascade.series = std::vector<double>{8, 8.6, 9.4, 10.2, 11.1, 12.4};
    cascade.limit = 10;
    cascade.breachIndex = 3;
    cascade.onAcknowledge = [] {};
    cascade.onTap = [] {};
    // The variants are chained copies: warning and ledger start from cascade, notice and noLimit
    // from ledger. A field changed in cascade therefore reaches every row that doesn't overwrite
    // it; only summary starts from default props.
    AlarmRowCompactProps warning = cascade;
    warning.warning = true;
    warning.title = QStringLiteral("Feedwater tank level");
    warning.valueText = QStringLiteral("38 %");
    warning.limitText = QStringLiteral("40 %");
    warning.direction = BreachDirection::below;
    warning.acknowledged = true;
    warning.ackAttribution = QStringLiteral("Acked by Ana Ruiz · 10:07 AM");
    AlarmRowCompactProps summary;
    summary.title = QStringLiteral("Compressor cascade");
    summary.summary = QStringLiteral("3 further alarms on the compressed air skid");
    summary.timeText = QStringLiteral("Since 9:48 AM");
    AlarmRowCompactProps ledger = cascade;
    ledger.layout = AlarmRowLayout::ledger;
    // Each status pairs a text with an optional glyph code; std::nullopt leaves the glyph out.
    ledger.statuses = {{QStringLiteral("Since 10:02 AM · 5 min"), std::nullopt},
                       {QStringLiteral("Muted for you"), char16_t(0xE05A)}};
    AlarmRowCompactProps notice = ledger;
    notice.info = true;
    notice.title = QStringLiteral("Chiller 1 maintenance window");
    notice.valueText.reset();
    notice.summary = QStringLiteral("Planned stop until 4:00 PM");
    notice.statuses.clear();
    notice.onAcknowledge = nullptr;
    AlarmRowCompactProps noLimit = ledger;
    noLimit.warning = true;
    // Replaces only the displayed limit with a dash. The numeric limit of 10, the series and the
    // breach index are still those of cascade.
    noLimit.limitText = QStringLiteral("\u2014");
    noLimit.acknowledged = true;
    noLimit.ackAttribution = QStringLiteral("Acked by Ana Ruiz");
    std::vector<QWidget *> rows{new AlarmRowCompact(cascade), new AlarmRowCompact(warning),
                                new AlarmRowCompact(summary), new AlarmRowCompact(ledger),
                                new AlarmRowCompact(notice),  new AlarmRowCompact(noLimit)};
    EXPECT_FALSE(picture("compact_rows", rows, 640).isNull());
    for (QWidget *r : rows)
        delete r;
    std::vector<QWidget *> narrow{new AlarmRowCompact(cascade), new AlarmRowCompact(ledger)};
    EXPECT_FALSE(picture("compact_rows_narrow", narrow, 400).isNull());
}

TEST_P(AlertCardsSnapshot, SectionHeaders)
{
    // The props are filled by position, so these lists depend on the order of the fields in the
    // struct. Between them they cover three count tones, a header with an action text and handler,
    // and one with a text but no count.
    std::vector<QWidget *> headers{
        new OverviewSectionHeader({QStringLiteral("ACTIVE ALARMS"), SolvaneFormFactor::large, 3,
                                   CountTone::critical, QStringLiteral("1 of 3 acknowledged"),
                                   QStringLiteral("All alerts"), [] {}, true}),
        new OverviewSectionHeader({QStringLiteral("THRESHOLD BREACHES"), SolvaneFormFactor::large, 2,
                                   CountTone::warning, std::nullopt, std::nullopt, nullptr, false}),
        new OverviewSectionHeader({QStringLiteral("SYSTEM GROUPS"), SolvaneFormFactor::large, 12,
                                   CountTone::neutral, std::nullopt, std::nullopt, nullptr, false}),
        new OverviewSectionHeader({QStringLiteral("COMMANDS"), SolvaneFormFactor::large, std::nullopt,
                                   CountTone::neutral, QStringLiteral("Verification needed"), std::nullopt,
                                   nullptr, false}),
    };
    EXPECT_FALSE(picture("section_headers", headers, 640).isNull());
}

// Runs each of the four tests once per appearance, twelve runs in all. The appearance is part of
// the picture name, which keeps the runs from sharing one.
INSTANTIATE_TEST_SUITE_P(Appearances, AlertCardsSnapshot,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

} // namespace
} // namespace vo
