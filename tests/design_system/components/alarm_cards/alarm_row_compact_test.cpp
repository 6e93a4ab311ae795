// The compact alarm row: its spoken sentences and facts, and the cascade and
// ledger layouts offscreen at the widths where they change.

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/alarm_row_compact.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"

#include "tests/design_system/components/alarm_cards/alert_cards_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QTest>

namespace vo {
namespace {

using test::findByKey;

// The base row with a reading over its limit, unacknowledged and without callbacks. Tests change
// single fields of it, so the sentences, facts and heights they expect depend on these exact
// texts.
AlarmRowCompactProps valueRow(AlarmRowLayout layout)
{
    AlarmRowCompactProps p;
    p.title = QStringLiteral("Boiler 1 pressure");
    p.valueText = QStringLiteral("12.4 bar");
    p.limitText = QStringLiteral("10 bar");
    p.direction = BreachDirection::above;
    p.timeText = QStringLiteral("5 min");
    p.layout = layout;
    return p;
}

// The base row that has a summary in place of a value and limit. Its time text already starts with
// "Since", unlike the bare duration of the value row.
AlarmRowCompactProps summaryRow(AlarmRowLayout layout)
{
    AlarmRowCompactProps p;
    p.title = QStringLiteral("Feed pump trip");
    p.summary = QStringLiteral("Pump 2 stopped on overload");
    p.timeText = QStringLiteral("Since 10:02 AM");
    p.layout = layout;
    return p;
}

TEST(AlarmRowText, PresentAndCompare)
{
    EXPECT_TRUE(AlarmRowCompact::present(QStringLiteral("10 bar")));
    // Three ways to have nothing to show: no string, a null string and the em dash used as a
    // placeholder.
    for (const std::optional<QString> &absent : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("\u2014"))})
        EXPECT_FALSE(AlarmRowCompact::present(absent));
    EXPECT_EQ(AlarmRowCompact::compare("12.4 bar", "10 bar", BreachDirection::above),
              "12.4 bar above 10 bar");
    EXPECT_EQ(AlarmRowCompact::compare("7 bar", "10 bar", BreachDirection::below), "7 bar below 10 bar");
    // At the limit the limit's own text is dropped, as it would only repeat the value.
    EXPECT_EQ(AlarmRowCompact::compare("10 bar", "10 bar", BreachDirection::at), "10 bar at limit");
}

