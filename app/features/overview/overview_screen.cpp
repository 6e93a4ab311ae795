/*
 * Chooses what the home screen shows and swaps widgets when that choice changes. Small free
 * functions turn provider states into a kind of body, and CommandCenterScreen listens to those
 * providers and answers a change with refresh(). A refresh first settles the frame (title or wall
 * board), then judges the site's list of dashboards, and goes on to the dashboard itself only once
 * a target is known. The frame must come first, because the body is placed into whichever frame
 * stands. Each body is remembered by a kind string, and a refresh that arrives at the same kind
 * keeps the standing widget.
 */
#include "app/features/overview/overview_screen.h"

#include "app/core/config/wall_mount.h"
#include "app/core/error/read_failure.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/features/commands/command_result_landing.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/overview/board_burn_in_drift.h"
#include "app/features/overview/board_top_strip.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/overview/wall_mount_board.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/reactive/reactive.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>

namespace vo::overview {

namespace {

// Layout of the composition, in logical pixels.
constexpr int kTopStripAbove = 8;
constexpr int kTopStripBelow = 6;
constexpr double kStaleOpacity = 0.85;

const QString kNoDashboards = QStringLiteral("No dashboards for this site");
// The connection is named only when no answer came.
QString loadFailedText(const std::exception_ptr &failure)
{
    // The callers put this text into the body's kind, so a failure with other advice replaces the
    // message while a repeated one leaves it alone.
    return QStringLiteral("Couldn't load the overview. ") + readFailureAdvice(failure);
}

} // namespace

// ---- body decisions ---------------------------------------------------------

OverviewBody overviewBodyFor(const std::optional<SiteDashboards> &dashboards,
                             const std::optional<OverviewTarget> &target, bool listFailing)
{
    // A list that is held and names no overview settles the matter first, whatever the target is
    // and even while a new read of the list fails.
    if (dashboards && !dashboards->overviewUid)
        return OverviewBody::noOverview;
    if (!target)
        // A list held from before still shows; without one, the failure is told.
        return listFailing && !dashboards ? OverviewBody::listFailed : OverviewBody::skeleton;
    // Returned only when target is set; refresh() relies on that when it dereferences it.
    return OverviewBody::body;
}

bool wallMountShown(bool wallMountActive, SolvaneFormFactor windowFormFactor)
{
    return wallMountActive && windowFormFactor != SolvaneFormFactor::compact;
}

DashboardBody dashboardBodyFor(DashboardLoad live, bool hasCachedCopy, bool wallMount)
{
    // A live answer, good or bad, outranks the cached copy: a failed load shows the failure even
    // when a copy exists. The copy counts only while the load is still running.
    switch (live) {
    case DashboardLoad::value:
        return wallMount ? DashboardBody::board : DashboardBody::composition;
    case DashboardLoad::failed:
        return DashboardBody::failed;
    case DashboardLoad::loading:
        break;
    }
    // The wall board does not start from a cached copy; it shows the skeleton until the live
    // dashboard is there.
    return hasCachedCopy && !wallMount ? DashboardBody::cachedComposition : DashboardBody::skeleton;
}

double compositionOpacityFor(bool hasSnapshot, bool snapshotStale, bool animationsEnabled)
{
    // All three must hold for the dimming. A stale snapshot gives 0.85 with animations on and 1.0
    // with them off.
    return hasSnapshot && snapshotStale && animationsEnabled ? kStaleOpacity : 1.0;
}

// ---- screen -----------------------------------------------------------------

CommandCenterScreen::CommandCenterScreen(reactive::Container &container, std::optional<QString> commandRun, Go go,
                                         QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_commandRun(std::move(commandRun)), m_go(std::move(go))
{
    setObjectName(QStringLiteral("command-center-screen"));
    // Without a callback of its own the screen navigates through the app's router. The lambda
    // keeps a reference to the container, which has to outlive the screen, as m_container requires
    // too.
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Generic because the providers carry different value types. The value passed in is ignored,
    // since refresh() reads the whole state again.
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, currentSiteDashboardsProvider, this, changed, false);
    reactive::listen(m_container, overviewTargetProvider, this, changed, false);
    reactive::listen(m_container, dashboardListFailingProvider, this, changed, false);
    reactive::listen(m_container, wallMountActiveProvider, this, changed, false);
    reactive::listen(m_container, onlineStatusProvider, this, changed, false);
    // Builds the first frame and body without waiting for a provider to change.
    refresh();
}

CommandCenterScreen::~CommandCenterScreen()
{
    // Between two frames the landing has no parent to take it along.
    if (m_landing && !m_landing->parentWidget())
        delete m_landing.data();
}

void CommandCenterScreen::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    // Acts only when the width crosses the compact limit so that the frame must change; other
    // resizes are left to the layouts.
    if (wallMountShown(wallMountActiveNow(), formFactorOf(this)) != m_wallMount)
        refresh();
}

