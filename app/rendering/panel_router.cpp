/*
 * Maps a panel's type string to a pair of functions, one that builds the widget and one that feeds
 * new input to a widget already built. buildPanel and updatePanel look the type up in the same
 * table and call through fixed signatures, so each adapter narrows the shared arguments to what
 * its panel class takes. A type without a route gets a framed notice when built and a refusal when
 * updated. Exceptions from the panels are caught in these two functions: building turns them into
 * an error frame, updating into false.
 */
#include "app/rendering/panel_router.h"

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/recorder_panel.h"
#include "app/rendering/panels/bargauge_panel.h"
#include "app/rendering/panels/gauge_panel.h"
#include "app/rendering/panels/piechart_panel.h"
#include "app/rendering/panels/row_panel.h"
#include "app/rendering/panels/stat_panel.h"
#include "app/rendering/panels/state_timeline_panel.h"
#include "app/rendering/panels/table_panel.h"
#include "app/rendering/panels/text_panel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vo {

namespace {

// The notice's text, in the small tabular style and the tertiary colour.
QLabel *unsupportedNotice(const QString &type)
{
    // Type style, colour and padding are given as pointers to members rather than as values, which
    // leaves the lookup to the label.
    auto *notice = new SolvaneTextLabel(QStringLiteral("Unsupported panel type: ") + type,
                                        QStringLiteral("solvane-unsupported-panel"),
                                        &VorantisTypography::micro, &VorantisColors::textTertiary);
    notice->setAlignment(Qt::AlignCenter);
    notice->setPadding(&VorantisSpacing::md);
    return notice;
}

// Takes nothing from the build options, because the notice is about the panel's type and not about
// its readings.
PanelChromeOptions noticeOptions(const Panel &panel)
{
    PanelChromeOptions o;
    o.title = panel.title;
    o.showTitle = true;
    o.dense = false;
    return o;
}

// Needs neither the frames nor the theme, so input that made a renderer throw is not read a second
// time.
QWidget *errorPanel(const Panel &panel, const PanelBuildOptions &options)
{
    PanelChromeOptions o;
    o.title = panel.title;
    o.isStale = options.isStale;
    o.staleTimestamp = options.staleTimestamp;
    o.hasError = true;
    return new PanelChrome(std::move(o), nullptr, options.parent);
}

using Renderer = QWidget *(*)(const std::vector<DataFrame> &, const Panel &, const SolvaneGrafanaTheme &,
                              const TimeRange &, const PanelBuildOptions &);
// Gives a widget the renderer built new input in place; false when it cannot take it.
using Updater = bool (*)(QWidget *, const std::vector<DataFrame> &, const Panel &,
                         const SolvaneGrafanaTheme &, const TimeRange &, const PanelBuildOptions &);

QWidget *unsupported(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
                     const TimeRange &, const PanelBuildOptions &options)
{
    return new UnsupportedPanel(panel, options.parent);
}

QWidget *stateTimeline(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme, const TimeRange &range,
                       const PanelBuildOptions &options)
{
    return new StateTimelinePanel(frames, panel, theme, range, options.isStale, options.staleTimestamp,
                                  options.parent);
}

bool updateStateTimeline(QWidget *built, const std::vector<DataFrame> &frames, const Panel &panel,
                         const SolvaneGrafanaTheme &theme, const TimeRange &range,
                         const PanelBuildOptions &options)
{
    // The cast also fails for the plain error frame that buildPanel returns after an exception, so
    // a panel that failed once is built again rather than updated.
    auto *timeline = dynamic_cast<StateTimelinePanel *>(built);
    return timeline &&
           timeline->updateInput(frames, panel, theme, range, options.isStale, options.staleTimestamp);
}

// The time range is left unnamed because the recorder is not given it; it gets the history feeds
// instead, here and on each update.
QWidget *timeseries(const std::vector<DataFrame> &frames, const Panel &panel,
                    const SolvaneGrafanaTheme &theme, const TimeRange &, const PanelBuildOptions &options)
{
    return new RecorderPanel(frames, panel, theme, options.isStale, options.staleTimestamp,
                             options.recorderFeeds, options.parent);
}

bool updateTimeseries(QWidget *built, const std::vector<DataFrame> &frames, const Panel &panel,
                      const SolvaneGrafanaTheme &theme, const TimeRange &, const PanelBuildOptions &options)
{
    auto *recorder = dynamic_cast<RecorderPanel *>(built);
    return recorder && recorder->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp,
                                             options.recorderFeeds);
}

QWidget *table(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
               const TimeRange &, const PanelBuildOptions &options)
{
    return new TablePanel(frames, panel, theme, options.isStale, options.staleTimestamp, options.parent);
}

// The panel comes before the frames in this constructor, as for the gauge and the bar gauge, while
// the table and the pie chart take the frames first.
QWidget *stat(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
              const TimeRange &, const PanelBuildOptions &options)
{
    return new StatPanel(panel, frames, theme, options.isStale, options.staleTimestamp, options.parent);
}

QWidget *gauge(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
               const TimeRange &, const PanelBuildOptions &options)
{
    return new GaugePanel(panel, frames, theme, options.isStale, options.staleTimestamp, options.parent);
}

