// Sheets of the panel frame, the status indicators, the stat card and the flash in
// each appearance, written for people to look at when VO_SNAPSHOT_DIR is set.
// Each sheet is probed where it matters.

#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/instruments/stat_card.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/instruments/status_tile.h"
#include "app/design_system/formats/solvane_clock.h"

#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QPainter>

namespace {

using namespace vo;

// Stands in for a panel's content: a reading on the canvas colour.
class Reading : public ThemedWidget {
public:
    // The text is taken by value and moved into the member, so a literal or temporary is handed
    // over without a second copy.
    explicit Reading(QString text) : m_text(std::move(text)) {}

protected:
    // Colours and font are asked for at each paint, not stored when the reading is built, since a
    // Reading is created before it has a themed parent.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(colors().textPrimary);
        p.setFont(typography().figureLarge.font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// Each test builds its sheet directly in the fixture's window, which carries the theme under test,
// and takes one picture of that window at the end. Widgets are placed by hand in window
// coordinates, so a new one needs a free rectangle of its own.
class ChromeSnapshots : public test::ControlsTest, public ::testing::WithParamInterface<AppearanceMode> {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The theme is set before the tests read voColors from the window, so the colours they
        // pass to widgets and probe for belong to the appearance of this run.
        setTheme(window.get(), vorantisTheme(GetParam()));
        window->setAutoFillBackground(true);
        // Wide enough for both sheets: the widest row ends at x = 940 + 230 = 1170, and the lowest
        // widget at y = 330 + 120 = 450.
        window->resize(1180, 820);
        // Provided on the window before a test places anything there, so the sheets do not depend
        // on the time of day they are made.
        SolvaneClock::provide(window.get(), clock);
    }
    // The appearance is part of the name, so the runs of one test do not write their sheets over
    // each other.
    QString name(const char *what) const
    {
        return QStringLiteral("%1-%2").arg(QLatin1String(what),
                                           QLatin1String(appearanceModeName(GetParam())));
    }
    // The window owns the widget from here on. Changing the parent hides a widget, so show() has
    // to come after setParent(). The same pointer comes back with its concrete type, which lets a
    // caller go on to change or probe what it placed.
    template <class W> W *place(W *w, QRect r)
    {
        w->setParent(window.get());
        w->setGeometry(r);
        w->show();
        return w;
    }
    // Built with the fixture object, so it exists by the time SetUp hands it to the window.
    std::shared_ptr<test::FakeClock> clock =
        std::make_shared<test::FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(15, 0), Qt::UTC));
};

