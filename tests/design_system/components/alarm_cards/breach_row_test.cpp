// The breach row as a widget: where its trend goes at each width, its colours
// by severity, its dashed edge repainting only for a new colour, its title
// tooltip, and what a tap does.

#include "tests/design_system/components/alarm_cards/alarm_card_fixture.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/plain_tool_tip.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace {

using namespace vo;
using namespace vo::test;

QString key(const char *part)
{
    return QStringLiteral("solvane-breach-row-") + QLatin1String(part);
}

// The baseline breach that the tests vary. The last reading, 12.4, agrees with the value text, and
// breachIndex 3 points at 11, the first reading over the limit of 10, since the reading at index 2
// only equals it.
BreachRow::Content boilerBreach()
{
    BreachRow::Content c;
    c.title = QStringLiteral("Boiler 2");
    c.valueText = QStringLiteral("12.4 bar");
    c.limitText = QStringLiteral("10 bar");
    c.series = {8, 9, 10, 11, 12.4};
    c.limit = 10;
    c.breachIndex = 3;
    return c;
}

class BreachRowWidget : public AlarmCardTest {
protected:
    // Builds the row as a child of the fixture's window, at the height it asks for at this width,
    // so that geometry checks see an uncropped layout. Visibility can be checked only after
    // show(), because isVisible() is false while the window is hidden. The window owns the row,
    // though a test may delete it sooner.
    BreachRow *row(BreachRow::Content content, int width)
    {
        auto *r = new BreachRow(std::move(content), window.get());
        r->setGeometry(20, 20, width, r->heightForWidth(width));
        show();
        return r;
    }
};

TEST_F(BreachRowWidget, TheTrendSitsBesideTheGlyphsWhenWideAndUnderTheTextWhenNot)
{
    struct Case {
        int width;
        std::vector<double> series;
        std::optional<double> limit;
        enum { none, beside, under } where;
    };
    // 479 and 480 pin both sides of the switch from under to beside. A single reading, or a
    // missing limit, hides the trend on either side of it.
    const Case cases[] = {
        {479, {8, 9, 12}, 10, Case::under},
        {480, {8, 9, 12}, 10, Case::beside},
        {480, {12}, 10, Case::none},
        {479, {12}, 10, Case::none},
        {480, {8, 9, 12}, std::nullopt, Case::none},
        {420, {8, 9, 12}, std::nullopt, Case::none},
    };
    for (const Case &c : cases) {
        auto content = boilerBreach();
        content.series = c.series;
        content.limit = c.limit;
        BreachRow *r = row(content, c.width);
        auto *chart = findByKey<BreachSparkline>(r, key("sparkline-chart"));
        // The chart object has to exist even where no trend shows; the cases differ in its
        // visibility, not its presence.
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->isVisible(), c.where != Case::none) << c.width;
        const QRect title = findByKey(r, key("title"))->geometry();
        const QRect glyph = findByKey(r, key("glyph"))->geometry();
        const QRect bell = findByKey(r, key("no-alert-glyph"))->geometry();
        if (c.where == Case::beside) {
            EXPECT_EQ(chart->width(), 96);
            EXPECT_LT(chart->geometry().right(), bell.left());
            // Starting above the title's bottom edge means the chart stands level with the text
            // rather than below it.
            EXPECT_LT(chart->geometry().top(), title.bottom());
        } else if (c.where == Case::under) {
            // Under the text, lined up with it: the glyph's 20 px and its 12 px gap in.
            EXPECT_GT(chart->geometry().top(), findByKey(r, key("value"))->geometry().bottom());
            EXPECT_EQ(chart->geometry().left(), glyph.left() + 32);
            EXPECT_EQ(chart->geometry().left(), title.left());
        }
        // The next case puts its row at the same spot, so this one goes first.
        delete r;
    }
}

// Checks a critical and a warning row, partly by the colours the parts report and partly by
// pixels. The edge probe lands one pixel into a dash near the middle: dashes repeat every 7 px
// from the top, so a height of 100 gives 50 - 1 + 1 = 50, just past the dash that starts at 49.
TEST_F(BreachRowWidget, SeverityColoursTheEdgeTheValueAndTheFill)
{
    for (bool warning : {false, true}) {
        auto content = boilerBreach();
        content.warning = warning;
        BreachRow *r = row(content, 600);
        const auto &k = colors();
        EXPECT_EQ(r->edgeBar()->color(), warning ? k.warning : k.alarm);
        EXPECT_EQ(findByKey<BreachSparkline>(r, key("sparkline-chart"))->props().color,
                  warning ? k.warningText : k.alarmText);
        const QImage image = snapshot(r, warning ? QStringLiteral("breach-row-warning")
                                                 : QStringLiteral("breach-row-critical"));
        // The fill shows between the chip and the bottom edge: the surface, or a red tint.
        const QRect chip = findByKey(r, QStringLiteral("solvane-no-rule-chip"))->geometry();
        // The critical tint is judged by its lean towards red, not by an exact colour: red must
        // exceed green by more than 4.
        const QColor fill = pixelAt(image, QPointF(r->width() / 2.0, chip.bottom() + 8));
        if (warning)
            EXPECT_TRUE(colorNear(fill, k.surface, 3));
        else
            EXPECT_GT(fill.red(), fill.green() + 4);
        // The first dash starts flush at the top of the edge.
        EXPECT_TRUE(
            colorNear(pixelAt(image, QPointF(1, r->height() / 2.0 - std::fmod(r->height() / 2.0, 7) + 1)),
                      warning ? k.warning : k.alarm, 12))
            << warning;
        delete r;
    }
}

