#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"

#include "app/core/config/device_preferences.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/pull_to_refresh.h"
#include "app/design_system/components/screen_title.h"
#include "app/design_system/components/solvane_button.h"
#include "app/design_system/components/solvane_control.h"
#include "app/design_system/components/solvane_menu.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_text_label.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/elevation.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"
#include "app/features/dashboard_viewer/dashboard_summary_strip.h"
#include "app/features/dashboard_viewer/dashboard_variable_bar.h"
#include "app/features/dashboard_viewer/focus_landing.h"
#include "app/features/dashboard_viewer/sections_picker.h"
#include "app/rendering/panels/bargauge_panel.h"
#include "app/routing/app_router_provider.h"

#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kBackGlyph = 0xE048;    // arrow-left
constexpr char16_t kOfflineGlyph = 0xE08D; // cloud-off
constexpr double kBackGlyphSize = 20;
constexpr double kToolbarLeastMargin = 8;

class BackControl final : public SolvaneControl {
public:
    explicit BackControl(QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("dashboard-viewer-back"));
        setAccessibleName(QStringLiteral("Back to dashboards"));
        setToolTip(QStringLiteral("Back to dashboards"));
    }
    QSize sizeHint() const override
    {
        const int side = int(std::ceil(spacing().minTapTarget));
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        if (isHovered())
            paintRoundedBox(p, QRectF(rect()), elevation().radiusControl, c.surfaceVariant);
        const QRectF box((width() - kBackGlyphSize) / 2, (height() - kBackGlyphSize) / 2, kBackGlyphSize,
                         kBackGlyphSize);
        icons::paintIcon(p, box, kBackGlyph, kBackGlyphSize, c.textPrimary);
    }
};

// A centred icon and one line: the body before the dashboard arrives.
class ViewerNotice final : public ThemedWidget {
public:
    ViewerNotice(const QString &objectName, const QString &title, const QString &detail,
                 std::function<void()> onRetry, QWidget *parent)
        : ThemedWidget(parent)
    {
        setObjectName(objectName);
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *titleLabel =
            new SolvaneTextLabel(title, QStringLiteral("dashboard-viewer-notice-title"),
                                 &VorantisTypography::titleSmall, &VorantisColors::textPrimary, this);
        titleLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
        if (!detail.isEmpty()) {
            auto *detailLabel =
                new SolvaneTextLabel(detail, QStringLiteral("dashboard-viewer-notice-detail"),
                                     &VorantisTypography::caption, &VorantisColors::textTertiary, this);
            detailLabel->setAlignment(Qt::AlignHCenter);
            layout->addSpacing(int(spacing().xs));
            layout->addWidget(detailLabel, 0, Qt::AlignHCenter);
        }
        if (onRetry) {
            auto *retry = new SolvaneButton(QStringLiteral("Try again"), this);
            retry->setVariant(SolvaneButtonVariant::secondary);
            retry->setObjectName(QStringLiteral("dashboard-viewer-retry"));
            retry->setOnPressed(std::move(onRetry));
            layout->addSpacing(int(spacing().heroPadding));
            layout->addWidget(retry, 0, Qt::AlignHCenter);
        }
    }
};

class OfflineBanner final : public ThemedWidget {
public:
    explicit OfflineBanner(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("dashboard-viewer-offline"));
        setAccessibleName(QStringLiteral("Offline — showing the last data received."));
    }
    QSize sizeHint() const override { return QSize(200, int(std::ceil(spacing().minTapTarget * 0.8))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        p.fillRect(rect(), c.surfaceVariant);
        const double glyph = 16;
        const double x = spacing().lg;
        icons::paintIcon(p, QRectF(x, (height() - glyph) / 2, glyph, glyph), kOfflineGlyph, glyph,
                         c.textSecondary);
        paintTextLine(p, QRectF(x + glyph + spacing().sm, 0, width() - x - glyph - spacing().sm, height()),
                      typography().caption, accessibleName(), c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    }
};

} // namespace

DashboardBodyState dashboardBodyStateFor(const reactive::AsyncValue<CachedData<Dashboard>> &state)
{
    // A refresh keeps what is shown until the new attempt ends.
    if (state.isLoading()) {
        if (state.hasError())
            return DashboardBodyState::failed;
        return state.hasValue() ? DashboardBodyState::content : DashboardBodyState::skeleton;
    }
    if (state.hasError())
        return DashboardBodyState::failed;
    return state.hasValue() ? DashboardBodyState::content : DashboardBodyState::skeleton;
}

bool isRowCollapsed(const RowCollapseOverrides &overrides, const Panel &row)
{
    return overrides.value(row.id, row.collapsed.value_or(false));
}