TEST_P(ChromeSnapshots, PanelChromeStates)
{
    const auto &c = voColors(window.get());
    // 78 minutes before the fixture's clock, which stands at 15:00 on the same day.
    const QDateTime stamp(QDate(2026, 3, 14), QTime(13, 42), Qt::UTC);
    // No test presses the buttons; the panels need a callback that is set, and it may do nothing.
    const auto noop = [] {};
    place(new PanelChrome({.title = QStringLiteral("Boiler 1 drum pressure"), .hasLinks = true},
                          new Reading(QStringLiteral("41.2 bar"))),
          {10, 10, 280, 180});
    // Loading without a content widget, so the panel has just its title and loading label to show.
    place(new PanelChrome({.title = QStringLiteral("Feed water flow"),
                           .isLoading = true,
                           .loadingLabel = QStringLiteral("Fetching the last 6 hours")}),
          {300, 10, 280, 180});
    // The full error form, with message, report and retry, in a larger frame than its neighbours.
    // The "Stack O₂" panel below shows an error with retry alone, in a frame just 80 px high.
    place(new PanelChrome({.title = QStringLiteral("Condensate tank level"),
                           .hasError = true,
                           .onReport = noop,
                           .onRetry = noop,
                           .errorMessage = QStringLiteral("The data source did not answer")}),
          {590, 10, 340, 220});
    place(new PanelChrome(
              {.title = QStringLiteral("Deaerator temperature"), .isStale = true, .staleTimestamp = stamp},
              new Reading(QStringLiteral("104.8 °C"))),
          {940, 10, 230, 180});
    place(new PanelChrome({.title = QStringLiteral("Stack O₂"), .hasError = true, .onRetry = noop}),
          {10, 200, 280, 80});
    // A title far wider than 200 px, in the dense form, shows how the title bar copes when both
    // width and height are short.
    place(new PanelChrome({.title = QStringLiteral("A long title for a chart of the north header discharge "
                                                   "pressures"),
                           .dense = true},
                          new Reading(QStringLiteral("3.4"))),
          {300, 200, 200, 60});
    place(new PanelChrome({.title = QStringLiteral("Too short for a title bar")},
                          new Reading(QStringLiteral("7"))),
          {510, 240, 200, 27});
    // Taken from the window's theme, so each run uses the emphasis of its own appearance.
    auto alarm = voEffects(window.get()).alarmEmphasis;
    place(new PanelChrome({.title = QStringLiteral("Burner trip"), .emphasis = alarm},
                          new Reading(QStringLiteral("TRIP"))),
          {720, 240, 220, 140});
    // The reserve of two title lines is provided before the two pumps are created as its children.
    // Their geometry is relative to this widget: Pump B at x = 210 appears at x = 220 in the
    // window.
    auto *reserve = new QWidget(window.get());
    reserve->setGeometry(10, 290, 700, 140);
    PanelTitleReserve::provide(reserve, 2);
    auto *a = new PanelChrome({.title = QStringLiteral("Pump A")}, new Reading(QStringLiteral("1 480 rpm")),
                              reserve);
    a->setGeometry(0, 0, 200, 140);
    auto *b = new PanelChrome({.title = QStringLiteral("Pump B bearing temperature, drive end")},
                              new Reading(QStringLiteral("62 °C")), reserve);
    b->setGeometry(210, 0, 200, 140);
    // Shown after its children were added, so one call brings up both pumps, which never get a
    // show() of their own.
    reserve->show();

    // Taken once everything is placed. The point probed next, (150, 160), lies in the first panel,
    // 30 px above its lower edge at y = 190 and clear of the centred reading.
    const QImage image = test::snapshot(window.get(), name("panel-chrome"));
    // The card surface shows inside the frame, the border at its edge.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(150, 160)), c.surface));
    // Inside the two-line reserve, one-line and two-line titles get bars of one height.
    EXPECT_EQ(test::findByKey(a, QStringLiteral("solvane-panel-title-bar"))->height(),
              test::findByKey(b, QStringLiteral("solvane-panel-title-bar"))->height());
}