// Each case is spoken twice, once in the cascade's words and once in the ledger's, from the same
// edited props. The main difference is the tier word: an ordinary alarm is "alarm" in the cascade
// and "critical" in the ledger.
TEST(AlarmRowText, SentencesOfBothLayouts)
{
    struct Case {
        const char *what;
        AlarmRowCompactProps props;
        std::function<void(AlarmRowCompactProps &)> edit;
        const char *cascade;
        const char *ledger;
    };
    const Case cases[] = {
        {"value row", valueRow(AlarmRowLayout::cascade), [](AlarmRowCompactProps &) {},
         "Boiler 1 pressure, alarm, 12.4 bar above 10 bar, 5 min ago, unacknowledged",
         "Boiler 1 pressure, critical, 12.4 bar above 10 bar, 5 min ago, unacknowledged"},
        {"muted ledger status", valueRow(AlarmRowLayout::ledger),
         [](AlarmRowCompactProps &p) {
             // Statuses are spoken last, after the acknowledgement state. The second member is an
             // optional glyph and does not appear in the sentence.
             p.statuses = {{QStringLiteral("Muted for you"), u'\uE05A'}};
         },
         "Boiler 1 pressure, alarm, 12.4 bar above 10 bar, 5 min ago, unacknowledged, Muted for you",
         "Boiler 1 pressure, critical, 12.4 bar above 10 bar, 5 min ago, unacknowledged, Muted for you"},
        {"no limit: the ledger speaks the value alone", valueRow(AlarmRowLayout::ledger),
         [](AlarmRowCompactProps &p) { p.limitText = QStringLiteral("\u2014"); },
         "Boiler 1 pressure, alarm, 12.4 bar above \u2014, 5 min ago, unacknowledged",
         "Boiler 1 pressure, critical, 12.4 bar, 5 min ago, unacknowledged"},
        {"warning at the limit, acknowledged by someone", valueRow(AlarmRowLayout::cascade),
         [](AlarmRowCompactProps &p) {
             p.warning = true;
             p.direction = BreachDirection::at;
             p.acknowledged = true;
             p.ackAttribution = QStringLiteral("Acked by Ana · 10:07 AM");
         },
         "Boiler 1 pressure, warning, 12.4 bar at limit, 5 min ago, acknowledged, Acked by Ana · 10:07 AM",
         "Boiler 1 pressure, warning, 12.4 bar at limit, 5 min ago, acknowledged, Acked by Ana · 10:07 AM"},
        {"no reading: the em dash is no value to point at", valueRow(AlarmRowLayout::cascade),
         [](AlarmRowCompactProps &p) {
             // Without a reading the comparison is left out altogether. The cascade then speaks
             // the bare time, "5 min", while the ledger still adds "ago".
             p.valueText = QStringLiteral("\u2014");
             p.limitText = QStringLiteral("\u2014");
         },
         "Boiler 1 pressure, alarm, 5 min, unacknowledged",
         "Boiler 1 pressure, critical, 5 min ago, unacknowledged"},
        {"summary row", summaryRow(AlarmRowLayout::cascade), [](AlarmRowCompactProps &) {},
         "Feed pump trip, alarm, Pump 2 stopped on overload, Since 10:02 AM, unacknowledged",
         "Feed pump trip, critical, Pump 2 stopped on overload, Since 10:02 AM ago, unacknowledged"},
        {"empty summary, a notice in the ledger only", summaryRow(AlarmRowLayout::cascade),
         [](AlarmRowCompactProps &p) {
             // An empty summary leaves no gap or doubled comma in the sentence. The info flag
             // changes the ledger's tier word, but the cascade goes on saying "alarm".
             p.summary = QString();
             p.info = true;
         },
         "Feed pump trip, alarm, Since 10:02 AM, unacknowledged",
         "Feed pump trip, notice, Since 10:02 AM ago, unacknowledged"},
    };
    for (const Case &c : cases) {
        // The cases are const, so the edit works on a copy.
        AlarmRowCompactProps p = c.props;
        c.edit(p);
        // The expected texts hold non-ASCII characters such as the middle dot and the dash, hence
        // fromUtf8().
        EXPECT_EQ(AlarmRowCompact::semanticSentence(p), QString::fromUtf8(c.cascade)) << c.what;
        // The tier depends on the layout, so the layout is set before the ledger sentence is
        // built. A notice left in the cascade layout would count as an alarm.
        p.layout = AlarmRowLayout::ledger;
        EXPECT_EQ(AlarmRowCompact::ledgerSentence(p), QString::fromUtf8(c.ledger)) << c.what;
    }
}