RowCollapseOverrides withRowCollapsed(RowCollapseOverrides overrides, const Panel &row, bool collapsed)
{
    if (collapsed == row.collapsed.value_or(false))
        overrides.remove(row.id);
    else
        overrides.insert(row.id, collapsed);
    return overrides;
}

DashboardViewerScreen::DashboardViewerScreen(reactive::Container &container, QString uid,
                                             std::optional<qint64> focusPanel,
                                             std::function<void(const QString &)> go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_uid(std::move(uid)), m_focusPanel(focusPanel),
      m_go(std::move(go))
{
    setObjectName(QStringLiteral("dashboard-viewer-screen"));
    setFocusPolicy(Qt::StrongFocus);
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new ScreenTitle(QStringLiteral("Dashboard"), this);
    m_title->setGutter(true);
    auto *back = new BackControl(m_title);
    back->setOnActivate([this] { m_go(QStringLiteral("/dashboards")); });
    m_title->setLeading(back);
    layout->addWidget(m_title);
    m_offline = new OfflineBanner(this);
    m_offline->hide();
    layout->addWidget(m_offline);
    auto *stackHost = new QWidget(this);
    m_stack = new QStackedLayout(stackHost);
    layout->addWidget(stackHost, 1);
    m_skeleton = new ViewerNotice(QStringLiteral("dashboard-viewer-skeleton"), QStringLiteral("Loading"), {},
                                  {}, stackHost);
    m_stack->addWidget(m_skeleton);

    reactive::listen(
        container, onlineStatusProvider, this,
        [this](const reactive::AsyncValue<bool> &online) {
            m_offline->setVisible(online.valueOrNull() && !*online.valueOrNull());
        },
        true);
    reactive::listen(container, activeSiteProvider, this, [this](const auto &) { onSiteChanged(); });
    onSiteChanged();
    reactive::listen(
        container, appRouterProvider, this,
        [this](const std::shared_ptr<router::Router> &router) { followRouter(router); }, true);
}

void DashboardViewerScreen::followRouter(const std::shared_ptr<router::Router> &router)
{
    if (router == m_router.lock())
        return;
    disconnect(m_routerChanges);
    m_router = router;
    if (router)
        m_routerChanges = connect(router.get(), &router::Router::locationChanged, this,
                                  [this](const QString &location) { onNavigation(location); });
}

// A navigation that switches the site and opens a dashboard in one step (an
// app link, an opened notification) keeps the screen, pinned to the new site.
void DashboardViewerScreen::onNavigation(const QString &location)
{
    if (!location.startsWith(QLatin1String("/dashboards/d/")))
        return;
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    if (!site || !m_pinned || site->slug == *m_pinned)
        return;
    // The collapsed rows and the landing belong to the old site's body.
    m_pinned = site->slug;
    m_leftFor.reset();
    m_dashboard.reset();
    m_overrides.clear();
    m_landing.reset();
    watchDashboard();
}

void DashboardViewerScreen::watchDashboard()
{
    delete m_dashboardWatch;
    m_dashboardWatch =
        reactive::listen(m_container, dashboardProvider(key()), this, [this](const auto &) { rebuild(); }, false);
    rebuild();
}

void DashboardViewerScreen::onSiteChanged()
{
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    const std::optional<QString> slug = site ? std::optional<QString>(site->slug) : std::nullopt;
    if (!m_pinned && slug) {
        m_pinned = slug;
        watchDashboard();
        return;
    }
    if (!m_pinned || !slug || *slug == *m_pinned || m_leftFor == slug)
        return;
    // A dashboard belongs to one site: a new active site sends the screen back
    // to its list, once, and only while the screen is the one on show.
    if (!isVisible())
        return;
    m_leftFor = slug;
    m_stack->setCurrentWidget(m_skeleton);
    QPointer<DashboardViewerScreen> self(this);
    QTimer::singleShot(0, this, [self, slug] {
        // A navigation in the same turn may have pinned the new site meanwhile.
        if (self && self->m_leftFor == slug)
            self->m_go(QStringLiteral("/dashboards"));
    });
}

void DashboardViewerScreen::rebuild()
{
    if (!m_pinned)
        return;
    const auto state = m_container.read(dashboardProvider(key()));
    const CachedData<Dashboard> *value = state.valueOrNull();
    m_title->setTitle(value ? value->value.title : QStringLiteral("Dashboard"));
    m_state = dashboardBodyStateFor(state);
    switch (m_state) {
    case DashboardBodyState::skeleton:
        m_stack->setCurrentWidget(m_skeleton);
        return;
    case DashboardBodyState::failed: {
        if (!m_message) {
            reactive::Container *c = &m_container;
            const DashboardKey k = key();
            m_message = new ViewerNotice(
                QStringLiteral("dashboard-viewer-failed"), QStringLiteral("Couldn’t load this dashboard"),
                QStringLiteral("Check your connection and try again."),
                [c, k] { c->invalidate(dashboardProvider(k)); }, m_stack->parentWidget());
            m_stack->addWidget(m_message);
        }
        m_stack->setCurrentWidget(m_message);
        return;
    }
    case DashboardBodyState::content:
        if (!m_dashboard || *m_dashboard != value->value)
            buildContent(value->value);
        m_stack->setCurrentWidget(m_content);
        return;
    }
}

void DashboardViewerScreen::buildContent(const Dashboard &dashboard)
{
    m_dashboard = std::make_shared<const Dashboard>(dashboard);
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(m_stack->parentWidget());
    m_content->setObjectName(QStringLiteral("dashboard-viewer-content"));
    m_content->setMaximumWidth(int(spacing().dashboardMaxWidth));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const DashboardKey k = key();
    const bool phone = width() < kDashboardProportionalMinWidth;
    m_phone = phone;
    const double margin =
        phone ? kToolbarLeastMargin : dashboardPageMargin(spacing(), width(), kToolbarLeastMargin);
    const auto toolbar = [&](QWidget *main, QWidget *trailing) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(int(margin), 0, int(margin), 0);
        row->setSpacing(int(spacing().sm));
        if (main)
            row->addWidget(main, 1);
        else
            row->addStretch(1);
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    };

    std::vector<Panel> rows;
    for (const Panel &p : dashboard.panels)
        if (p.type == QLatin1String("row"))
            rows.push_back(p);
    const bool pickable = !pickableVariables(&dashboard).empty();
    m_sections = nullptr;
    if (!rows.empty()) {
        m_sections = new SectionsButton(
            0, [this, rows] { openSections(rows); }, m_content);
        m_sections->setObjectName(QStringLiteral("dashboard-viewer-sections"));
    }
    QWidget *variables = pickable ? new DashboardVariableBar(m_container, k, m_content) : nullptr;
    m_strip = new DashboardSummaryStrip(
        m_container, k, phone, [this](qint64 id) { jumpTo(id); }, m_content);
    if (phone) {
        if (pickable || m_sections)
            toolbar(variables, m_sections);
        toolbar(m_strip, nullptr);
    } else if (pickable) {
        toolbar(variables, m_sections);
        toolbar(m_strip, nullptr);
    } else {
        toolbar(m_strip, m_sections);
    }
    m_grid = new DashboardGrid([this](const Panel &panel) { return tileFor(panel); }, m_content);
    column->addWidget(m_grid, 1);
    m_pull = new PullToRefresh(m_grid, [self = QPointer<DashboardViewerScreen>(this)]() -> QCoro::Task<> {
        if (self)
            return self->reload();
        return []() -> QCoro::Task<> { co_return; }();
    });
    m_stack->addWidget(m_content);

    // Bar gauges grow to their banks: their instrument row counts follow their data.
    m_bankRows.clear();
    for (const Panel &panel : renderablePanels(dashboard)) {
        if (panel.type != QLatin1String("bargauge"))
            continue;
        const Panel p = panel;
        reactive::listen(
            m_container,
            panelDataProvider(PanelKey{k.siteId, k.uid, p.id})
                .select([p](const reactive::AsyncValue<PanelFrames> &v) {
                    const PanelFrames *frames = v.valueOrNull();
                    return frames ? std::optional<int>(BargaugePanel::instrumentRowCount(p, frames->value))
                                  : std::nullopt;
                }),
            m_content,
            [this, id = p.id](const std::optional<int> &rows) {
                if (rows)
                    m_bankRows.insert(id, *rows);
                else
                    m_bankRows.remove(id);
                updateGrid();
            },
            true);
    }
    const auto gridChanged = [this](const auto &) { updateGrid(); };
    reactive::listen(m_container, dashboardDensityPrefProvider, m_content, gridChanged);
    reactive::listen(m_container, dashboardFillPrefProvider, m_content, gridChanged);
    updateGrid();
}

