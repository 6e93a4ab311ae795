#include "app/rendering/panel_router.h"

#include "app/design_system/components/solvane_text_label.h"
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
    auto *notice = new SolvaneTextLabel(QStringLiteral("Unsupported panel type: ") + type,
                                        QStringLiteral("solvane-unsupported-panel"),
                                        &VorantisTypography::micro, &VorantisColors::textTertiary);
    notice->setAlignment(Qt::AlignCenter);
    notice->setPadding(&VorantisSpacing::md);
    return notice;
}

PanelChromeOptions noticeOptions(const Panel &panel)
{
    PanelChromeOptions o;
    o.title = panel.title;
    o.showTitle = true;
    o.dense = false;
    return o;
}

QWidget *errorPanel(const Panel &panel, const PanelBuildOptions &options)
{
    PanelChromeOptions o;
    o.title = panel.title;
    o.isStale = options.isStale;
    o.staleTimestamp = options.staleTimestamp;
    o.hasError = true;
    return new PanelChrome(std::move(o));
}

using Renderer = QWidget *(*)(const std::vector<DataFrame> &, const Panel &, const SolvaneGrafanaTheme &,
                              const TimeRange &, const PanelBuildOptions &);

QWidget *unsupported(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
                     const TimeRange &, const PanelBuildOptions &)
{
    return new UnsupportedPanel(panel);
}

QWidget *stateTimeline(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme, const TimeRange &range,
                       const PanelBuildOptions &options)
{
    return new StateTimelinePanel(frames, panel, theme, range, options.isStale, options.staleTimestamp);
}

QWidget *timeseries(const std::vector<DataFrame> &frames, const Panel &panel,
                    const SolvaneGrafanaTheme &theme, const TimeRange &, const PanelBuildOptions &options)
{
    return new RecorderPanel(frames, panel, theme, options.isStale, options.staleTimestamp,
                             options.recorderFeeds);
}

QWidget *table(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
               const TimeRange &, const PanelBuildOptions &options)
{
    return new TablePanel(frames, panel, theme, options.isStale, options.staleTimestamp);
}

QWidget *stat(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
              const TimeRange &, const PanelBuildOptions &options)
{
    return new StatPanel(panel, frames, theme, options.isStale, options.staleTimestamp);
}

QWidget *gauge(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
               const TimeRange &, const PanelBuildOptions &options)
{
    return new GaugePanel(panel, frames, theme, options.isStale, options.staleTimestamp);
}

QWidget *bargauge(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  const TimeRange &, const PanelBuildOptions &options)
{
    return new BargaugePanel(panel, frames, theme, options.isStale, options.staleTimestamp);
}

QWidget *piechart(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  const TimeRange &, const PanelBuildOptions &options)
{
    return new PiechartPanel(frames, panel, theme, options.isStale, options.staleTimestamp);
}

QWidget *text(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
              const TimeRange &, const PanelBuildOptions &)
{
    return new TextPanel(panel);
}

// Asked for a row directly, there are no readings to count.
QWidget *row(const std::vector<DataFrame> &, const Panel &panel, const SolvaneGrafanaTheme &,
             const TimeRange &, const PanelBuildOptions &)
{
    return new RowPanel(panel, SectionCounts::zero);
}

// The types with a native renderer, compared exactly. A row shows the notice
// until its renderer lands and takes its place.
struct Route {
    const char *type;
    Renderer render;
};
constexpr Route kRoutes[] = {
    {"stat", stat},
    {"timeseries", timeseries},
    {"table", table},
    {"gauge", gauge},
    {"state-timeline", stateTimeline},
    {"bargauge", bargauge},
    {"piechart", piechart},
    {"text", text},
    {"row", row},
};

} // namespace

UnsupportedPanel::UnsupportedPanel(Panel panel, QWidget *parent)
    : PanelChrome(noticeOptions(panel), unsupportedNotice(panel.type), parent), m_panel(std::move(panel))
{}

QWidget *buildPanel(const std::vector<DataFrame> &frames, const Panel &panel,
                    const SolvaneGrafanaTheme &theme, const TimeRange &range,
                    const PanelBuildOptions &options)
{
    try {
        for (const Route &route : kRoutes)
            if (panel.type == QLatin1String(route.type))
                return route.render(frames, panel, theme, range, options);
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
        if (auto *single = dynamic_cast<SingleValuePanel *>(built);
            single && single->panel().type == panel.type)
            return single->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp);
        if (auto *recorder = dynamic_cast<RecorderPanel *>(built))
            return recorder->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp,
                                         options.recorderFeeds);
        if (auto *timeline = dynamic_cast<StateTimelinePanel *>(built))
            return timeline->updateInput(frames, panel, theme, range, options.isStale,
                                         options.staleTimestamp);
        if (auto *table = dynamic_cast<TablePanel *>(built))
            return table->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp);
        if (auto *pie = dynamic_cast<PiechartPanel *>(built))
            return pie->updateInput(frames, panel, theme, options.isStale, options.staleTimestamp);
        // Text and row headers are drawn from the panel alone: the same panel needs nothing new.
        if (auto *text = dynamic_cast<TextPanel *>(built))
            return text->panel() == panel;
        if (auto *row = dynamic_cast<RowPanel *>(built))
            return row->panel() == panel && row->counts() == SectionCounts::zero;
        return false;
    } catch (...) {
        // The caller builds it afresh, which shows the error state if it fails again.
        return false;
    }
}

} // namespace vo