TEST_F(BreachRowWidget, TheEdgeRepaintsOnlyForANewColour)
{
    BreachRow *r = row(boilerBreach(), 600);
    QApplication::processEvents();
    DashedEdgeBar *bar = r->edgeBar();
    // Paint events arrive through the event loop, so the first paint is flushed before the count
    // is taken as the baseline. Otherwise it would be counted against the text change below.
    const int painted = bar->paintCount();
    auto same = boilerBreach();
    same.valueText = QStringLiteral("12.5 bar");
    r->setContent(same);
    QApplication::processEvents();
    EXPECT_EQ(bar->paintCount(), painted);
    same.warning = true;
    r->setContent(same);
    QApplication::processEvents();
    EXPECT_GT(bar->paintCount(), painted);
}

TEST_F(BreachRowWidget, ALongTitleShowsWhollyInAPlainTooltip)
{
    auto content = boilerBreach();
    content.title = QStringLiteral("<b>Boiler</b> 2 feedwater economiser outlet temperature, north header, "
                                   "second pass after the attemperator station");
    BreachRow *r = row(content, 420);
    // The title carries markup of its own, and Qt tooltips render text that looks like rich text,
    // so the expected value goes through plainToolTip() instead of being the raw title.
    EXPECT_EQ(r->toolTip(), plainToolTip(content.title));
    content.title = QStringLiteral("Boiler 2");
    r->setContent(content);
    // A title that fits must also clear the tooltip left by the long one.
    EXPECT_TRUE(r->toolTip().isEmpty());
}

TEST_F(BreachRowWidget, ATapRunsTheActionAndNoActionLeavesTheRowInert)
{
    int taps = 0;
    auto content = boilerBreach();
    content.onTap = [&taps] { ++taps; };
    BreachRow *r = row(content, 600);
    // The spy starts after construction, so it counts later changes alone. The one announcement
    // expected at the end comes from the new value text; the tap itself announces nothing.
    QSignalSpy announced(r, &BreachRow::semanticLabelChanged);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(r->accessibleName(), breachRowSentence(content));
    content.onTap = {};
    content.valueText = QStringLiteral("12.6 bar");
    r->setContent(content);
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(r->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(announced.count(), 1);
    // It still draws and speaks.
    EXPECT_TRUE(r->accessibleName().contains(QStringLiteral("12.6 bar")));
    EXPECT_GE(r->height(), 44);
}

TEST_F(BreachRowWidget, HeightsAtTwoWidthsFollowTheContentAndTheSameContentTakesOnlyTheNewTap)
{
    BreachRow *r = row(boilerBreach(), 600);
    const int wide = r->heightForWidth(600);
    const int narrow = r->heightForWidth(300);
    ASSERT_GT(narrow, wide); // the trend goes under the text
    // Asked again after another width, the first answer must still hold.
    EXPECT_EQ(r->heightForWidth(600), wide);

    // A title that wraps: taller at the narrow width, as a new row measures it.
    auto content = boilerBreach();
    content.title = QStringLiteral("Boiler 2 feedwater economiser outlet temperature, north header");
    r->setContent(content);
    // This second row is never shown or given a geometry. It answers heights for the same content
    // with nothing carried over from earlier content.
    auto *fresh = new BreachRow(content, window.get());
    EXPECT_EQ(r->heightForWidth(300), fresh->heightForWidth(300));
    EXPECT_EQ(r->heightForWidth(600), fresh->heightForWidth(600));
    EXPECT_GT(r->heightForWidth(300), narrow);

    // Given again with only a new tap: nothing is said again, the new tap runs.
    int first = 0;
    int second = 0;
    content.onTap = [&first] { ++first; };
    r->setContent(content);
    // Starting the spy after the first tap was set leaves just the swap of taps under watch.
    QSignalSpy announced(r, &BreachRow::semanticLabelChanged);
    content.onTap = [&second] { ++second; };
    r->setContent(content);
    // The wrapped title changed the height the row needs, so it is resized before the click.
    r->setGeometry(20, 20, 600, r->heightForWidth(600));
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(r->focusPolicy() != Qt::NoFocus, true);
    delete fresh;
}

} // namespace