void DashboardViewerScreen::updateGrid()
{
    if (!m_grid || !m_dashboard)
        return;
    DashboardGridInputs in;
    in.panels = layoutPanels(m_dashboard, m_overrides);
    in.authoredPanels = layoutPanels(m_dashboard);
    in.density = resolveDashboardDensity(m_container.read(dashboardDensityPrefProvider), width());
    in.fill = m_container.read(dashboardFillPrefProvider);
    in.focusPanel = m_focusPanel;
    in.landing = m_landing;
    in.bankRowCounts = m_bankRows;
    m_grid->setInputs(std::move(in));
    if (m_sections) {
        int hidden = 0;
        for (const Panel &p : m_dashboard->panels)
            hidden += p.type == QLatin1String("row") && isRowCollapsed(m_overrides, p);
        m_sections->setHiddenCount(hidden);
    }
}

QWidget *DashboardViewerScreen::tileFor(const Panel &panel)
{
    auto *tile = new DashboardPanelTile(m_container, key(), panel);
    if ((m_focusPanel && panel.id == *m_focusPanel && !m_landing) ||
        (m_landing && m_landing->panelId == panel.id))
        return new FocusLandingRing(tile);
    return tile;
}

void DashboardViewerScreen::jumpTo(qint64 panelId)
{
    if (!m_dashboard)
        return;
    std::optional<qint64> section;
    for (const SummaryPanel &sp : summaryPanels(*m_dashboard))
        if (sp.panel.id == panelId) {
            section = sp.sectionId;
            break;
        }
    if (section)
        for (const Panel &row : m_dashboard->panels)
            if (row.id == *section && row.type == QLatin1String("row") && isRowCollapsed(m_overrides, row))
                m_overrides = withRowCollapsed(m_overrides, row, false);
    m_landing = DashboardLanding{panelId, m_landing ? m_landing->number + 1 : 1};
    // A fresh ring for every jump, a second one to the same panel too.
    if (m_grid) {
        if (QWidget *old = m_grid->tileOf(panelId))
            old->deleteLater();
    }
    updateGrid();
}

