// Every single-value panel of the stand-in's demo dashboards reads from the
// frames the stand-in answers its queries with, and tank 2 over its limit
// reads as a high alarm with the limit it crossed. The demo shows what it
// says: units the client formats, no time span or colour the client does not
// draw, and one figure of an instrument per calculation.

#include "app/data/grafana/time_range.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/grafana_compat/value_formats.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/readings/reading_state.h"
#include "sim/grafana/demo_dashboards.h"
#include "tests/support/demo_plant.h"
#include "tests/support/qt_printers.h"

#include "lib/json/reader.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using namespace vo;

bool isSingleValue(const Panel &p)
{
    return p.type == QLatin1String("stat") || p.type == QLatin1String("gauge") ||
           p.type == QLatin1String("bargauge");
}

using test::DemoPlant;

constexpr qint64 kDayMs = 24 * 3'600'000LL;

// Every dashboard of every demo site, read as the client reads it.
template <typename Visit> void forEachDashboard(const DemoPlant &demo, Visit visit)
{
    for (const sim::Site &site : demo.plant.sites())
        for (const auto &entry : sim::dashboardsOf(site)) {
            const auto json = sim::dashboardJson(site, entry.uid);
            ASSERT_TRUE(json) << entry.uid.toStdString();
            visit(site, *json, Dashboard::fromJson(boost::json::value(*json)));
        }
}

// The panels of a dashboard's JSON, row members included, as the stand-in serves them.
void collectPanelJson(const boost::json::object &holder, std::vector<const boost::json::object *> &out)
{
    const auto *panels = holder.if_contains("panels");
    if (!panels || !panels->is_array())
        return;
    for (const auto &p : panels->get_array())
        if (p.is_object()) {
            out.push_back(&p.get_object());
            collectPanelJson(p.get_object(), out);
        }
}

TEST(DemoDashboardReadings, EverySingleValuePanelResolves)
{
    DemoPlant demo;
    demo.at = 1'790'000'000'000;
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    int resolved = 0;
    for (const sim::Site &site : demo.plant.sites())
        for (const auto &entry : sim::dashboardsOf(site)) {
            const auto json = sim::dashboardJson(site, entry.uid);
            ASSERT_TRUE(json);
            const Dashboard dashboard = Dashboard::fromJson(boost::json::value(*json));
            for (const Panel &panel : renderablePanels(dashboard)) {
                if (!isSingleValue(panel))
                    continue;
                const auto frames = demo.panelFrames(site, dashboard, panel);
                const ReadingState state = resolveReading(theme.colors(), frames, false, panel, theme);
                const std::string where = (entry.uid + QLatin1Char('/') + panel.title).toStdString();
                EXPECT_EQ(state.label, panel.title) << where;
                EXPECT_FALSE(state.noData) << where << " " << state.toString().toStdString();
                EXPECT_FALSE(state.displayText.isEmpty()) << where;
                if (!state.mapped) {
                    EXPECT_TRUE(state.domain) << where;
                    EXPECT_TRUE(state.active) << where;
                }
                if (state.family != SafetyFamily::neutral && !state.mapped) {
                    EXPECT_TRUE(state.limitText) << where;
                }
                const auto reading = mapInstrumentReading(state, isPrimaryPanel(panel),
                                                          ReadingPipeline::of(frames, panel, theme));
                EXPECT_EQ(reading.label, panel.title) << where;
                ++resolved;
            }
        }
    EXPECT_GT(resolved, 0);
}