QWidget *bargauge(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  const TimeRange &, const PanelBuildOptions &options)
{
    return new BargaugePanel(panel, frames, theme, options.isStale, options.staleTimestamp, options.parent);
}

QWidget *piechart(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  const TimeRange &, const PanelBuildOptions &options)
{
    return new PiechartPanel(frames, panel, theme, options.isStale, options.staleTimestamp, options.parent);
}

// The panels that take frames, a theme and the staleness alone.
template <class P>
bool updateFramed(QWidget *built, const std::vector<DataFrame> &frames, const Panel &panel,
                  const SolvaneGrafanaTheme &theme, const TimeRange &, const PanelBuildOptions &options)
{
    // P has to be the class that the route's renderer creates, or the cast would refuse each
    // update. The argument order is the same for these panels here even where their constructors
    // differ.
    auto *framed = dynamic_cast<P *>(built);
    return framed && framed->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp);
}

QWidget *text(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
              const TimeRange &, const PanelBuildOptions &options)
{
    return new TextPanel(panel, options.parent);
}

// Text and row headers are drawn from the panel alone: the same panel needs nothing new.
bool updateText(QWidget *built, const std::vector<DataFrame> &, const Panel &panel,
                const SolvaneGrafanaTheme &, const TimeRange &, const PanelBuildOptions &)
{
    // True with nothing done means the widget already shows this panel; a changed panel gives
    // false and so leads to a fresh build.
    auto *text = dynamic_cast<TextPanel *>(built);
    return text && text->panel() == panel;
}

// Asked for a row directly, there are no readings to count.
QWidget *row(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
             const TimeRange &, const PanelBuildOptions &options)
{
    return new RowPanel(panel, SectionCounts::zero, options.parent);
}

bool updateRow(QWidget *built, const std::vector<DataFrame> &, const Panel &panel,
               const SolvaneGrafanaTheme &, const TimeRange &, const PanelBuildOptions &)
{
    // A row carrying other counts is not what the renderer above would build, so it is refused
    // even when the panel is equal.
    auto *row = dynamic_cast<RowPanel *>(built);
    return row && row->panel() == panel && row->counts() == SectionCounts::zero;
}

// The types with a native renderer, compared exactly: how each is built, and
// how a widget so built takes new input in place.
struct Route {
    // Matched whole and with case, so "Stat" finds no route.
    const char *type;
    Renderer render;
    Updater update;
};
// The functions of one entry belong together: the updater casts to the class its renderer creates.
// The search takes the first match, so a second entry for the same type would never be reached.
constexpr Route kRoutes[] = {
    {"stat", stat, updateFramed<StatPanel>},
    {"timeseries", timeseries, updateTimeseries},
    {"table", table, updateFramed<TablePanel>},
    {"gauge", gauge, updateFramed<GaugePanel>},
    {"state-timeline", stateTimeline, updateStateTimeline},
    {"bargauge", bargauge, updateFramed<BargaugePanel>},
    {"piechart", piechart, updateFramed<PiechartPanel>},
    {"text", text, updateText},
    {"row", row, updateRow},
};

// The pointer leads into a constant table and stays valid for the whole run; null stands for a
// type without a renderer.
const Route *routeOf(const Panel &panel)
{
    for (const Route &route : kRoutes)
        if (panel.type == QLatin1String(route.type))
            return &route;
    return nullptr;
}

} // namespace

// Both base arguments read `panel` before the move into m_panel, since C++ initialises bases ahead
// of members.
UnsupportedPanel::UnsupportedPanel(Panel panel, QWidget *parent)
    : PanelChrome(noticeOptions(panel), unsupportedNotice(panel.type), parent), m_panel(std::move(panel))
{}

QWidget *buildPanel(const std::vector<DataFrame> &frames, const Panel &panel,
                    const SolvaneGrafanaTheme &theme, const TimeRange &range,
                    const PanelBuildOptions &options)
{
    // When a constructor throws, C++ destroys the base parts already finished, and QWidget's
    // destructor takes a half-built child out of its parent. The error frame then goes under the
    // same options.parent.
    try {
        if (const Route *route = routeOf(panel))
            return route->render(frames, panel, theme, range, options);
        return unsupported(frames, panel, theme, range, options);
    } catch (...) {
        // A renderer that cannot build its panel shows the frame's error state.
        return errorPanel(panel, options);
    }
}

bool updatePanel(QWidget *built, const std::vector<DataFrame> &frames, const Panel &panel,
                 const SolvaneGrafanaTheme &theme, const TimeRange &range, const PanelBuildOptions &options)
{
    try {
        // A widget of another type, or the notice of an unsupported panel, takes no input.
        const Route *route = routeOf(panel);
        // The route follows the new panel, not the widget. If a gauge was built and the panel is
        // now a stat, the stat updater's cast fails and the answer is false.
        return route && route->update(built, frames, panel, theme, range, options);
    } catch (...) {
        // The caller builds it afresh, which shows the error state if it fails again.
        return false;
    }
}

} // namespace vo