// Takes down the old frame and builds the other one. It leaves m_body null and m_bodyKind empty,
// so the rest of refresh() sees no matching kind and makes a new body.
void CommandCenterScreen::showFrame(bool wallMount)
{
    // m_wallMount starts as false, the same as a normal frame, so m_frameBuilt is needed to let
    // the first call through.
    if (m_frameBuilt && wallMount == m_wallMount)
        return;
    m_frameBuilt = true;
    m_wallMount = wallMount;
    // The body is re-placed below; the old frame goes. The landing stays,
    // so that a run it opened does not open again in the new frame.
    if (m_landing) {
        // Has to leave the old frame before that is deleted, or it would be destroyed along with
        // its parent.
        m_landing->setParent(nullptr);
        m_landing->setChild(nullptr);
        m_body = nullptr;
        m_bodyKind.clear();
    } else if (m_body) {
        m_body->setParent(nullptr);
    }
    if (m_drift) {
        // deleteLater() waits for the event loop, so the widget is hidden now to keep it from
        // showing beside its successor.
        m_drift->hide();
        m_drift->deleteLater();
        m_drift = nullptr;
    }
    // In the board frame this band lies inside the drift and would go with it in any case; Qt
    // drops the pending deletion if the drift is destroyed first.
    if (m_top) {
        m_top->hide();
        m_top->deleteLater();
        m_top = nullptr;
    }
    if (m_body) {
        m_body->deleteLater();
        m_body = nullptr;
        m_bodyKind.clear();
    }
    if (wallMount) {
        auto *column = new QWidget;
        // place() casts the layout of the drift's content to QVBoxLayout, so the type here must
        // stay the same.
        auto *inner = new QVBoxLayout(column);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto *band = new QWidget(column);
        auto *bandLayout = new QVBoxLayout(band);
        const int side = WallMountBoard::kSideInset;
        bandLayout->setContentsMargins(side, kTopStripAbove, side, kTopStripBelow);
        auto *strip = new BoardTopStrip(m_container, band);
        strip->setObjectName(QStringLiteral("board-top-strip"));
        bandLayout->addWidget(strip);
        inner->addWidget(band);
        m_top = band;
        auto *drift = new BoardBurnInDrift(column, this);
        drift->setObjectName(QStringLiteral("board-burn-in-drift"));
        m_drift = drift;
        m_column->addWidget(drift, 1);
    } else {
        auto *title = new ScreenTitle(QStringLiteral("Overview"), this);
        title->setObjectName(QStringLiteral("overview-title"));
        title->setGutter(true);
        auto *report = new ReportAction(m_container);
        title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
        m_top = title;
        // Index 0 keeps the title above an old drift that is still in the column waiting for its
        // deletion.
        m_column->insertWidget(0, title);
    }
}

void CommandCenterScreen::place(QWidget *widget)
{
    if (m_wallMount && m_drift) {
        auto *drift = static_cast<BoardBurnInDrift *>(m_drift.data());
        // The cast holds because showFrame() stores nothing but a BoardBurnInDrift in m_drift.
        static_cast<QVBoxLayout *>(drift->content()->layout())->addWidget(widget, 1);
    } else {
        m_column->addWidget(widget, 1);
    }
    // Needed for a landing kept over a change of frame, as setParent() hides the widget it moves.
    widget->show();
}

