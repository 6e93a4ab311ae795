// Panels given new frames in place: an updated panel paints as one built
// afresh from the same input, keeps its widgets, and refuses what it cannot
// take so that the caller builds it again.

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/panel_frame.h"
#include "app/rendering/readings/instrument_cell.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/support/demo_plant.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QCoreApplication>
#include <QImage>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace panel_update_test {

using namespace vo;

// Options and defaults are spliced in as raw JSON. Id, title and grid position are fixed, so two
// panels made here differ only in what the caller passes; the refusal test relies on that when it
// edits just the content.
Panel panelOf(const char *type, const std::string &options, const std::string &defaults)
{
    const std::string text =
        std::string(R"({"type": ")") + type +
        R"(", "id": 7, "title": "Feed pumps", "gridPos": {"h": 6, "w": 8, "x": 0, "y": 0},)"
        R"( "options": )" +
        options + R"(, "fieldConfig": {"defaults": )" + defaults + R"(, "overrides": []}})";
    return Panel::fromJson(json::Reader(boost::json::parse(text)));
}

// Green runs up to 70, orange from 70 to 90 and red from 90. The tests choose their last values by
// these limits: 52 is green, 93 is red.
const std::string kDefaults = R"({"unit": "percent", "min": 0, "max": 100, "color": {"mode": "thresholds"},
    "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null},
    {"color": "orange", "value": 70}, {"color": "red", "value": 90}]}})";

