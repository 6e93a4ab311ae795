#include "app/features/dashboard_viewer/dashboard_panel_tile.h"

#include "app/core/config/config_providers.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/pan_chunks.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/query_exceptions.h"
#include "app/data/grafana/query_pins.h"
#include "app/data/grafana/template_variables.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"
#include "app/features/dashboard_viewer/grafana_theme_provider.h"
#include "app/features/dashboard_viewer/panel_tile_view.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/panel_viewport.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/grafana_compat/template_interpolation.h"
#include "app/rendering/instruments/pan_chunk.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/row_panel.h"

#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QVBoxLayout>

#include <chrono>

namespace vo {

namespace {

constexpr std::chrono::seconds kLongLoad{30};

// The timeout of a failed query, also when it arrives wrapped by a failed dependency.
std::optional<QString> timeoutMessageOf(std::exception_ptr error)
{
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const QueryTimeoutException &e) {
            return e.message;
        } catch (const std::nested_exception &nested) {
            error = nested.nested_ptr();
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The loading frame; after 30 s it says the range is long. The frame itself,
// with no holder around it: fifty of these are built when a dashboard opens
// and torn down as the panels arrive.
class LoadingTile final : public PanelChrome {
public:
    LoadingTile(const QString &title, async::TimerSource *timers, QWidget *parent)
        : PanelChrome(optionsFor(title, false), nullptr, parent)
    {
        setObjectName(QStringLiteral("panel-tile-loading"));
        if (timers) {
            QPointer<LoadingTile> self(this);
            m_timer = timers->singleShot(kLongLoad, [self, title] {
                if (!self)
                    return;
                self->setOptions(optionsFor(title, true));
                self->setObjectName(QStringLiteral("panel-tile-loading-long"));
            });
        }
    }
    ~LoadingTile() override
    {
        if (m_timer)
            m_timer->cancel();
    }

private:
    static PanelChromeOptions optionsFor(const QString &title, bool long_)
    {
        PanelChromeOptions o;
        o.title = title;
        o.isLoading = true;
        if (long_)
            o.loadingLabel = QStringLiteral("Still loading — this is a long range…");
        return o;
    }

    std::shared_ptr<async::TimerHandle> m_timer;
};

// The recorder's loaders. Each reads the site's data source, the variable
// values and the range when it runs (inside the task, so a failure reaches the
// awaiting recorder), so a call after the user changed a variable uses the new
// value. The container outlives every screen; the loaders hold no tile.
struct FeedSource {
    reactive::Container *container;
    DashboardKey key;
    std::shared_ptr<const Dashboard> dashboard; // as of the tile's build
    Panel panel;
};

QCoro::Task<std::vector<DataFrame>> fetchChunkFrames(FeedSource src, qint64 fromMs, qint64 toMs,
                                                     qint64 bucketMs)
{
    std::shared_ptr<DataSourceProvider> query = src.container->read(siteDataSourceProvider(src.key.siteId));
    VariableValues values = src.container->read(variableStateProvider(src.key));
    DataSourceRef datasource = solvaneDatasource(src.key.siteId);
    Dashboard dashboard = *src.dashboard;
    std::optional<SolvanePanChunk> chunk =
        co_await fetchSolvanePanChunk(std::move(dashboard), std::move(datasource), std::move(src.panel),
                                      std::move(query), std::move(values), fromMs, toMs, bucketMs);
    // A missing chunk is no data there, not a failure.
    co_return chunk ? std::move(chunk->frames) : std::vector<DataFrame>{};
}

QCoro::Task<qint64> fetchFloorMs(FeedSource src)
{
    std::shared_ptr<DataSourceProvider> query = src.container->read(siteDataSourceProvider(src.key.siteId));
    VariableValues values = src.container->read(variableStateProvider(src.key));
    QDateTime end = src.container->read(timeRangeProvider).to;
    DataSourceRef datasource = solvaneDatasource(src.key.siteId);
    Dashboard dashboard = *src.dashboard;
    const qint64 floor =
        co_await fetchSolvaneFloorMs(std::move(dashboard), std::move(datasource), std::move(src.panel),
                                     std::move(query), std::move(values), std::move(end));
    co_return floor;
}

QCoro::Task<std::vector<RecorderHistoryFrames>> fetchHistoryFrames(FeedSource src)
{
    std::shared_ptr<DataSourceProvider> query = src.container->read(siteDataSourceProvider(src.key.siteId));
    VariableValues values = src.container->read(variableStateProvider(src.key));
    TimeRange current = src.container->read(timeRangeProvider);
    DataSourceRef datasource = solvaneDatasource(src.key.siteId);
    Dashboard dashboard = *src.dashboard;
    std::vector<SolvaneHistoryTrack> tracks =
        co_await fetchSolvaneHistory(std::move(dashboard), std::move(datasource), std::move(src.panel),
                                     std::move(query), std::move(values), std::move(current));
    std::vector<RecorderHistoryFrames> out;
    out.reserve(tracks.size());
    for (SolvaneHistoryTrack &t : tracks)
        out.push_back({t.label, t.shift, std::move(t.frames)});
    co_return out;
}

} // namespace

std::shared_ptr<const RecorderFeeds> recorderFeedsFor(reactive::Container &container, const DashboardKey &key,
                                                      const Panel &panel)
{
    if (panel.type != QLatin1String("timeseries") || !panel.solvane)
        return nullptr;
    const auto &state = container.read(dashboardProvider(key));
    const CachedData<Dashboard> *cached = state.valueOrNull();
    if (!cached || !cached->value.solvane || cached->value.solvane->queries.empty())
        return nullptr;
    const FeedSource src{&container, key, std::make_shared<const Dashboard>(cached->value), panel};
    auto feeds = std::make_shared<RecorderFeeds>();
    feeds->historyLoader = [src] { return fetchHistoryFrames(src); };
    const SolvaneQuery *bound = findSolvaneQuery(*src.dashboard, panel.solvane->query);
    if (bound && isPannableSolvaneQuery(*bound)) {
        RecorderPanFeed feed;
        // Whole milliseconds of the shared range's end.
        feed.latestMs = container.read(timeRangeProvider).to.toMSecsSinceEpoch();
        feed.loadFloor = [src] { return fetchFloorMs(src); };
        feed.fetchChunk = [src](qint64, qint64 startMs, qint64 endMs, qint64 bucketMs) {
            return fetchChunkFrames(src, startMs, endMs, bucketMs);
        };
        feeds->panFeed = std::move(feed);
    }
    return feeds;
}

PanelDataView panelDataViewOf(const reactive::AsyncValue<TilePanelFrames> &state)
{
    PanelDataView v;
    v.hasError = state.hasError();
    v.showLoading = state.isLoading() && !state.isRefreshing();
    v.timeoutMessage = timeoutMessageOf(state.error());
    if (const TilePanelFrames *frames = state.valueOrNull())
        v.value = *frames;
    v.stale = framesAreStale(state);
    return v;
}

PanelTileBody panelTileBodyFor(const QString &type, const PanelDataView &view, bool pendingRetry)
{
    if (type == QLatin1String("row"))
        return PanelTileBody::row;
    if (type == QLatin1String("text"))
        return PanelTileBody::text;
    if (view.showLoading && !pendingRetry)
        return PanelTileBody::loading;
    // What was read keeps showing (stale, with its time) after a failed read;
    // the error frame is for a panel that has nothing to show.
    if (view.value)
        return PanelTileBody::panel;
    if (view.hasError)
        return PanelTileBody::error;
    return PanelTileBody::loading;
    return PanelTileBody::panel;
}

Panel interpolatedPanel(reactive::Container &container, const DashboardKey &key, const Panel &panel)
{
    // Read in place: every tile does this on each build, and the dashboard is big.
    const auto templatingOf = [&]() -> const std::vector<TemplateVariable> * {
        const auto &state = container.read(dashboardProvider(key));
        const CachedData<Dashboard> *dashboard = state.valueOrNull();
        return dashboard ? &dashboard->value.templating : nullptr;
    };
    if (const auto *t = templatingOf(); !t || t->empty())
        return panel;
    const QHash<QString, QString> values = toHash(container.read(variableStateProvider(key)));
    // Again after reading the variables, which may have built other elements.
    const std::vector<TemplateVariable> *templating = templatingOf();
    if (!templating)
        return panel;
    const std::vector<TemplateVariable> &variables = *templating;
    Panel out = panel;
    out.title = interpolateVariables(panel.title, values, variables);
    if (panel.description)
        out.description = interpolateVariables(*panel.description, values, variables);
    return out;
}

namespace {

// The dashboard's template variables, shared by all its tiles; none while no
// dashboard is at hand. Its other changes (panels, versions) reach no tile.
const reactive::Family<std::optional<std::vector<TemplateVariable>>, DashboardKey>
    dashboardTemplatingProvider(
        "dashboardTemplatingProvider",
        [](reactive::Ref &ref, DashboardKey key) -> std::optional<std::vector<TemplateVariable>> {
            const CachedData<Dashboard> *d = ref.watch(dashboardProvider(key)).valueOrNull();
            return d ? std::optional<std::vector<TemplateVariable>>(d->value.templating) : std::nullopt;
        });

} // namespace

Panel interpolatedPanel(reactive::Ref &ref, const DashboardKey &key, const Panel &panel)
{
    if (const auto &t = ref.watch(dashboardTemplatingProvider(key)); !t || t->empty())
        return panel;
    const QHash<QString, QString> values = toHash(ref.watch(variableStateProvider(key)));
    // Again after watching the variables, which may have built other elements.
    const auto &templating = ref.watch(dashboardTemplatingProvider(key));
    if (!templating)
        return panel;
    Panel out = panel;
    out.title = interpolateVariables(panel.title, values, *templating);
    if (panel.description)
        out.description = interpolateVariables(*panel.description, values, *templating);
    return out;
}

DashboardPanelTile::DashboardPanelTile(reactive::Container &container, DashboardKey key, Panel panel,
                                       QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_key(std::move(key)), m_panel(std::move(panel))
{
    setObjectName(QStringLiteral("panel-tile-%1").arg(m_panel.id));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("panel-tile-holder"));
    auto *held = new QVBoxLayout(m_holder);
    held->setContentsMargins(0, 0, 0, 0);
    // A long press reports the panel (rows and texts have nothing to report),
    // and the registry knows the tile while it exists, for the report's panels.
    QWidget *wrapped = m_holder;
    if (m_panel.type != QLatin1String("row") && m_panel.type != QLatin1String("text"))
        wrapped = new ReportLongPress(container, m_panel.id, m_holder);
    layout->addWidget(new PanelViewportObserver(container.read(panelViewportRegistryProvider), m_key.uid,
                                                m_panel.id, wrapped, this));
    reactive::listen(container, panelTileViewProvider(PanelTileKey{m_key, m_panel}), this,
                     [this](const PanelTileView &view) { apply(view); });
}

DashboardPanelTile::~DashboardPanelTile() = default;

void DashboardPanelTile::apply(const PanelTileView &view)
{
    if (m_shown && *m_shown == view)
        return;
    ++m_rebuilds;
    m_shown = std::make_unique<const PanelTileView>(view);
    const PanelTileBody was = m_body;
    m_body = view.body;
    switch (view.body) {
    case PanelTileBody::row:
        show(new RowPanel(*view.panel, view.counts, m_holder));
        return;
    case PanelTileBody::text: {
        if (was == PanelTileBody::text && m_content &&
            updatePanel(m_content, {}, *view.panel, *view.theme, *view.range))
            return;
        PanelBuildOptions options;
        options.parent = m_holder;
        show(buildPanel({}, *view.panel, *view.theme, *view.range, options));
        return;
    }
    case PanelTileBody::loading:
        show(new LoadingTile(view.title, m_container.read(appTimersProvider), m_holder));
        return;
    case PanelTileBody::error: {
        PanelChromeOptions o;
        o.title = view.title;
        o.hasError = true;
        o.errorMessage = view.timeoutMessage;
        reactive::Container *c = &m_container;
        const DashboardKey dk = m_key;
        const qint64 id = m_panel.id;
        o.onRetry = [c, dk, id] { retryPanelData(*c, dk.siteId, dk.uid, id); };
        if (view.reportable) {
            QPointer<DashboardPanelTile> self(this);
            o.onReport = [self, c, id] {
                if (self)
                    async::spawn(showFieldReport(self, *c, id), QStringLiteral("field report"));
            };
        }
        auto *chrome = new PanelChrome(std::move(o), nullptr, m_holder);
        chrome->setObjectName(QStringLiteral("panel-tile-error"));
        show(chrome);
        return;
    }
    case PanelTileBody::panel: {
        const TilePanelFrames &value = *view.value;
        PanelBuildOptions options;
        options.isStale = view.stale;
        if (view.stale)
            options.staleTimestamp = value.fetchedAt;
        options.recorderFeeds = recorderFeedsFor(m_container, m_key, *view.panel);
        options.parent = m_holder;
        // A panel already shown takes new data in place, keeping its glides and scroll positions.
        if (was == PanelTileBody::panel && m_content &&
            updatePanel(m_content, value.value, *view.panel, *view.theme, *view.range, options))
            return;
        show(buildPanel(value.value, *view.panel, *view.theme, *view.range, options));
        return;
    }
    }
}

void DashboardPanelTile::show(QWidget *content)
{
    // The old content leaves the layout at once (it is destroyed later), and
    // the new one is shown at the size it will have: it is laid out once, not
    // first at a default size and then beside the content it replaces.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content->parentWidget() != m_holder)
        content->setParent(m_holder);
    content->setGeometry(m_holder->rect());
    m_holder->layout()->addWidget(content);
    content->show();
}

} // namespace vo

#include "moc_dashboard_panel_tile.cpp"