// The facts come in a fixed order: the limit, then the acknowledgement, then the statuses.
// "unacknowledged" is listed only when no Ack is offered, since the button already tells the
// reader as much.
TEST(AlarmRowText, LedgerFacts)
{
    const auto ack = [] {};
    struct Case {
        const char *what;
        std::function<void(AlarmRowCompactProps &)> edit;
        QStringList facts;
    };
    const Case cases[] = {
        {"unacknowledged with Ack offered",
         [&](AlarmRowCompactProps &p) { p.onAcknowledge = ack; },
         {"above 10 bar"}},
        {"unacknowledged without Ack says so",
         [](AlarmRowCompactProps &) {},
         {"above 10 bar", "unacknowledged"}},
        {"acknowledged without attribution says nothing",
         [](AlarmRowCompactProps &p) { p.acknowledged = true; },
         {"above 10 bar"}},
        {"attribution and statuses in order",
         [&](AlarmRowCompactProps &p) {
             p.acknowledged = true;
             p.ackAttribution = QStringLiteral("Acked by Ana");
             p.statuses = {{QStringLiteral("Since 10:02 AM"), std::nullopt},
                           {QStringLiteral("Muted for you"), u'\uE05A'}};
         },
         {"above 10 bar", "Acked by Ana", "Since 10:02 AM", "Muted for you"}},
        {"no limit: no limit fact",
         [&](AlarmRowCompactProps &p) {
             p.limitText = QString();
             // Offering Ack keeps "unacknowledged" out of the list, so the missing limit leaves it
             // completely empty.
             p.onAcknowledge = ack;
         },
         {}},
        {"at the limit",
         [&](AlarmRowCompactProps &p) {
             p.direction = BreachDirection::at;
             p.onAcknowledge = ack;
         },
         {"at limit"}},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh value row, so edits cannot leak from one case to the next.
        AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
        c.edit(p);
        EXPECT_EQ(AlarmRowCompact::ledgerFacts(p), c.facts) << c.what;
    }
    // In a row without a value the summary takes the place that the limit fact has in a value row.
    AlarmRowCompactProps s = summaryRow(AlarmRowLayout::ledger);
    s.onAcknowledge = ack;
    EXPECT_EQ(AlarmRowCompact::ledgerFacts(s), QStringList{"Pump 2 stopped on overload"});
}

TEST(AlarmRowText, TierByLayout)
{
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::cascade);
    p.info = true;
    EXPECT_EQ(alarmRowTier(p), AlarmRowTier::alarm); // the cascade knows no notice
    p.layout = AlarmRowLayout::ledger;
    EXPECT_EQ(alarmRowTier(p), AlarmRowTier::notice);
    // With both flags set, info wins over warning in the ledger; the warning shows once info is
    // cleared.
    p.warning = true;
    EXPECT_EQ(alarmRowTier(p), AlarmRowTier::notice);
    p.info = false;
    EXPECT_EQ(alarmRowTier(p), AlarmRowTier::warning);
}

// Builds rows through the fixture's place() and looks their parts up by key. Several tests keep
// pointers to those parts across setProps() and setGeometry(), and so rely on the row reusing its
// title, line, button and text widgets. The ledger's facts are the exception.
class AlarmRowWidget : public test::AlertCardsTest {
protected:
    AlarmRowCompact *row(AlarmRowCompactProps props, int width)
    {
        return place(new AlarmRowCompact(std::move(props)), width);
    }
    // False for a part that is missing as well as for one that is hidden. isVisibleTo() looks no
    // further up than root, so the answer does not depend on the window being shown.
    static bool shown(QWidget *root, const char *key)
    {
        QWidget *w = findByKey(root, QString::fromLatin1(key));
        return w && w->isVisibleTo(root);
    }
};