// Pumps "P1" … "Pn" over five minutes, each ending at `last` plus its index.
DataFrame pumps(int n, double last)
{
    // `pumps(3, 93)` makes P1, P2 and P3 ending at 93, 94 and 95. The four earlier samples are the
    // same for each pump and each call, so two frames with equal `n` differ only in their last
    // row.
    DataFrame f;
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time,
                             Column::fromInt64s({60'000, 120'000, 180'000, 240'000, 300'000}), std::nullopt});
    for (int i = 0; i < n; ++i)
        f.fields.push_back(Field{QStringLiteral("P%1").arg(i + 1), FieldType::number,
                                 Column::fromDoubles({40, 55, 48, 62, last + i}), std::nullopt});
    return f;
}

// Starts at the epoch like the samples of `pumps`, whose times of one to five minutes all fall
// inside it.
TimeRange hour()
{
    return {QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC),
            std::nullopt};
}

// A panel on a host of its own, shown at a fixed size, plain or as an instrument.
struct Hosted {
    // Owns the panel through Qt's parent link and deletes it on destruction; `panel` is only a
    // handle to the current child.
    QWidget host;
    QWidget *panel = nullptr;

    Hosted(QWidget *built, bool instrument)
    {
        // Provided before `take`, so the panel meets its presentation as soon as it is placed
        // under the host.
        if (instrument)
            InstrumentPresentationScope::provide(&host, {InstrumentDensity::compact, false});
        host.resize(360, 240);
        take(built);
        host.show();
    }
    // Takes ownership of `built` and deletes the panel it replaces, so it must not be given null
    // or the current panel. On the first call `panel` is null and the delete does nothing.
    void take(QWidget *built)
    {
        delete panel;
        panel = built;
        panel->setParent(&host);
        panel->setGeometry(0, 0, 360, 240);
        // Needed when the host is already visible: Qt keeps a child added to a shown parent hidden
        // until it is shown itself.
        panel->show();
    }
    QImage image()
    {
        // Delivers queued events, such as pending layout requests, before the grab; otherwise the
        // picture could show a state that is not yet settled.
        QCoreApplication::sendPostedEvents();
        // One fixed pixel format for each grab, so that two images can be compared value by value.
        return host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// Each case builds a panel from old frames, paints it, updates it in place and compares it with a
// second panel built directly from the new input. That runs for five kinds of panel in three
// appearances and two presentations, thirty combinations in all.
TEST(PanelUpdate, UpdatedPanelPaintsAsOneBuiltAfresh)
{
    struct Case {
        const char *name;
        const char *type;
        std::string options;
        // The number of pumps in the frame, which for a bar gauge is the number of bars.
        int fields;
    };
    const Case cases[] = {
        {"stat", "stat", R"({"graphMode": "area", "colorMode": "value"})", 1},
        {"stat background", "stat", R"({"graphMode": "none", "colorMode": "background"})", 1},
        {"gauge", "gauge", "{}", 1},
        {"bar gauge", "bargauge", "{}", 3},
        {"bar gauge, one bar", "bargauge", "{}", 1},
    };
    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    for (const Case &c : cases)
        for (AppearanceMode mode : modes)
            for (bool instrument : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (instrument ? ", instrument " : ", plain ") +
                             std::to_string(int(mode)));
                ScopedUiContext ui;
                // Values jump: the image after a glide is what is compared.
                ui.context().setAnimationsDisabled(true);
                setApplicationTheme(vorantisTheme(mode));
                const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(mode);
                const Panel panel = panelOf(c.type, c.options, kDefaults);
                // From green into red, and stale: the colours, figures and the frame's caption change.
                const std::vector<DataFrame> before{pumps(c.fields, 52)};
                // Three bars go from 52, 53 and 54 to 93, 94 and 95, so each of them crosses from
                // green to red and none stays in between.
                const std::vector<DataFrame> after{pumps(c.fields, 93)};
                // Handed to the update and to the fresh build, but not to the first build, so the
                // update also has to turn a current panel into a stale one. The timestamp is that
                // of the last sample.
                PanelBuildOptions stale;
                stale.isStale = true;
                stale.staleTimestamp = QDateTime::fromMSecsSinceEpoch(300'000, Qt::UTC);

                Hosted updated(buildPanel(before, panel, theme, hour()), instrument);
                // The picture is thrown away. Painting once makes the update start from a panel
                // already laid out and drawn with the old values, where leftovers would show.
                updated.image();
                auto *single = dynamic_cast<SingleValuePanel *>(updated.panel);
                ASSERT_TRUE(single);
                QWidget *body = single->body();
                auto *cell = dynamic_cast<InstrumentCell *>(body);
                // Stays null in plain presentation, where the body is no instrument cell; the
                // assertion below ties the two together.
                QWidget *instrumentShown = cell ? cell->content() : nullptr;
                ASSERT_EQ(cell != nullptr, instrument);

                ASSERT_TRUE(updatePanel(updated.panel, after, panel, theme, hour(), stale));
                // Taken in place: the same body, and the same instrument inside it.
                EXPECT_EQ(single->body(), body);
                if (cell) {
                    EXPECT_EQ(cell->content(), instrumentShown);
                }

                // Gets the same frames, window and stale options as the update, so a remaining
                // difference can only come from the way the panel got there.
                Hosted fresh(buildPanel(after, panel, theme, hour(), stale), instrument);
                // The limit is zero: not one pixel may differ, not even slightly.
                EXPECT_LE(test::largestDifference(updated.image(), fresh.image()), 0);
            }
}

TEST(PanelUpdate, RefusesWhatItCannotTakeInPlace)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const std::vector<DataFrame> frames{pumps(1, 50)};
    const Panel stat = panelOf("stat", "{}", kDefaults);
    // Only the title differs, which is already enough for a refusal: the update compares more than
    // the type and the data.
    Panel renamed = stat;
    renamed.title = QStringLiteral("Feed pumps A");
    Panel asGauge = stat;
    asGauge.type = QStringLiteral("gauge");

    std::unique_ptr<QWidget> built(buildPanel(frames, stat, theme, hour()));
    // An ordinary widget that no builder made, to show that a foreign widget is turned down with
    // false.
    QWidget plain;
    // `widget` is borrowed: `built` and `plain` keep ownership, and both outlive the table.
    struct Refusal {
        const char *why;
        QWidget *widget;
        Panel panel;
    };
    const Refusal refusals[] = {
        {"the panel changed", built.get(), renamed},
        {"another type", built.get(), asGauge},
        {"not a panel", &plain, stat},
    };
    // Frames, theme and window are those of the first build, so only the widget or the panel
    // description can cause the refusal.
    for (const Refusal &r : refusals)
        EXPECT_FALSE(updatePanel(r.widget, frames, r.panel, theme, hour())) << r.why;

    // A text panel needs nothing from frames; edited, it is built again.
    const Panel text = panelOf("text", R"({"content": "Shift notes"})", kDefaults);
    const Panel edited = panelOf("text", R"({"content": "Shift notes, night"})", kDefaults);
    std::unique_ptr<QWidget> shown(buildPanel(frames, text, theme, hour()));
    EXPECT_TRUE(updatePanel(shown.get(), frames, text, theme, hour()));
    EXPECT_FALSE(updatePanel(shown.get(), frames, edited, theme, hour()));
}

TEST(PanelUpdate, StateTimelineTakesNewLanesInItsView)
{
    for (bool instrument : {false, true}) {
        SCOPED_TRACE(instrument);
        ScopedUiContext ui;
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
        const Panel panel = panelOf("state-timeline", "{}", kDefaults);
        PanelBuildOptions stale;
        stale.isStale = true;
        stale.staleTimestamp = QDateTime::fromMSecsSinceEpoch(300'000, Qt::UTC);
        // Ten minutes instead of the hour used for the first build, so the same samples spread
        // over a wider part of the time axis.
        const TimeRange later{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(600'000, Qt::UTC), std::nullopt};
        Hosted updated(buildPanel({pumps(2, 52)}, panel, theme, hour()), instrument);
        updated.image();
        // Here the panel itself is the chrome, in both presentations, unlike the single-value
        // panels, whose body is asked for separately.
        auto *chrome = dynamic_cast<PanelChrome *>(updated.panel);
        ASSERT_TRUE(chrome);
        QWidget *view = chrome->child();
        // Lanes, values, window and staleness all change in one call: two lanes become three, and
        // the new one must appear without a new view.
        ASSERT_TRUE(updatePanel(updated.panel, {pumps(3, 93)}, panel, theme, later, stale));
        // Compares addresses, so a view that was replaced by an identical one would still fail.
        EXPECT_EQ(chrome->child(), view);
        Hosted fresh(buildPanel({pumps(3, 93)}, panel, theme, later, stale), instrument);
        EXPECT_LE(test::largestDifference(updated.image(), fresh.image()), 0);
    }
}

// A bar gauge whose bars come and go is laid out again; its bank too.
TEST(PanelUpdate, BarGaugeOfOtherBarsIsBuiltAgainInside)
{
    for (bool instrument : {false, true}) {
        SCOPED_TRACE(instrument);
        ScopedUiContext ui;
        ui.context().setAnimationsDisabled(true);
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
        const Panel panel = panelOf("bargauge", "{}", kDefaults);
        Hosted updated(buildPanel({pumps(2, 60)}, panel, theme, hour()), instrument);
        updated.image();
        // The first two bars keep their values, 60 and 61, and bars at 62 and 63 join them, all
        // still green. The picture thus changes through the number of bars alone. The update has
        // to accept this rather than refuse it; whether inner widgets survive is not checked.
        ASSERT_TRUE(updatePanel(updated.panel, {pumps(4, 60)}, panel, theme, hour()));
        Hosted fresh(buildPanel({pumps(4, 60)}, panel, theme, hour()), instrument);
        EXPECT_LE(test::largestDifference(updated.image(), fresh.image()), 0);
    }
}

// A panel built inside its place (as a dashboard tile builds it) is hidden
// until shown, has the body that place's presentation gives from the start,
// keeps it when shown, and paints as one built alone and then placed.
TEST(PanelUpdate, BuiltInsideItsPlaceAPanelHasItsBodyForThatPlaceAtOnce)
{
    const char *types[] = {"stat", "gauge", "bargauge"};
    for (const char *type : types)
        for (bool instrument : {false, true}) {
            SCOPED_TRACE(std::string(type) + (instrument ? ", instrument" : ", plain"));
            ScopedUiContext ui;
            ui.context().setAnimationsDisabled(true);
            setApplicationTheme(vorantisTheme(AppearanceMode::dark));
            const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
            const Panel panel = panelOf(type, "{}", kDefaults);
            const std::vector<DataFrame> frames{pumps(1, 52)};

            // `Hosted` needs some panel to begin with, so an empty widget holds the place until
            // `take` deletes it further down.
            Hosted inside(new QWidget, instrument);
            PanelBuildOptions options;
            // With a parent in the options the builder can find the presentation at once, instead
            // of learning it when the panel is moved later.
            options.parent = &inside.host;
            auto *single = dynamic_cast<SingleValuePanel *>(buildPanel(frames, panel, theme, hour(), options));
            ASSERT_TRUE(single);
            EXPECT_EQ(single->parentWidget(), &inside.host);
            // The host is already shown, so this asks about the panel's own state: it must wait
            // for an explicit show and not flash up half ready.
            EXPECT_FALSE(single->isVisibleTo(&inside.host));
            QWidget *body = single->body();
            EXPECT_EQ(dynamic_cast<InstrumentCell *>(body) != nullptr, instrument);
            // The panel already has this host as its parent, so this only removes the placeholder,
            // sets the geometry and shows it. The body must stay the same object, as no change of
            // place has occurred.
            inside.take(single);
            EXPECT_EQ(single->body(), body);

            // The other route to the same result: built with no parent, and given its presentation
            // only on being placed.
            Hosted placed(buildPanel(frames, panel, theme, hour()), instrument);
            EXPECT_LE(test::largestDifference(inside.image(), placed.image()), 0);
        }
}

// One panel of each type the demo dashboards hold, given the next minute's
// frames and window in place, paints as the same panel built from them afresh.
// A panel that refuses the input is built again, as the dashboard viewer does.
TEST(PanelUpdate, EveryDemoPanelTypeUpdatedPaintsAsBuiltAfresh)
{
    constexpr qint64 kAt = 1'790'000'000'000;
    // Always one hour long, so moving the end by a minute moves the start as well and the time
    // axis scrolls without changing scale.
    const auto windowEndingAt = [](qint64 at) {
        return TimeRange{QDateTime::fromMSecsSinceEpoch(at - 3'600'000, Qt::UTC),
                         QDateTime::fromMSecsSinceEpoch(at, Qt::UTC), std::nullopt};
    };
    // Two plants with clocks 60 seconds apart supply the old and the new frames. They are declared
    // before the map of samples, which keeps a pointer to a site of `before` and so must not
    // outlive it.
    test::DemoPlant before, after;
    before.at = kAt;
    after.at = kAt + 60'000;
    struct Sample {
        const sim::Site *site;
        // Dashboard and panel are held as copies, because those in the collecting loop end with
        // each pass.
        Dashboard dashboard;
        Panel panel;
    };
    std::map<QString, Sample> byType; // the first panel of each type
    for (const sim::Site &site : before.plant.sites())
        for (const auto &entry : sim::dashboardsOf(site)) {
            const auto json = sim::dashboardJson(site, entry.uid);
            ASSERT_TRUE(json);
            const Dashboard dashboard = Dashboard::fromJson(boost::json::value(*json));
            // Only the first panel met of each type is kept, so the order of sites and dashboards
            // decides which one stands for its type.
            for (const Panel &panel : renderablePanels(dashboard))
                if (!byType.count(panel.type))
                    byType.emplace(panel.type, Sample{&site, dashboard, panel});
        }
    // Guards against a silent gap: a type missing from the dashboards would otherwise just not be
    // tested. Types beyond this list are still covered, since the loop below follows the map.
    for (const char *type : {"stat", "gauge", "bargauge", "table", "piechart", "state-timeline", "text"})
        EXPECT_TRUE(byType.count(QLatin1String(type))) << type;

    const AppearanceMode modes[] = {AppearanceMode::dark, AppearanceMode::light,
                                    AppearanceMode::highContrast};
    for (const auto &[type, sample] : byType) {
        // Fetched once per type and shared by its twelve combinations of appearance, presentation
        // and staleness.
        const std::vector<DataFrame> first = before.panelFrames(*sample.site, sample.dashboard, sample.panel);
        const std::vector<DataFrame> next = after.panelFrames(*sample.site, sample.dashboard, sample.panel);
        for (AppearanceMode mode : modes)
            for (bool instrument : {false, true})
                for (bool stale : {false, true}) {
                    SCOPED_TRACE(type.toStdString() + (instrument ? ", instrument, " : ", plain, ") +
                                 (stale ? "stale, " : "fresh, ") + std::to_string(int(mode)));
                    ScopedUiContext ui;
                    ui.context().setAnimationsDisabled(true);
                    setApplicationTheme(vorantisTheme(mode));
                    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(mode);
                    PanelBuildOptions options;
                    if (stale) {
                        options.isStale = true;
                        // The end of the first window, which is one minute before the end of the
                        // new one.
                        options.staleTimestamp = QDateTime::fromMSecsSinceEpoch(kAt, Qt::UTC);
                    }
                    // Built without `options`, so in the stale runs the panel starts out current
                    // and has to become stale through the update.
                    Hosted updated(buildPanel(first, sample.panel, theme, windowEndingAt(before.at)),
                                   instrument);
                    updated.image();
                    // A refusal is no failure here. The panel is then rebuilt in the same host,
                    // and what is checked is that the viewer ends up with the right picture by
                    // either route.
                    if (!updatePanel(updated.panel, next, sample.panel, theme, windowEndingAt(after.at),
                                     options))
                        updated.take(
                            buildPanel(next, sample.panel, theme, windowEndingAt(after.at), options));
                    Hosted fresh(buildPanel(next, sample.panel, theme, windowEndingAt(after.at), options),
                                 instrument);
                    const QImage got = updated.image();
                    const QImage want = fresh.image();
                    const int difference = test::largestDifference(got, want);
                    EXPECT_EQ(difference, 0);
                    // Both pictures are saved only on a mismatch, so they can be laid side by
                    // side.
                    if (difference != 0) {
                        const QString name = QStringLiteral("update-%1-%2-%3")
                                                 .arg(type)
                                                 .arg(int(mode))
                                                 .arg(instrument ? QLatin1String("instrument")
                                                                 : QLatin1String("plain"));
                        test::saveSnapshot(got, name + QLatin1String("-updated"));
                        test::saveSnapshot(want, name + QLatin1String("-fresh"));
                    }
                }
    }
}

} // namespace panel_update_test