TEST(DemoDashboardReadings, TankTwoOverItsLimitIsAHighAlarm)
{
    DemoPlant demo;
    const sim::Site &site = demo.plant.sites().front();
    const sim::Signal *tank = site.signal(QStringLiteral("tank2_level"));
    ASSERT_TRUE(tank);
    // The first whole minute, from a fixed start, at which the generated level stands clearly over its limit.
    qint64 at = 1'790'000'000'000;
    for (int i = 0; i < 24 * 60 && demo.plant.value(site, *tank, at) < tank->alarm + 1; ++i)
        at += 60'000;
    ASSERT_GE(demo.plant.value(site, *tank, at), tank->alarm + 1)
        << "tank 2 never crosses its limit in a day";
    demo.at = at;

    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    const Dashboard dashboard =
        Dashboard::fromJson(boost::json::value(*sim::dashboardJson(site, sim::overviewUid(site))));
    int checked = 0;
    for (const Panel &panel : renderablePanels(dashboard)) {
        if (!isSingleValue(panel) || panel.title != tank->label)
            continue;
        const auto state =
            resolveReading(theme.colors(), demo.panelFrames(site, dashboard, panel), false, panel, theme);
        EXPECT_EQ(state.family, SafetyFamily::alarm) << state.toString().toStdString();
        EXPECT_EQ(state.direction, ReadingDirection::high);
        EXPECT_TRUE(state.outer) << "the warning band lies between normal and alarm";
        EXPECT_EQ(state.limitText, QStringLiteral("90.0%"));
        EXPECT_EQ(state.segments.size(), 3u);
        EXPECT_EQ(state.active, 2);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
}

TEST(DemoDashboardReadings, UnitsAreOnesTheClientFormatsAsGrafanaDoes)
{
    DemoPlant demo;
    demo.at = 1'790'000'000'000;
    std::set<QString> units;
    const auto note = [&](const std::optional<QString> &unit) {
        if (unit && !unit->isEmpty())
            units.insert(*unit);
    };
    std::optional<Panel> mainFlow;
    forEachDashboard(demo,
                     [&](const sim::Site &site, const boost::json::object &, const Dashboard &dashboard) {
                         for (const Panel &panel : renderablePanels(dashboard)) {
                             if (panel.fieldConfig) {
                                 note(panel.fieldConfig->defaults.unit);
                                 for (const FieldOverride &o : panel.fieldConfig->overrides)
                                     for (const OverrideProperty &p : o.properties)
                                         if (p.id == QLatin1String("unit") && p.value && p.value->is_string())
                                             note(json::toQString(p.value->get_string()));
                             }
                             for (const DataFrame &frame : demo.panelFrames(site, dashboard, panel))
                                 for (const Field &field : frame.fields)
                                     if (field.config)
                                         note(field.config->unit);
                             if (!mainFlow && panel.type == QLatin1String("bargauge") &&
                                 panel.title == QLatin1String("Main flow rate"))
                                 mainFlow = panel;
                         }
                     });
    ASSERT_FALSE(units.empty());
    // An id neither Grafana nor the client knows is written after the number as it stands.
    for (const QString &unit : units) {
        const FormattedParts parts = getValueFormat(unit)(12.5, {});
        EXPECT_NE(parts.suffix.value_or(QString()), QLatin1Char(' ') + unit) << unit.toStdString();
    }

    // The main flow's bar as Grafana's own library shows 231.6 with that
    // panel's field configuration (tools/grafana-oracle): "232 m³/h".
    ASSERT_TRUE(mainFlow);
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    Field field{QStringLiteral("Main flow"), FieldType::number, {}, mainFlow->fieldConfig->defaults};
    const DisplayValue shown = DisplayProcessor(field, theme)(boost::json::value(231.6));
    EXPECT_EQ(formattedValueToString(shown), QStringLiteral("232 m³/h"));
}

// The client draws every panel over the dashboard's shared range (a panel's
// own "timeFrom" or "timeShift" is not part of its model), and its recorder
// draws pens in its own ramp of colours. A demo that asked for either, or a
// title that named a span of its own, would say what the client never shows.
TEST(DemoDashboardReadings, AskForNothingTheClientLeavesUndrawn)
{
    DemoPlant demo;
    static const QRegularExpression span(
        QStringLiteral(R"(\b(last|past|previous)\s+\d+\s*(s|min|m|h|d|w)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    int panels = 0;
    forEachDashboard(
        demo, [&](const sim::Site &, const boost::json::object &json, const Dashboard &dashboard) {
            std::vector<const boost::json::object *> raw;
            collectPanelJson(json, raw);
            for (const boost::json::object *p : raw) {
                const std::string where =
                    dashboard.uid.toStdString() + "/" + std::string(p->at("title").as_string());
                EXPECT_FALSE(p->contains("timeFrom")) << where;
                EXPECT_FALSE(p->contains("timeShift")) << where;
                EXPECT_FALSE(span.match(json::toQString(p->at("title").as_string())).hasMatch()) << where;
                ++panels;
            }
            for (const Panel &panel : renderablePanels(dashboard)) {
                if (panel.type != QLatin1String("timeseries") || !panel.fieldConfig)
                    continue;
                for (const FieldOverride &o : panel.fieldConfig->overrides)
                    for (const OverrideProperty &p : o.properties)
                        EXPECT_NE(p.id, QLatin1String("color"))
                            << dashboard.uid.toStdString() << "/" << panel.title.toStdString();
            }
        });
    EXPECT_GT(panels, 0);
}

// Over the client's default day, the single-value panels of one dashboard that
// show one instrument by one calculation show the same text, and a panel that
// shows another calculation than the latest reading says which in its title.
TEST(DemoDashboardReadings, PanelsOfOneInstrumentAgreeOrNameTheirCalculation)
{
    DemoPlant demo;
    demo.at = 1'790'000'000'000;
    demo.spanMs = kDayMs;
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    int compared = 0;
    forEachDashboard(
        demo, [&](const sim::Site &site, const boost::json::object &, const Dashboard &dashboard) {
            struct Shown {
                QString title, text;
            };
            std::map<std::pair<QString, ReducerID>, Shown> seen;
            for (const Panel &panel : renderablePanels(dashboard)) {
                if (!isSingleValue(panel))
                    continue;
                const auto frames = demo.panelFrames(site, dashboard, panel);
                const Field *field = valueField(frames);
                if (!field)
                    continue;
                const std::string where = (dashboard.uid + QLatin1Char('/') + panel.title).toStdString();
                const ReducerID reducer = panelReducers(panel).front();
                if (reducer != ReducerID::lastNotNull && reducer != ReducerID::last) {
                    EXPECT_TRUE(panel.title.contains(reducerKey(reducer), Qt::CaseInsensitive)) << where;
                }
                const QString text = resolveReading(theme.colors(), frames, false, panel, theme).displayText;
                const auto [it, first] = seen.try_emplace({field->name, reducer}, Shown{panel.title, text});
                if (!first) {
                    EXPECT_EQ(text, it->second.text) << where << " beside " << it->second.title.toStdString();
                    ++compared;
                }
            }
        });
    EXPECT_GT(compared, 0);
}

} // namespace