void DashboardViewerScreen::setRowCollapsed(qint64 rowId, bool collapsed)
{
    if (!m_dashboard)
        return;
    for (const Panel &row : m_dashboard->panels)
        if (row.id == rowId && row.type == QLatin1String("row"))
            m_overrides = withRowCollapsed(m_overrides, row, collapsed);
    updateGrid();
}

void DashboardViewerScreen::openSections(std::vector<Panel> rows)
{
    reactive::Container *c = &m_container;
    const DashboardKey k = key();
    QPointer<DashboardViewerScreen> self(this);
    SectionCountsFor countsFor = [c, k](const Panel &row) {
        return c->read(sectionCountsProvider(k)).of(row.id);
    };
    IsRowCollapsed collapsed = [self](const Panel &row) {
        return self && isRowCollapsed(self->m_overrides, row);
    };
    SetRowCollapsed set = [self](const Panel &row, bool value) {
        if (self)
            self->setRowCollapsed(row.id, value);
    };
    async::spawn(
        showSectionsPicker(this, std::move(countsFor), std::move(collapsed), std::move(set), std::move(rows)),
        QStringLiteral("sections-picker"));
}

PullToRefresh *DashboardViewerScreen::pullToRefresh() const
{
    return m_pull;
}

void DashboardViewerScreen::refresh()
{
    if (!m_pinned || !m_dashboard || !m_pull)
        return;
    m_pull->trigger();
}

QCoro::Task<> DashboardViewerScreen::reload()
{
    if (!m_pinned || !m_dashboard)
        co_return;
    auto &range = m_container.notifier(timeRangeProvider);
    if (range.relativeLength())
        range.setRelative(std::chrono::milliseconds(m_container.read(timeRangeProvider).durationMs()));
    const DashboardKey k = key();
    m_container.invalidate(solvaneQueryDataProvider(ConsolidatedKey{k.siteId, k.uid, true}));
    m_container.invalidate(solvaneQueryDataProvider(ConsolidatedKey{k.siteId, k.uid, false}));
    // Only panels a tile has shown reload; the others load when they appear.
    std::vector<async::SharedTask<PanelFrames>> reloads;
    for (const Panel &panel : renderablePanels(*m_dashboard)) {
        const auto member = panelDataProvider(PanelKey{k.siteId, k.uid, panel.id});
        if (!member.findIn(m_container))
            continue;
        m_container.invalidate(member);
        reloads.push_back(m_container.read(member.future()));
    }
    // A panel that fails shows it in its tile; the refresh still ends.
    for (const async::SharedTask<PanelFrames> &task : reloads) {
        try {
            co_await task;
        } catch (...) {
        }
    }
}

void DashboardViewerScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 ||
        (event->key() == Qt::Key_R && event->modifiers() == Qt::ControlModifier)) {
        refresh();
        event->accept();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void DashboardViewerScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const bool phone = width() < kDashboardProportionalMinWidth;
    if (m_dashboard && m_content && phone != m_phone) {
        // The toolbars are arranged for the window's class.
        const Dashboard dashboard = *m_dashboard;
        buildContent(dashboard);
        m_stack->setCurrentWidget(m_content);
        return;
    }
    updateGrid();
}

} // namespace vo

#include "moc_dashboard_viewer_screen.cpp"
