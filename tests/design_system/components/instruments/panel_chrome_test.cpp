// The panel frame: which title bar a height allows, how a title is fitted
// (caption first, then the second line, then shrinking), where the error line
// puts its buttons, and the frame's states as a widget.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/painted_text.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/non_finite.h"

#include <QTest>

#include <cmath>

namespace {

using namespace vo;
using test::findByKey;

using Form = PanelTitleBarForm;

// One row of the title bar table: what the caller asks for, the height of the whole frame and the
// bar that should result.
struct FormCase {
    bool dense;
    bool showTitle;
    double maxHeight;
    Form expected;
};

TEST(PanelTitleBarForm, FollowsTheRoomTheBodyGets)
{
    // The body must keep 8 px below the bar's minimum height. Three rules show in the rows: a
    // dense request stays dense however much room there is, a hidden title beats any height, and a
    // NaN height counts as unbounded, not as too small.
    const FormCase cases[] = {
        {false, true, kInf, Form::standard},
        {true, true, kInf, Form::dense},
        {false, true, std::nan(""), Form::standard},
        {false, true, 44, Form::standard}, // 36 + 8
        {false, true, 43, Form::dense},    // too short for standard, room for dense
        {true, true, 400, Form::dense},
        {false, true, 28, Form::dense}, // 20 + 8
        {false, true, 27, Form::none},
        {false, false, 400, Form::none},
        {true, false, kInf, Form::none},
    };
    for (const auto &c : cases) {
        // 36 and 20 are the minimum heights of the standard and the dense bar. At 43, 35 is left
        // after the body's share, which is less than 36 but enough for 20, so the bar turns dense.
        EXPECT_EQ(PanelChrome::resolveTitleBar(c.dense, c.showTitle, 36, 20, c.maxHeight), c.expected)
            << "dense " << c.dense << " show " << c.showTitle << " height " << c.maxHeight;
    }
}

// One row of the fitting table. A captionHeight of 0 is used where there is no caption to place.
struct FitCase {
    const char *what;
    Form form;
    double lineHeight; // the fake title's height per line at scale 1
    double maxHeight;
    double captionHeight;
    PanelTitleBarFit expected;
};

// The budget is the frame height less the body's 8 px, and it is also the maxHeight expected in
// the fit. At 58 the budget is 50: two lines and the caption need 2 * 20 + 14 = 54, so the caption
// goes and 40 fits. At 46 the budget is 38: two lines no longer fit and one line of 20 remains.
TEST(PanelTitleBarFit, DropsTheCaptionThenTheSecondLineThenShrinks)
{
    const double minFont = 11;
    const double font = 13;
    const FitCase cases[] = {
        {"unbounded keeps everything", Form::standard, 20, kInf, 14, {Form::standard, true, 2, {}, kInf}},
        {"all fits", Form::standard, 20, 100, 14, {Form::standard, true, 2, {}, 92}},
        {"caption goes first", Form::standard, 20, 58, 14, {Form::standard, false, 2, {}, 50}},
        {"then the second line", Form::standard, 20, 46, 14, {Form::standard, false, 1, {}, 38}},
        {"one line at the bar minimum", Form::standard, 20, 44, 0, {Form::standard, false, 1, {}, 36}},
        {"dense takes one line", Form::dense, 20, 28, 0, {Form::dense, false, 1, {}, 20}},
        {"then shrinks to the budget", Form::dense, 24, 30, 0, {Form::dense, false, 1, 22.0 / 24.0, 22}},
        {"not even at the smallest size", Form::dense, 40, 30, 0, PanelTitleBarFit::noBar()},
        {"no form, no bar", Form::none, 20, 400, 14, PanelTitleBarFit::noBar()},
    };
    for (const auto &c : cases) {
        int calls = 0;
        // Stands in for real text layout: the height grows in proportion to lines and scale, so
        // the expected results can be worked out by hand. It also counts how often the code under
        // test asks for a layout.
        const auto measure = [&](int lines, double scale) {
            ++calls;
            return lines * c.lineHeight * scale;
        };
        // The bar minimum has to follow the form, as it does in the table of forms above.
        const double minBar = c.form == Form::dense ? 20 : 36;
        const PanelTitleBarFit fit = PanelChrome::fitTitleBar(c.form, 1.0, measure, minBar, font, c.maxHeight,
                                                              c.captionHeight, minFont);
        EXPECT_EQ(fit.form, c.expected.form) << c.what;
        EXPECT_EQ(fit.showSubtitle, c.expected.showSubtitle) << c.what;
        EXPECT_EQ(fit.titleMaxLines, c.expected.titleMaxLines) << c.what;
        EXPECT_EQ(fit.maxHeight, c.expected.maxHeight) << c.what;
        // Compares just the presence of a scaler, since the search may land a hair off the ideal
        // value. How close it comes is checked in the next test.
        EXPECT_EQ(fit.titleScaler.has_value(), c.expected.titleScaler.has_value()) << c.what;
        // Shrinking starts near the size whose line just fits, so it lays out only a few times.
        EXPECT_LE(calls, 8) << c.what;
    }
}

TEST(PanelTitleBarFit, ShrinkingLandsOnTheLargestSizeThatFits)
{
    // 24 px per line at scale 1 into a dense budget of 22: 22/24 of 13 px.
    const auto measure = [](int lines, double scale) { return lines * 24 * scale; };
    // Frame height 30 leaves the budget of 22. The ideal size is 13 * 22 / 24, about 11.92, which
    // is above the smallest allowed size of 11, so a bar is still possible.
    const PanelTitleBarFit fit = PanelChrome::fitTitleBar(Form::dense, 1.0, measure, 20, 13, 30, 0, 11);
    ASSERT_TRUE(fit.titleScaler.has_value());
    EXPECT_NEAR(*fit.titleScaler * 13, 13.0 * 22 / 24, 1e-9);
    // Landing near the ideal size is not enough: the line at the chosen scale must not exceed the
    // budget, even slightly.
    EXPECT_LE(measure(1, *fit.titleScaler), 22.0);

    // A text scale that already enlarges the title is the starting point.
    const PanelTitleBarFit scaled = PanelChrome::fitTitleBar(Form::dense, 1.5, measure, 20, 13, 30, 0, 11);
    // At 1.5 the line starts at 36 px, so more shrinking is needed. The two checks below hold the
    // result between 11/13 (the smallest size) and 22/24 (the budget).
    ASSERT_TRUE(scaled.titleScaler.has_value());
    EXPECT_LE(measure(1, *scaled.titleScaler), 22.0);
    EXPECT_GE(*scaled.titleScaler * 13, 11.0);

    // No size to shrink from: no bar rather than a division by zero.
    EXPECT_EQ(PanelChrome::fitTitleBar(Form::dense, 1.0, measure, 20, 0, 30, 0, 11),
              PanelTitleBarFit::noBar());
    // Here the bar minimum of 30 is above the budget of 22, so the fit fails although the title
    // measures 0 high. A height of 0 gives no ratio to shrink by, and the answer again has to be
    // no bar.
    EXPECT_EQ(PanelChrome::fitTitleBar(
                  Form::dense, 1.0, [](int, double) { return 0.0; }, 30, 13, 30, 0, 11),
              PanelTitleBarFit::noBar());
}

TEST(PanelTitleBarFit, CopyKeepsFormAndHeightAndDropsTheCaption)
{
    const PanelTitleBarFit base{Form::standard, true, 2, std::nullopt, 50};
    // Both the new line count and the new scaler replace the old values, and the caption is
    // dropped although the base shows one.
    EXPECT_EQ(base.copyWith(1, 0.9), (PanelTitleBarFit{Form::standard, false, 1, 0.9, 50}));
    // An empty line count keeps the base's 2 lines. The caption is dropped here too, so a copy
    // cannot be used to keep it.
    EXPECT_EQ(base.copyWith(std::nullopt, std::nullopt),
              (PanelTitleBarFit{Form::standard, false, 2, {}, 50}));
    EXPECT_EQ(base.debugText(),
              QStringLiteral("PanelTitleBarFit(standard, subtitle: true, lines: 2, scaler: none, max: 50)"));
}

// One row of the error layout table. The extra field is the height that a longer message would add
// to its first line; retry and report tell whether those callbacks exist.
struct ErrorCase {
    const char *what;
    double width, height, extra;
    bool retry, report;
    PanelErrorLayout expected;
};

// The sizes include 12 px of padding on each side, so 24 comes off both directions: 224 by 144
// leaves the 200 by 120 named in its row. Inside that, below 60 high the message stands alone,
// buttons need 120 high, both together need 312 wide and report by itself needs 156.
TEST(PanelErrorLayout, ButtonsAppearAsRoomAllows)
{
    // Extra height is taken off before the buttons are considered. With 144 high and 14 extra, 144
    // - 24 - 14 = 106 remains, below 120, so the second line stays and the buttons go. With 90
    // high, 90 - 24 - 14 = 52 is below 60, so the second line is refused. An extra of 0.4 counts
    // as rounding and not as a line.
    const ErrorCase cases[] = {
        {"80 high: the line alone", 300, 80, 0, true, true, {false, 1, false, false}},
        {"120 by 200: retry only", 224, 144, 0, true, true, {true, 1, true, false}},
        {"312 wide: both", 336, 144, 0, true, true, {true, 1, true, true}},
        {"report alone from 156", 180, 144, 0, false, true, {true, 1, false, true}},
        {"report alone below 156", 179, 144, 0, false, true, {true, 1, false, false}},
        {"too low for buttons", 400, 120, 0, true, true, {true, 1, false, false}},
        {"a second line takes the button room", 400, 144, 14, true, true, {true, 2, false, false}},
        {"a second line that would go below 60 stays one", 400, 90, 14, true, true, {true, 1, false, false}},
        {"a hair of extra is one line", 400, 144, 0.4, true, true, {true, 1, true, true}},
        {"unbounded", 400, kInf, 14, true, true, {true, 2, true, true}},
        {"no callbacks", 400, 400, 0, false, false, {true, 1, false, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(panelErrorLayoutFor(c.width, c.height, c.extra, c.retry, c.report), c.expected) << c.what;
}

// Puts each frame under test into the shared window, with an empty widget as its content unless
// the test brings its own.
class PanelChromeWidget : public test::ControlsTest {
protected:
    // The window owns the frame. Each call places its frame at the same spot, so a later frame
    // covers an earlier one; the tests reach widgets by key and send clicks to them directly, so
    // the overlap does not matter. The window is shown before returning so that the fitted bar can
    // be read at once.
    PanelChrome *chrome(PanelChromeOptions o, QSize size, QWidget *child = nullptr)
    {
        auto *c = new PanelChrome(std::move(o), child ? child : new QWidget, window.get());
        c->setGeometry(QRect(QPoint(10, 10), size));
        c->show();
        showWindow();
        return c;
    }
};

TEST_F(PanelChromeWidget, ShortFramesDropTheirTitleBarButStillAnnounceTheTitle)
{
    auto *child = new QWidget;
    // At 43 high, 43 - 8 = 35 is one short of the standard bar, so the frame falls back to the
    // dense one.
    PanelChrome *dense = chrome({.title = QStringLiteral("Boiler pressure")}, QSize(300, 43), child);
    EXPECT_EQ(dense->titleBarFit().form, Form::dense);
    // The content looks up to the frame around it to learn which bar is shown. The window lies
    // outside any frame and therefore gets no answer.
    EXPECT_EQ(PanelTitleBarScope::maybeOf(child), Form::dense);
    EXPECT_EQ(PanelTitleBarScope::maybeOf(window.get()), std::nullopt);

    // Content hears when its frame's bar changes.
    int heard = 0;
    // The callback refers to the local counter, so the counter has to be alive for as long as the
    // frame can still change within this test.
    PanelTitleBarScope::onChanged(child, [&] { ++heard; });
    dense->resize(300, 200);
    EXPECT_EQ(PanelTitleBarScope::maybeOf(child), Form::standard);
    // At least one call is required and not exactly one, because a single resize may report more
    // than once.
    EXPECT_GE(heard, 1);

    // With no bar to carry it, the title moves to the body as its accessible name, so a screen
    // reader still finds it.
    PanelChrome *none = chrome({.title = QStringLiteral("Boiler pressure")}, QSize(300, 27));
    EXPECT_EQ(none->titleBarFit().form, Form::none);
    EXPECT_EQ(findByKey(none, QStringLiteral("solvane-panel-body"))->accessibleName(),
              QStringLiteral("Boiler pressure"));

    // Same size, but the content announces the title itself, so the body must stay unnamed to
    // avoid saying it twice.
    PanelChrome *quiet =
        chrome({.title = QStringLiteral("Boiler pressure"), .suppressTitleSemantics = true}, QSize(300, 27));
    EXPECT_TRUE(findByKey(quiet, QStringLiteral("solvane-panel-body"))->accessibleName().isEmpty());

    // There is plenty of height here: the title is off by request and not for lack of room, so it
    // is not announced by the body either.
    PanelChrome *hidden = chrome({.title = QStringLiteral("Boiler"), .showTitle = false}, QSize(300, 400));
    EXPECT_EQ(hidden->titleBarFit().form, Form::none);
    EXPECT_TRUE(findByKey(hidden, QStringLiteral("solvane-panel-body"))->accessibleName().isEmpty());
}

TEST_F(PanelChromeWidget, TitleToolTipIsPlainTextAndAbsentForAnEmptyTitle)
{
    PanelChrome *c = chrome({.title = QStringLiteral("<b>Tank</b> & pump")}, QSize(300, 200));
    QWidget *bar = findByKey(c, QStringLiteral("solvane-panel-title-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("&lt;b&gt;Tank&lt;/b&gt; &amp; pump")));
    EXPECT_FALSE(bar->toolTip().contains(QStringLiteral("<b>")));

    // An empty title still gets its bar at this height, but an empty tooltip or name is not
    // offered for it.
    PanelChrome *untitled = chrome({.title = QString()}, QSize(300, 200));
    QWidget *emptyBar = findByKey(untitled, QStringLiteral("solvane-panel-title-bar"));
    EXPECT_TRUE(emptyBar->toolTip().isEmpty());
    EXPECT_TRUE(emptyBar->accessibleName().isEmpty());
}

TEST_F(PanelChromeWidget, StaleCaptionTakesTheShorterFormWhenTheLongerDoesNotFit)
{
    // A fixed time keeps the stamp text the same on every run. It has to be provided before the
    // frames are made, and the expected text is built from the same clock, so both see the same
    // "now".
    auto clock = std::make_shared<test::FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(15, 0), Qt::UTC));
    SolvaneClock::provide(window.get(), clock);
    const QDateTime stamp(QDate(2026, 3, 14), QTime(14, 5), Qt::UTC);
    const QString when = SolvaneFormats::stampShort(stamp, clock->now());
    // Measures with the window's own micro style, so the widths follow the font and theme in use
    // and are not fixed pixel counts.
    const auto widthOf = [&](const QString &text) {
        PaintedText t(voType(window.get()).micro, text);
        t.layout();
        return t.width();
    };
    const double longW = widthOf(QStringLiteral("Data from ") + when);
    const double shortW = widthOf(QStringLiteral("From ") + when);
    // The narrow case needs a width between the two captions. A gap of more than 2 px ensures that
    // their midpoint, even rounded up to a whole pixel, is still less than the longer one.
    ASSERT_LT(shortW + 2, longW);
    const PanelChromeOptions o{
        .title = QStringLiteral("Feed pump"), .isStale = true, .staleTimestamp = stamp};

    // 40 px extra covers the 24 px of padding and leaves about 16 to spare, so the longer caption
    // fits.
    PanelChrome *wide = chrome(o, QSize(int(longW) + 40, 300));
    EXPECT_EQ(wide->titleBarCaption(), QStringLiteral("Data from ") + when);

    // Padding is 12 on each side of the title.
    PanelChrome *narrow = chrome(o, QSize(int(std::ceil((shortW + longW) / 2)) + 24, 300));
    EXPECT_EQ(narrow->titleBarCaption(), QStringLiteral("From ") + when);

    // A frame too short for a two-line title and the caption drops the caption first.
    PanelChromeOptions longTitle = o;
    longTitle.title = QStringLiteral("Feed pump discharge pressure at the north header");
    // 50 high leaves a budget of 42. The title keeps its two lines and the standard bar, and the
    // caption is what gives way. At 300 high the budget is 292 and everything fits.
    PanelChrome *low = chrome(longTitle, QSize(int(longW) + 40, 50));
    EXPECT_EQ(low->titleBarFit(), (PanelTitleBarFit{Form::standard, false, 2, {}, 42}));
    EXPECT_TRUE(low->titleBarCaption().isEmpty());
    PanelChrome *tall = chrome(longTitle, QSize(int(longW) + 40, 300));
    EXPECT_EQ(tall->titleBarFit(), (PanelTitleBarFit{Form::standard, true, 2, {}, 292}));

    // Not stale: no caption at all.
    PanelChrome *fresh =
        chrome({.title = QStringLiteral("Feed pump"), .staleTimestamp = stamp}, QSize(400, 300));
    // The timestamp alone does not bring up a caption; isStale has to be set as well.
    EXPECT_TRUE(fresh->titleBarCaption().isEmpty());
}

TEST_F(PanelChromeWidget, ErrorStateOffersTheActionsItHasRoomFor)
{
    int retries = 0;
    int reports = 0;
    // Both error and loading are set, so the full frame further down has to choose between them.
    PanelChromeOptions o{.title = QStringLiteral("Flow"), .hasError = true, .isLoading = true};
    o.onRetry = [&] { ++retries; };
    o.onReport = [&] { ++reports; };
    showWindow();

    // 80 high with no title bar room to spare: only the line, and a tap on it retries.
    PanelChrome *compact =
        chrome({.title = QString(), .hasError = true, .onRetry = o.onRetry}, QSize(300, 80));
    QWidget *line = findByKey(compact, QStringLiteral("solvane-panel-error"));
    ASSERT_NE(line, nullptr);
    // The button exists even when there is no room for it, so the test asks for its visibility
    // within the frame and not whether it can be found.
    EXPECT_FALSE(findByKey(compact, QStringLiteral("solvane-panel-error-retry"))->isVisibleTo(compact));
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    EXPECT_EQ(retries, 1);
    // Without a message of its own the line announces a default one. The description tells what a
    // tap does, since no button is shown to say so.
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Data unavailable"));
    EXPECT_EQ(line->accessibleDescription(), QStringLiteral("Try again"));

    // Error wins over loading; both buttons on a wide, tall body.
    o.errorMessage = QStringLiteral("Query failed");
    PanelChrome *full = chrome(o, QSize(400, 260));
    EXPECT_EQ(findByKey(full, QStringLiteral("solvane-panel-loading")), nullptr);
    QWidget *retry = findByKey(full, QStringLiteral("solvane-panel-error-retry"));
    QWidget *report = findByKey(full, QStringLiteral("solvane-panel-error-report"));
    ASSERT_TRUE(retry && report);
    EXPECT_TRUE(retry->isVisibleTo(full));
    EXPECT_TRUE(report->isVisibleTo(full));
    // Pressing report must not also count as a tap on the error line: retries stays at the 1 left
    // by the compact frame.
    QTest::mouseClick(report, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(findByKey(full, QStringLiteral("solvane-panel-error"))->accessibleName(),
              QStringLiteral("Query failed"));

    // Narrow: retry keeps its place, report gives way.
    PanelChrome *narrow = chrome(o, QSize(230, 260));
    EXPECT_TRUE(findByKey(narrow, QStringLiteral("solvane-panel-error-retry"))->isVisibleTo(narrow));
    EXPECT_FALSE(findByKey(narrow, QStringLiteral("solvane-panel-error-report"))->isVisibleTo(narrow));
}

// New frames give the same options again: the new callbacks answer, and a
// change of look (here the error clearing) still shows.
TEST_F(PanelChromeWidget, SameOptionsAgainTakeTheNewCallbacks)
{
    int first = 0, second = 0;
    PanelChromeOptions o{.title = QStringLiteral("Flow"), .hasError = true};
    o.onRetry = [&] { ++first; };
    PanelChrome *c = chrome(o, QSize(400, 260));
    // The frame was given a copy of the options, so changing o here has no effect on it until
    // setOptions() is called.
    o.onRetry = [&] { ++second; };
    // Nothing visible differs from the options already set. A shortcut for unchanged looks must
    // still store the new callbacks, otherwise the click below would reach the old one.
    c->setOptions(o);
    QWidget *retry = findByKey(c, QStringLiteral("solvane-panel-error-retry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Now the look does change, so the same call must take the error line out of view.
    o.hasError = false;
    c->setOptions(o);
    EXPECT_FALSE(findByKey(c, QStringLiteral("solvane-panel-error"))->isVisibleTo(c));
}

TEST_F(PanelChromeWidget, LoadingLineTicksOnlyWhileShownAndAnimationsRun)
{
    auto &clock = UiContext::current().animationClock();
    // Other widgets may be subscribed already, so the checks compare with this baseline and not
    // with zero.
    const int before = clock.subscriberCount();
    showWindow();
    PanelChrome *c = chrome({.title = QStringLiteral("Level"), .isLoading = true}, QSize(300, 200));
    QApplication::processEvents();
    QWidget *loading = findByKey(c, QStringLiteral("solvane-panel-loading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->accessibleName(), QStringLiteral("Loading data"));
    EXPECT_EQ(clock.subscriberCount(), before + 1);

    // A hidden line must give up its clock subscription at once, and take it again when shown, or
    // it would keep the animation clock busy for nothing.
    c->hide();
    EXPECT_EQ(clock.subscriberCount(), before);
    c->show();
    EXPECT_EQ(clock.subscriberCount(), before + 1);

    // The setting belongs to the UI context and not to this frame. The loading line is still
    // visible here, so visibility alone is not enough to keep it subscribed.
    UiContext::current().setAnimationsDisabled(true);
    EXPECT_EQ(clock.subscriberCount(), before);

    // Loaded: the content shows and the line is gone from view.
    UiContext::current().setAnimationsDisabled(false);
    // Starts from the frame's current options, so isLoading is the one thing that changes.
    // Animations are switched back on before this, which means that the final count shows the
    // effect of loading having ended and not of the setting.
    PanelChromeOptions done = c->options();
    done.isLoading = false;
    c->setOptions(done);
    EXPECT_FALSE(loading->isVisibleTo(c));
    EXPECT_TRUE(c->child()->isVisibleTo(c));
    EXPECT_EQ(clock.subscriberCount(), before);
}

TEST_F(PanelChromeWidget, TitleReserveLinesUpOneAndTwoLineTitles)
{
    // One line fits in the bar's minimum of 36, so that minimum is the result. More lines have to
    // raise the bar, and each further line raises it again.
    const double one = PanelChrome::standardTitleBarHeight(window.get(), 1);
    const double three = PanelChrome::standardTitleBarHeight(window.get(), 3);
    EXPECT_EQ(one, 36);
    EXPECT_GT(three, 36);
    EXPECT_GT(PanelChrome::standardTitleBarHeight(window.get(), 4), three);

    auto *row = new QWidget(window.get());
    row->setGeometry(0, 0, 800, 400);
    // The reserve is set on the parent row and found from there by the frame below it. This is how
    // frames side by side can get bars of the same height although their titles differ in length.
    PanelTitleReserve::provide(row, 3);
    EXPECT_EQ(PanelTitleReserve::maybeOf(row), 3);
    auto *shortTitle = new PanelChrome({.title = QStringLiteral("Flow")}, new QWidget, row);
    shortTitle->setGeometry(0, 0, 300, 300);
    showWindow();
    QWidget *bar = findByKey(shortTitle, QStringLiteral("solvane-panel-title-bar"));
    // The short title needs 36 but gets the reserved height. Widget heights are whole pixels, so
    // the computed value is rounded before it is compared.
    EXPECT_EQ(bar->height(), int(std::round(three)));

    // Dropping the reserve gives the bar back its own height.
    PanelTitleReserve::provide(row, std::nullopt);
    // Read straight after the reserve is withdrawn, without showing the window again, so the
    // change must reach the existing bar immediately.
    EXPECT_EQ(bar->height(), 36);
}

} // namespace