TEST_P(ChromeSnapshots, StatusIndicatorsAndStatCards)
{
    const auto &c = voColors(window.get());
    place(new StatusTile(
              {.title = QStringLiteral("Feed pump 1"), .status = QStringLiteral("Running"), .color = c.ok}),
          {10, 10, 180, 80});
    place(new StatusTile(
              {.title = QStringLiteral("Burner"), .status = QStringLiteral("Trip"), .color = c.alarm}),
          {200, 10, 180, 80});
    // The ok colour is passed although there is no data, so the sheet shows what hasData = false
    // makes of a tile that would otherwise look healthy.
    place(new StatusTile({.title = QStringLiteral("Blowdown"),
                          .status = QStringLiteral("—"),
                          .color = c.ok,
                          .hasData = false}),
          {390, 10, 180, 80});
    place(new StatusTile({.title = QStringLiteral("Economiser"),
                          .status = QStringLiteral("Bypass"),
                          .color = c.warning,
                          .stale = true}),
          {580, 10, 180, 80});
    // Two expanded tiles of equal height: a short status in 200 px, then a long one in 120 px,
    // where the text has far less room.
    place(new StatusTile({.title = QStringLiteral("Main steam valve"),
                          .status = QStringLiteral("Open"),
                          .color = c.ok,
                          .expand = true}),
          {770, 10, 200, 120});
    place(new StatusTile({.title = QStringLiteral("Flame scanner"),
                          .status = QStringLiteral("Intermittent fault"),
                          .color = c.warning,
                          .expand = true}),
          {980, 10, 120, 120});

    // Left edge of the next pill or dot. It moves on by the width each one really took, so a
    // longer text or another font does not make them overlap.
    int x = 10;
    for (auto [text, color, emphasis] :
         {std::tuple{QStringLiteral("alarm"), c.alarm, StatusEmphasis::loud},
          std::tuple{QStringLiteral("alarm"), c.alarm, StatusEmphasis::calm},
          std::tuple{QStringLiteral("critical"), c.alarmDeep, StatusEmphasis::loud},
          std::tuple{QStringLiteral("warning"), c.warning, StatusEmphasis::loud},
          std::tuple{QStringLiteral("normal"), c.ok, StatusEmphasis::loud}}) {
        // The 10 by 10 rectangle is provisional. The emphasis is set first and the size hint asked
        // afterwards, so the pill gets the room its final form wants before x moves on.
        auto *pill = place(new StatusPill(text, color), {x, 150, 10, 10});
        pill->setEmphasis(emphasis);
        pill->resize(pill->sizeHint());
        x += pill->width() + 8;
    }
    // The dots carry on in the same row: 10 px of dot and 8 px of gap make the step of 18.
    for (const QColor &dot : {c.ok, c.warning, c.alarm}) {
        place(new StatusDot(dot, 10), {x, 156, 10, 10});
        x += 18;
    }

    const std::vector<double> series{3, 4, 3.5, 5, 6, 5.5, 7, 6.8, 8, 9.1};
    place(new StatCard({.valueText = QStringLiteral("9.1 bar"), .color = c.warning, .series = series}),
          {10, 190, 220, 120});
    place(new StatCard({.valueText = QStringLiteral("112 °C"), .color = c.alarm, .isRed = true}),
          {240, 190, 220, 120});
    // Kept in a variable because the probe at the end reads a point in this card's own
    // coordinates.
    auto *flooded = place(new StatCard({.valueText = QStringLiteral("TRIP"),
                                        .color = c.alarm,
                                        .colorMode = StatColorMode::background,
                                        .series = series}),
                          {470, 190, 220, 120});
    place(new StatCard({.valueText = QStringLiteral("1 480 rpm"),
                        .color = c.ok,
                        .colorMode = StatColorMode::background}),
          {700, 190, 220, 120});
    // The longest value in a small card, followed by one in a card 30 px high: the two cases where
    // the figure has least room.
    place(new StatCard({.valueText = QStringLiteral("123 456 789.0 m³/h"), .color = c.ok}),
          {930, 190, 160, 60});
    place(new StatCard({.valueText = QStringLiteral("30 px"), .color = c.ok}), {930, 260, 160, 30});

    // A card caught halfway through its flash.
    auto *turning = place(
        new StatCard(
            {.valueText = QStringLiteral("88 %"), .color = c.ok, .colorMode = StatColorMode::background}),
        {10, 330, 220, 120});
    // A copy of the card's content with the colour alone changed, so the flash comes from the move
    // from ok to alarm and not from a new value.
    StatCard::Content red = turning->content();
    red.color = c.alarm;
    turning->setContent(red);
    // Moves the animation on by 50 ms. The snapshot has to follow without another step, or the
    // flash would be caught at a later point.
    step(50);

    const QImage image = test::snapshot(window.get(), name("status-and-stat"));
    // The point (110, 4) is halfway across the 220 px card and 4 px below its top edge, above the
    // figure. A card in background mode is filled with its colour in dark and light, but keeps the
    // plain surface in high contrast.
    if (GetParam() != AppearanceMode::highContrast)
        EXPECT_TRUE(test::colorNear(test::pixelAt(image, window.get(), flooded, QPointF(110, 4)), c.alarm));
    else
        EXPECT_TRUE(test::colorNear(test::pixelAt(image, window.get(), flooded, QPointF(110, 4)), c.surface));
}

// Two tests in three appearances make six runs, each with a fresh window.
INSTANTIATE_TEST_SUITE_P(AllAppearances, ChromeSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

} // namespace