// Always replaces the body, so callers compare m_bodyKind first. With a site the body goes into
// that site's landing, which is reused; without one the landing is taken down too and the body
// stands directly in the frame.
void CommandCenterScreen::setBody(QWidget *body, const QString &kind,
                                  const std::optional<QString> &landingSite)
{
    m_bodyKind = kind;
    if (landingSite) {
        // A site's dashboard body: inside the landing of that site's runs.
        if (m_landing && m_landing->site() != *landingSite) {
            m_landing->hide();
            m_landing->deleteLater();
            m_landing = nullptr;
            // The old body stood inside the landing just dropped, so it must not be deleted a
            // second time below.
            m_body = nullptr;
        }
        if (!m_landing) {
            // A body without a landing, such as the plain skeleton shown before the target was
            // known.
            if (m_body) {
                m_body->hide();
                m_body->deleteLater();
            }
            m_landing = new CommandResultLanding(m_container, *landingSite, m_commandRun);
            place(m_landing);
        } else if (!m_landing->parentWidget()) {
            place(m_landing); // kept over a change of frame
        }
        // The previous body inside a reused landing is not deleted here; replacing it is left to
        // the landing.
        m_landing->setChild(body);
        m_body = body;
        return;
    }
    if (m_landing) {
        m_landing->hide();
        m_landing->deleteLater();
        m_landing = nullptr;
    } else if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    place(body);
}

void CommandCenterScreen::setCommandRun(std::optional<QString> commandRun)
{
    // Kept even when there is no landing yet, since setBody() passes it to the next one it
    // creates.
    m_commandRun = std::move(commandRun);
    if (m_landing)
        m_landing->setRunId(m_commandRun);
}

void CommandCenterScreen::watchDashboard(const OverviewTarget &target)
{
    // The line break keeps the two parts apart: slug "a" with uid "bc" and slug "ab" with uid "c"
    // would otherwise both give "abc".
    const QString key = target.slug + u'\n' + target.uid;
    // Called on every refresh that reaches a dashboard, so an unchanged target must not subscribe
    // again.
    if (m_watchedKey == key)
        return;
    m_watchedKey = key;
    if (m_dashboardWatch) {
        // This may run inside one of the old watches' callbacks: end them now,
        // free them after the turn.
        for (auto *sub : m_dashboardWatch->findChildren<reactive::WidgetSubscription *>())
            sub->close();
        m_dashboardWatch->deleteLater();
    }
    m_dashboardWatch = new QObject(this);
    const DashboardKey dk{target.slug, target.uid};
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, dashboardProvider(dk), m_dashboardWatch.data(), changed, false);
    reactive::listen(m_container, cachedDashboardProvider(dk), m_dashboardWatch.data(), changed, false);
    reactive::listen(m_container, _resolvedOverviewModelProvider(dk), m_dashboardWatch.data(), changed, false);
}

bool CommandCenterScreen::wallMountActiveNow() const
{
    // Also called from resizeEvent(), where an exception would escape into Qt's event handling, so
    // a failed read becomes an answer.
    try {
        return m_container.read(wallMountActiveProvider);
    } catch (...) {
        return false; // no preferences to read (a client without a session store): the normal overview
    }
}

void CommandCenterScreen::refresh()
{
    showFrame(wallMountShown(wallMountActiveNow(), formFactorOf(this)));

    std::optional<SiteDashboards> dashboards;
    std::optional<OverviewTarget> target;
    bool listFailing = false;
    std::exception_ptr listFailure;
    // A throw leaves everything not yet read at its empty value. If the very first read throws,
    // there is no list, no target and no failing flag, and the decision below comes out as the
    // skeleton.
    try {
        dashboards = m_container.read(currentSiteDashboardsProvider);
        target = m_container.read(overviewTargetProvider);
        listFailing = m_container.read(dashboardListFailingProvider);
        if (listFailing)
            listFailure = m_container.read(siteDashboardsProvider).error();
    } catch (...) {
        // Without a readable site list the overview waits like a loading one.
    }
    switch (overviewBodyFor(dashboards, target, listFailing)) {
    case OverviewBody::noOverview:
        if (m_bodyKind != QLatin1String("no-overview"))
            setBody(new OverviewMessage(kNoDashboards), QStringLiteral("no-overview"));
        return;
    case OverviewBody::listFailed:
        // The list is read again on its back-off meanwhile; Try again reads it now.
        if (const QString text = loadFailedText(listFailure);
            m_bodyKind != QLatin1String("list-failed|") + text) {
            // The button's action holds the container and not the screen, as invalidating the
            // provider needs nothing else.
            reactive::Container *container = &m_container;
            setBody(new OverviewMessage(text, [container] { container->invalidate(siteDashboardsProvider); }),
                    QStringLiteral("list-failed|") + text);
        }
        return;
    case OverviewBody::skeleton:
        if (m_bodyKind != QLatin1String("skeleton"))
            setBody(new CommandCenterSkeleton, QStringLiteral("skeleton"));
        return;
    case OverviewBody::body:
        break;
    }
    try {
        showDashboard(*target);
    } catch (...) {
        // A provider the overview stands on failed outright: say so where the body would be.
        async::reportUnhandled(std::current_exception(), QStringLiteral("overview screen"));
        // No site is given, so a landing still standing is removed together with its body.
        if (m_bodyKind != QLatin1String("failed"))
            setBody(new OverviewMessage(loadFailedText(std::current_exception())), QStringLiteral("failed"));
    }
}