TEST_F(AlarmRowWidget, CascadeSparklineOnlyFrom480WithTwoValuesAndALimit)
{
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::cascade);
    // Four readings and a limit meet the other conditions, which leaves the width to decide.
    p.series = std::vector<double>{8, 9, 11, 12.4};
    p.limit = 10;
    AlarmRowCompact *r = row(p, 480);
    ASSERT_TRUE(shown(r, "alarm-row-sparkline"));
    EXPECT_EQ(findByKey(r, QStringLiteral("alarm-row-sparkline"))->size(), QSize(96, 32));
    // The same row is resized across the limit and back, so the sparkline has to follow each
    // change of width and not just the first layout.
    r->setGeometry(0, 0, 479, r->heightForWidth(479));
    EXPECT_FALSE(shown(r, "alarm-row-sparkline"));
    r->setGeometry(0, 0, 480, r->heightForWidth(480));
    EXPECT_TRUE(shown(r, "alarm-row-sparkline"));

    // The two lambdas have different types, so both are wrapped in std::function to share one
    // initializer list. At 600 px the width is ample, and only the edit can hide the sparkline:
    // one value is too few, and a series without a limit does not count.
    for (auto edit :
         {std::function<void(AlarmRowCompactProps &)>([](auto &q) { q.series = std::vector<double>{12}; }),
          std::function<void(AlarmRowCompactProps &)>([](auto &q) { q.limit.reset(); })}) {
        AlarmRowCompactProps q = p;
        edit(q);
        EXPECT_FALSE(shown(row(q, 600), "alarm-row-sparkline"));
    }
    // The value line of the cascade, with the em dash standing for a missing limit.
    auto *line = findByKey<CardText>(r, QStringLiteral("alarm-row-line"));
    EXPECT_EQ(line->text(), QStringLiteral("12.4 bar \u25b2 10 bar \u00b7 5 min"));
    p.limitText = QStringLiteral("\u2014");
    // line was looked up before this call, so the check also needs setProps() to update the
    // existing label.
    r->setProps(p);
    EXPECT_EQ(line->text(), QStringLiteral("12.4 bar \u25b2 \u2014 \u00b7 5 min"));
}