void CommandCenterScreen::showDashboard(const OverviewTarget &targetValue)
{
    const OverviewTarget *target = &targetValue;
    // The watches move to this target before its providers are read, so a later change in any of
    // the three brings another refresh.
    watchDashboard(*target);
    const DashboardKey key{target->slug, target->uid};
    const auto live = m_container.read(dashboardProvider(key));
    const auto cached = m_container.read(cachedDashboardProvider(key));
    // Two questions in one: whether the cache has answered at all, and whether its answer holds a
    // dashboard.
    const bool hasCached = cached.hasValue() && cached.value().has_value();
    // The value is asked for first, so a state holding both a value and an error still counts as
    // loaded and the dashboard stays up.
    const DashboardLoad load = live.hasValue() ? DashboardLoad::value
                               : live.hasError() ? DashboardLoad::failed
                                                 : DashboardLoad::loading;
    // Offline only when the status is known to be so. The local catch matters: without it a failed
    // status read would reach refresh() and replace the whole dashboard with a failure message.
    const bool offline = [this] {
        try {
            const auto online = m_container.read(onlineStatusProvider);
            return online.hasValue() && !online.value();
        } catch (...) {
            return false;
        }
    }();
    // One dashboard object per content, shared with the snapshot, so the
    // cached composition is reused.
    const std::optional<ResolvedOverviewModel> model = m_container.read(_resolvedOverviewModelProvider(key));
    const std::shared_ptr<const Dashboard> dashboard = model ? model->dashboard : nullptr;
    const QString bodyKey = target->slug + u'\n' + target->uid;

    const QString &slug = target->slug;
    switch (dashboardBodyFor(load, hasCached, m_wallMount)) {
    case DashboardBody::board: {
        const QString kind = QStringLiteral("board|") + bodyKey;
        // The board is built once for a dashboard. While no model is resolved nothing is replaced,
        // and the watch on the model calls again when that changes.
        if (m_bodyKind != kind && dashboard)
            setBody(new WallMountBoard(m_container, target->slug, target->uid, dashboard, m_go), kind, slug);
        return;
    }
    case DashboardBody::composition:
    case DashboardBody::cachedComposition: {
        // Cached and live share one kind, so when the live copy arrives the same widget is updated
        // in place and not rebuilt.
        const QString kind = QStringLiteral("composition|") + bodyKey;
        if (!dashboard)
            return;
        if (m_bodyKind == kind) {
            // The cast rests on the kind: this prefix is given only to an OverviewComposition, so
            // m_body and m_bodyKind have to change together.
            auto *composition = static_cast<OverviewComposition *>(m_body.data());
            composition->setOffline(offline);
            composition->setDashboard(dashboard);
            return;
        }
        setBody(new OverviewComposition(m_container, target->slug, target->uid, dashboard, offline, m_go),
                kind, slug);
        return;
    }
    case DashboardBody::failed: {
        const QString text = loadFailedText(live.error());
        // The text is part of the kind, so a different failure of the same dashboard gets a new
        // message.
        const QString kind = QStringLiteral("dashboard-failed|") + bodyKey + u'\n' + text;
        if (m_bodyKind != kind)
            setBody(new OverviewMessage(text), kind, slug);
        return;
    }
    case DashboardBody::skeleton: {
        // Not the kind of the plain skeleton: this one belongs inside the site's landing, so the
        // first is replaced by it once the target is known.
        const QString kind = QStringLiteral("dashboard-skeleton|") + bodyKey;
        if (m_bodyKind != kind)
            setBody(new CommandCenterSkeleton, kind, slug);
        return;
    }
    }
}

} // namespace vo::overview