TEST_F(AlarmRowWidget, ARowWithoutAReadingShowsNoArrowBetweenDashes)
{
    // An alert on no charted panel, as the board lists it: "—" for value and limit.
    for (const AlarmRowLayout layout : {AlarmRowLayout::cascade, AlarmRowLayout::ledger}) {
        AlarmRowCompactProps p = valueRow(layout);
        p.title = QStringLiteral("Boiler 1 temperature high");
        p.valueText = QStringLiteral("\u2014");
        p.limitText = QStringLiteral("\u2014");
        p.timeText = QStringLiteral("25 min");
        AlarmRowCompact *r = row(p, 600);
        // Gathers the texts a reader would see. Labels that are hidden in this layout may still
        // hold old or unused text and are passed over.
        QStringList drawn;
        for (const CardText *t : r->findChildren<CardText *>())
            if (t->isVisibleTo(r))
                drawn << t->text();
        const QString all = drawn.join(QLatin1Char('|'));
        EXPECT_FALSE(all.contains(QStringLiteral("\u25b2"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("\u2014"))) << all.toStdString();
        // QStringList::contains() matches a whole entry. The ledger normally appends the value to
        // its title, so this also shows that nothing was added for the dash.
        EXPECT_TRUE(drawn.contains(QStringLiteral("Boiler 1 temperature high"))) << all.toStdString();
        // Searched for in the joined string, because the time may be part of a longer text.
        EXPECT_TRUE(all.contains(QStringLiteral("25 min"))) << all.toStdString();
    }
}

TEST_F(AlarmRowWidget, LedgerStateSideBySideFrom420OfContent)
{
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
    const double stripe = voElevation(window.get()).emphasisBorderWidth;
    // The 420 counts content only, so the stripe and 24 px are added back. With a 6 px stripe the
    // row is 450 wide: 450 - 6 - 24 = 420.
    const int threshold = int(420 + stripe + 24); // width − stripe − 24 = 420
    AlarmRowCompact *r = row(p, threshold);
    QWidget *pill = findByKey(r, QStringLiteral("alarm-row-pill"));
    QWidget *time = findByKey(r, QStringLiteral("alarm-row-state-time"));
    EXPECT_FALSE(r->ledgerStateStackedAt(threshold));
    // Halving the centres lets some one-pixel rounding differences pass: 20 and 21 both give 10.
    // The geometries can be compared directly only while pill and time share a parent.
    EXPECT_EQ(pill->geometry().center().y() / 2, time->geometry().center().y() / 2);
    EXPECT_LT(pill->geometry().right(), time->geometry().left());
    // One pixel narrower puts the time under the pill, with their right edges in line.
    r->setGeometry(0, 0, threshold - 1, r->heightForWidth(threshold - 1));
    EXPECT_TRUE(r->ledgerStateStackedAt(threshold - 1));
    EXPECT_GT(time->geometry().top(), pill->geometry().bottom());
    EXPECT_EQ(time->geometry().right(), pill->geometry().right());
}

TEST_F(AlarmRowWidget, MinimumHeightGlyphAndAck)
{
    const double target = voSpacing(window.get()).minTapTarget;
    // A ledger row always has the tap-target height; a cascade row only when tappable.
    AlarmRowCompactProps ledger = valueRow(AlarmRowLayout::ledger);
    // Without a value, a summary or an open acknowledgement there are no facts, which gives the
    // shortest ledger row.
    ledger.valueText.reset();
    ledger.summary = QString();
    ledger.acknowledged = true; // no facts at all: the head line alone
    AlarmRowCompact *short_ = row(ledger, 600);
    const int textH = findByKey(short_, QStringLiteral("alarm-row-text"))->height();
    // The content and its 16 px of padding must be lower than the target. Otherwise the next check
    // would pass without any minimum height at work.
    ASSERT_LT(textH + 16, target);
    EXPECT_EQ(short_->height(), target);
    AlarmRowCompactProps cascade = summaryRow(AlarmRowLayout::cascade);
    AlarmRowCompact *plain = row(cascade, 600);
    // Without a tap callback the cascade row is just its text plus 16 px, give or take a pixel of
    // rounding.
    EXPECT_NEAR(plain->height(), findByKey(plain, QStringLiteral("alarm-row-text"))->height() + 16, 1);
    // The callback alone turns the row into a tap target and brings in the minimum height.
    cascade.onTap = [] {};
    EXPECT_GE(row(cascade, 600)->height(), target);
    ledger = summaryRow(AlarmRowLayout::ledger);

    // A notice's glyph is filled even when acknowledged; alarms go hollow.
    ledger.info = true;
    ledger.acknowledged = true;
    EXPECT_TRUE(findByKey<SafetyGlyph>(row(ledger, 600), QStringLiteral("alarm-row-glyph"))->filled());
    ledger.info = false;
    EXPECT_FALSE(findByKey<SafetyGlyph>(row(ledger, 600), QStringLiteral("alarm-row-glyph"))->filled());
    // The cascade shows its glyph only on request.
    EXPECT_FALSE(shown(row(summaryRow(AlarmRowLayout::cascade), 600), "alarm-row-glyph"));

    // "Ack": offered while unacknowledged with a callback, spoken "Acknowledge", busy takes no press.
    int acks = 0;
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
    // The callback holds a reference to the local counter, so the clicks must happen while this
    // test is running.
    p.onAcknowledge = [&] { ++acks; };
    AlarmRowCompact *r = row(p, 600);
    auto *ack = findByKey<CardButton>(r, QStringLiteral("alarm-row-ack"));
    ASSERT_TRUE(ack && ack->isVisibleTo(r));
    EXPECT_EQ(ack->label(), QStringLiteral("Ack"));
    EXPECT_EQ(ack->accessibleName(), QStringLiteral("Acknowledge"));
    EXPECT_GE(ack->width(), 48);
    EXPECT_GE(ack->height(), 48);
    QTest::mouseClick(ack, Qt::LeftButton);
    EXPECT_EQ(acks, 1);
    // While busy the button stays in place but a click does not reach the callback, so the count
    // remains 1.
    p.acknowledgeBusy = true;
    r->setProps(p);
    QTest::mouseClick(ack, Qt::LeftButton);
    EXPECT_EQ(acks, 1);
    // Once acknowledged the button is hidden, even though the callback is still set.
    p.acknowledged = true;
    r->setProps(p);
    EXPECT_FALSE(ack->isVisibleTo(r));
    // The text block speaks for the row.
    EXPECT_EQ(findByKey(r, QStringLiteral("alarm-row-text"))->accessibleName(),
              AlarmRowCompact::ledgerSentence(p));
}

TEST_F(AlarmRowWidget, HighContrastLedgerHasAnOutlineAndAWideStripe)
{
    // The theme is set before the row is built, so the row starts out in high contrast.
    setTheme(window.get(), vorantisTheme(AppearanceMode::highContrast));
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
    AlarmRowCompact *r = row(p, 600);
    const QImage image = test::snapshot(r, QStringLiteral("alarm_row_probe_hc"));
    const auto &c = voColors(r);
    // The outline along the top edge, the 6 px stripe at the start.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(300, 0.5)), c.hairline, 24));
    // x 4.5 lies inside a 6 px stripe but outside one of 4 px or less, so a narrow stripe fails
    // here.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(4.5, r->height() / 2.0)), c.alarm, 24));
    EXPECT_EQ(voElevation(r).emphasisBorderWidth, 6);
    // The cascade has no outline: its top edge is the raised surface.
    AlarmRowCompact *cascade = row(valueRow(AlarmRowLayout::cascade), 600);
    const QImage plain = test::snapshot(cascade, QStringLiteral("alarm_row_probe_hc_cascade"));
    EXPECT_TRUE(test::colorNear(test::pixelAt(plain, QPointF(300, 0.5)), c.surfaceVariant, 24));
}

// A row keeps its laid-out text and measured heights between paints; every
// change of props, width, text scale or appearance must reach what it
// measures, says and paints.
TEST_F(AlarmRowWidget, MeasuresAgainAfterPropsWidthAndTextScaleChange)
{
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
    AlarmRowCompact *r = row(p, 600);
    auto *title = findByKey<CardText>(r, QStringLiteral("alarm-row-title"));
    QWidget *text = findByKey(r, QStringLiteral("alarm-row-text"));
    const int oneLine = r->heightForWidth(600);
    // Asking again at the same width must give the same answer, whether it is measured or
    // remembered.
    EXPECT_EQ(r->heightForWidth(600), oneLine);

    // New props: a title too long for one line wraps to the ledger's second.
    p.title =
        QStringLiteral("Boiler 1 pressure at the feed water inlet header, downstream of the economiser");
    r->setProps(p);
    const int twoLines = r->heightForWidth(600);
    EXPECT_GT(twoLines, oneLine);
    // The accessible name has to be renewed along with the height; an old sentence would describe
    // the former title.
    EXPECT_EQ(text->accessibleName(), AlarmRowCompact::ledgerSentence(p));
    EXPECT_EQ(title->text(),
              QStringLiteral(
                  "Boiler 1 pressure at the feed water inlet header, downstream of the economiser 12.4 bar"));

    // Width: wide enough for one line, and back.
    EXPECT_LT(r->heightForWidth(1400), twoLines);
    r->setGeometry(40, 40, 1300, r->heightForWidth(1300));
    EXPECT_FALSE(title->isCutAt(title->width()));
    // Kept for the comparison below: back at 600 the title must be taller than it was on one line.
    const int wideTitle = title->height();
    r->setGeometry(40, 40, 600, r->heightForWidth(600));
    EXPECT_GT(title->height(), wideTitle);
    // The round trip has to end at the height first measured for 600, not at the one remembered
    // from 1300.
    EXPECT_EQ(r->height(), twoLines);

    // Text scale: larger text measures taller and wider; removed, the first heights again.
    const double natural = title->naturalWidth();
    TextScale::provide(window.get(), 1.5);
    EXPECT_GT(r->heightForWidth(600), twoLines);
    // 1.3 rather than 1.5 leaves room for glyph widths that do not grow exactly with the scale.
    EXPECT_GT(title->naturalWidth(), natural * 1.3);
    // Removing the scale must bring back the earlier measures, so heights taken at 1.5 may not
    // outlive it.
    TextScale::remove(window.get());
    EXPECT_EQ(r->heightForWidth(600), twoLines);
    EXPECT_DOUBLE_EQ(title->naturalWidth(), natural);

    // Back to the short title: one line again, and so is a bare text's own measure.
    r->setProps(valueRow(AlarmRowLayout::ledger));
    EXPECT_EQ(r->heightForWidth(600), oneLine);
    const double narrow = title->heightAt(120);
    // Sets the text on the label directly, without the row, to show that the label drops its own
    // remembered height. Both measures are taken at 120 px.
    title->setText(QStringLiteral("Boiler"), voType(r).title, voColors(r).textPrimary, 2);
    EXPECT_LT(title->heightAt(120), narrow);
}

TEST_F(AlarmRowWidget, PaintsAgainAfterPropsWidthAndAppearanceChange)
{
    AlarmRowCompactProps p = valueRow(AlarmRowLayout::ledger);
    p.title = QStringLiteral("Boiler 1 pressure at the feed water inlet header downstream");
    AlarmRowCompact *r = row(p, 600);
    auto *title = findByKey<CardText>(r, QStringLiteral("alarm-row-title"));
    // A function rather than a value, because the title moves and resizes between the snapshots.
    const auto titleBox = [&] { return QRectF(title->mapTo(r, QPoint()), QSizeF(title->size())); };
    const QImage first = test::snapshot(r, QStringLiteral("alarm_row_kept_first"));
    // A second paint copies what the first drew.
    EXPECT_EQ(test::snapshot(r, QStringLiteral("alarm_row_kept_again")), first);

    // New props: the title's pixels change.
    const QRect box = QRectF(titleBox().topLeft() * 2, titleBox().size() * 2).toAlignedRect();
    p.title = QStringLiteral("Feed pump 2 bearing temperature");
    r->setProps(p);
    const QImage renamed = test::snapshot(r, QStringLiteral("alarm_row_kept_renamed"));
    EXPECT_NE(renamed.copy(box), first.copy(box));

    // Width: a title broken in two lines at 600 runs on in one line at 1300, past
    // where the narrow one stopped.
    p.title =
        QStringLiteral("Boiler 1 pressure at the feed water inlet header, downstream of the economiser");
    r->setProps(p);
    // The picture itself is not needed. Painting here makes sure the row has drawn the narrow,
    // wrapped title before it is widened.
    test::snapshot(r, QStringLiteral("alarm_row_kept_cut"));
    // The title must really wrap at its present width, or the strip checked below would prove
    // nothing.
    ASSERT_GT(title->heightAt(title->width()), title->heightAt(1000));
    // Read before the row is widened; afterwards titleBox() would give the new right edge.
    const double cutAt = titleBox().right();
    r->setGeometry(40, 40, 1300, r->heightForWidth(1300));
    const QImage wide = test::snapshot(r, QStringLiteral("alarm_row_kept_wide"));
    // A strip 120 px wide just right of where the narrow title ended. If the old drawing were
    // reused, it would show bare ground.
    const QRectF beyond(cutAt, titleBox().top(), 120, title->height());
    const int devicePixels = int(beyond.width() * beyond.height()) * 4; // snapshots are drawn at 2x
    // Some of the strip has to be text. For a title 24 high it holds 120 * 24 * 4 = 11520 device
    // pixels, and fewer than 10368 of them may match the plain fill exactly.
    EXPECT_LT(test::pixelsNear(wide, beyond, voColors(r).surfaceVariant, 0), devicePixels * 9 / 10);

    // Appearance: the ground behind the text is the new theme's fill, not the kept old one.
    const QPointF blank(title->width() - 2, 2);
    EXPECT_TRUE(test::colorNear(test::pixelAt(wide, r, title, blank), voColors(r).surfaceVariant, 0));
    // Copied by value, so it still holds the old fill after the theme changes.
    const QColor darkFill = voColors(r).surfaceVariant;
    useAppearance(AppearanceMode::light);
    QApplication::processEvents();
    // If both themes had the same fill, a stale picture would pass the checks below.
    ASSERT_NE(voColors(r).surfaceVariant, darkFill);
    const QImage light = test::snapshot(r, QStringLiteral("alarm_row_kept_light"));
    EXPECT_TRUE(test::colorNear(test::pixelAt(light, r, title, blank), voColors(r).surfaceVariant, 0));
    EXPECT_TRUE(test::colorNear(test::pixelAt(light, r, title, QPointF(title->width() / 2.0, 1)),
                                voColors(r).surfaceVariant, 0));
}

// The ledger's facts are widgets made afresh on every change of props or
// appearance; a row changed while it is off screen (another branch shown)
// must still place them one after another once it is shown again.
TEST_F(AlarmRowWidget, LedgerFactsChangedOffScreenAreLaidOutWhenShown)
{
    AlarmRowCompactProps p = summaryRow(AlarmRowLayout::ledger);
    // With Ack offered the ledger does not list "unacknowledged", so the row starts with two
    // facts: the summary and the status.
    p.onAcknowledge = [] {};
    p.statuses = {{QStringLiteral("since 1:27 AM"), std::nullopt}};
    AlarmRowCompact *r = row(p, 900);
    // Looked up anew on each call, because pointers from before a change may refer to widgets that
    // have since been replaced. Hidden ones are left out, so the count covers what a reader would
    // see.
    const auto facts = [&] {
        QList<QWidget *> shown;
        for (QWidget *w :
             findByKey(r, QStringLiteral("alarm-row-facts"))
                 ->findChildren<QWidget *>(QStringLiteral("alarm-row-fact"), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(r))
                shown << w;
        return shown;
    };
    // The ASSERT returns from this lambda and not from the test, so later steps still run and
    // report under their own label.
    const auto expectOneAfterAnother = [&](const char *what, int count) {
        const QList<QWidget *> items = facts();
        ASSERT_EQ(items.size(), count) << what;
        // Compares neighbours in pairs. Facts left on top of each other at the origin fail, since
        // neither the left nor the top edge has moved past the one before.
        for (int i = 1; i < items.size(); ++i) {
            const QRect before = items[i - 1]->geometry();
            const QRect now = items[i]->geometry();
            // Either on the same line after the one before, or on a line below it.
            EXPECT_TRUE(now.left() >= before.right() || now.top() >= before.bottom())
                << what << ": fact " << i << " at "
                << qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())) << " over fact " << i - 1
                << " ending at " << before.right();
        }
    };
    expectOneAfterAnother("first shown", 2);

    // Acknowledged while the window is hidden.
    window->hide();
    p.acknowledged = true;
    p.ackAttribution = QStringLiteral("Acked by operator@demo.vorantis.test \u00b7 1:30 AM");
    // The third fact, the attribution, is created while the window is hidden, so its placing has
    // to wait or be done again on show.
    r->setProps(p);
    window->show();
    // Lets the show and any posted layout requests run before the positions are read.
    QApplication::processEvents();
    test::snapshot(r, QStringLiteral("alarm_row_facts_after_hidden_ack"));
    expectOneAfterAnother("acknowledged off screen", 3);

    // New texts in the same places (a reconnect's catch-up): nothing moves or resizes.
    window->hide();
    p.ackAttribution = QStringLiteral("Acked by operator@demo.vorantis.test \u00b7 1:31 AM");
    // The count stays at three and only a text differs, so a row that lays out its facts only when
    // their number changes would be caught here. No snapshot is taken first, so the positions must
    // be right after event handling alone.
    r->setProps(p);
    window->show();
    QApplication::processEvents();
    expectOneAfterAnother("new texts off screen", 3);

    // A theme switch while hidden makes the facts again too.
    window->hide();
    // The props stay the same this time; the change of appearance alone has to rebuild and place
    // the three facts.
    useAppearance(AppearanceMode::light);
    QApplication::processEvents();
    window->show();
    QApplication::processEvents();
    test::snapshot(r, QStringLiteral("alarm_row_facts_after_hidden_theme"));
    expectOneAfterAnother("theme switched off screen", 3);
}

} // namespace
} // namespace vo
