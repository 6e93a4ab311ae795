/*
 * Decides what the alerts screen shows and feeds its banner, push cards, stale notice and body. A
 * provider change queues a single build(), while a tap changes m_state and builds at once. build()
 * passes the list, the breaches and the route through advanceAlertListScreen(), which updates
 * m_state and returns a frame, and then picks placeholder, failure text or list. A landing waits
 * in m_state until the list is known and is applied after the build that hands it out. m_state
 * thus carries the filter, the breach choice and the banner from one build to the next.
 */
#include "app/features/alert_screens/alert_list_screen.h"

#include "app/core/error/read_failure.h"
#include "app/core/push/push_state.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alert_screens/alert_list_body.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/notify/push_site_nudge.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/routing/app_router_provider.h"
#include "lib/reactive/reactive.h"
#include "lib/router/location.h"
#include "lib/router/router.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vo::alert_screens {

using alerts::Alert;
using alerts::AlertSeverity;
using alerts::AlertsLanding;

// ---- decisions

AlertListScreenFrame advanceAlertListScreen(AlertListScreenState &state, const std::vector<Alert> *known,
                                            const std::vector<BreachRecord> &unmatched,
                                            const std::optional<QString> &routeAlertId)
{
    // This changes the state as well as returning a frame, so a second call with the same input
    // can differ: a landing is handed out once.
    AlertListScreenFrame frame;
    // Critical breaches first, each group in the provider's order.
    for (const BreachRecord &b : unmatched)
        if (b.critical)
            frame.breaches.push_back(b);
    for (const BreachRecord &b : unmatched)
        if (!b.critical)
            frame.breaches.push_back(b);

    // A critical breach appearing or clearing undoes the user's explicit choice.
    QSet<qint64> critical;
    // A critical breach without a panel has no id to remember. It is listed, but it neither resets
    // the user's choice nor opens the rows.
    for (const BreachRecord &b : unmatched)
        if (b.critical && b.panel)
            critical.insert(b.panel->id);
    // Going from {4} to {4, 9}, or to none, drops the choice; a change among the other breaches
    // does not.
    if (critical != state.criticalBreachPanels) {
        state.criticalBreachPanels = critical;
        state.breachChoice.reset();
    }

    // A null list has not been read yet, which is not the same as an empty one.
    const bool knownEmpty = known && known->empty();
    // A filter kept over an empty list would still apply to the next alert and could hide it.
    if (knownEmpty)
        state.filter.clear();
    // Without a choice the rows open when no alert stands or a critical breach does. Two alerts
    // and one non-critical breach leave them closed.
    frame.breachRowsOpen = state.breachChoice ? *state.breachChoice : (knownEmpty || !critical.isEmpty());

    // A landing waits until a list is known. The filter was cleared above, so a landing on an
    // empty list still sets its own filter afterwards.
    if (state.pendingLanding && known) {
        frame.landing = state.pendingLanding;
        state.pendingLanding.reset();
    }

    // The banner goes up for a new id only. After "a" is dismissed, "a" again leaves it down and
    // "b" raises it. A route without an id changes nothing, so a banner already up stays.
    if (routeAlertId && routeAlertId != state.routeAlertId) {
        state.routeAlertId = routeAlertId;
        state.bannerShown = true;
    }
    if (state.bannerShown)
        frame.arrivalId = state.routeAlertId;
    return frame;
}

std::optional<QString> routeAlertIdIn(const QString &location)
{
    const std::optional<QString> id = router::Location::parse(location).queryValue(QStringLiteral("alertId"));
    if (!id)
        return std::nullopt;
    // An id of nothing but spaces counts as no id.
    const QString trimmed = id->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> locationWithoutShow(const QString &location)
{
    const router::Location parsed = router::Location::parse(location);
    // No result means there is nothing to remove, so the caller need not navigate.
    if (parsed.path != QLatin1String("/alerts") || !parsed.queryValue(QStringLiteral("show")))
        return std::nullopt;
    // The other parameters keep their order: "/alerts?show=critical&alertId=a1" becomes
    // "/alerts?alertId=a1".
    router::QueryItems rest;
    for (const auto &item : parsed.query)
        if (item.first != QLatin1String("show"))
            rest.push_back(item);
    return router::withQuery(parsed.path, rest);
}

void toggleSeverity(AlertListScreenState &state, AlertSeverity severity)
{
    if (state.filter.contains(severity))
        state.filter.remove(severity);
    else
        state.filter.insert(severity);
}

// The flag says how the rows stand now, not how they should be: true closes them.
void toggleBreachRows(AlertListScreenState &state, bool open)
{
    state.breachChoice = !open;
    ++state.breachToggleCount;
}

void showBreachRows(AlertListScreenState &state)
{
    state.breachChoice = true;
    // The count rises even if the rows were already open, so the request still shows up as a
    // change in the body's inputs.
    ++state.breachToggleCount;
}

void applyLandingTo(AlertListScreenState &state, AlertsLanding landing)
{
    switch (landing) {
    case AlertsLanding::critical:
        // The landing replaces the whole filter; severities chosen before do not stay beside it.
        state.filter = {AlertSeverity::critical};
        break;
    case AlertsLanding::breaches:
        showBreachRows(state);
        break;
    }
}

QString alertsLoadFailedText(const std::exception_ptr &failure)
{
    // A null failure gets the advice for no answer. The constructor uses this to fill the label
    // before any read has failed.
    return QStringLiteral("Couldn't load alerts. ") +
           (failure ? readFailureAdvice(failure) : readFailureAdvice(ReadFailureKind::noAnswer));
}

AlertListArea alertListAreaFor(bool loading, bool hasValue, bool hasError, bool otherSite)
{
    // Loading hides the list only on a first load or when the kept list is another site's. A
    // reload for the same site falls through and leaves the list, or the notice of an earlier
    // failure, in place.
    if (loading && ((!hasValue && !hasError) || otherSite))
        return AlertListArea::placeholder;
    // A kept list is worth showing as stale only for its own site. With no value, or another
    // site's, the failure text takes its place.
    if (hasError)
        return hasValue && !otherSite ? AlertListArea::staleList : AlertListArea::failed;
    return AlertListArea::list;
}

QString alertsStaleNoteText(const std::optional<QDateTime> &readAt, const QTimeZone &zone)
{
    if (!readAt)
        return QStringLiteral("Showing the alarms last read; they may have changed since.");
    return QStringLiteral("Showing the alarms as of ") + SolvaneFormats::clockTime(*readAt, zone) +
           QStringLiteral("; they may have changed since.");
}

AlertListLayout alertListLayoutFor(double width, const VorantisSpacing &spacing)
{
    AlertListLayout l;
    l.formFactor = formFactorFor(width);
    l.gutter = spacing.gutterFor(l.formFactor);
    // With a gutter of 24, a maximum content width of 1200 and a width of 1448, the excess is 200
    // and the inset 124, which centres the content. Without excess the inset is the plain gutter.
    const double excess = width - 2 * l.gutter - spacing.contentMaxWidth;
    l.inset = excess > 0 ? l.gutter + excess / 2 : l.gutter;
    return l;
}

AlertListRoute appAlertListRoute(reactive::Container &container)
{
    // The closures keep the container's address, so it must outlive the route.
    reactive::Container *c = &container;
    AlertListRoute route;
    route.location = [c]() -> std::optional<QString> {
        // A router that cannot be read counts as no location, and build() then goes on without an
        // alert id.
        try {
            if (const auto router = c->read(appRouterProvider))
                return router->location();
        } catch (...) {
        }
        return std::nullopt;
    };
    route.go = [c](const QString &location) {
        if (const auto router = c->read(appRouterProvider))
            router->go(location);
    };
    return route;
}

// ---- the screen

AlertListScreen::AlertListScreen(reactive::Container &container, std::optional<AlertsLanding> landing,
                                 AlertListRoute route, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_route(std::move(route))
{
    setObjectName(QStringLiteral("alert-list-screen"));
    // The landing is only noted here; it is applied once the list is known.
    m_state.pendingLanding = landing;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new ScreenTitle(QStringLiteral("Alerts"), this);
    m_title->setObjectName(QStringLiteral("alerts-title"));
    m_title->setGutter(true);
    auto *report = new ReportAction(m_container);
    m_title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    column->addWidget(m_title);

    const QPointer<AlertListScreen> self(this);
    m_banner = new ArrivalBanner(
        [self] {
            if (!self)
                return;
            // The id itself stays remembered, so the next build with the same route does not raise
            // the banner again.
            self->m_state.bannerShown = false;
            self->rebuild();
        },
        this);
    m_banner->hide();
    column->addWidget(m_banner);

    m_pushCards = new QWidget(this);
    m_pushCards->setObjectName(QStringLiteral("alerts-push-cards"));
    auto *cards = new QVBoxLayout(m_pushCards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    m_pushCards->hide();
    column->addWidget(m_pushCards);

    m_staleNotice = new AlertsStaleNotice(
        [self] {
            if (self)
                alerts::refreshAlertLists(self->m_container);
        },
        this);
    m_staleNotice->hide();
    column->addWidget(m_staleNotice);

    auto *area = new QWidget(this);
    m_stack = new QStackedLayout(area);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_skeleton = new AlertsSkeleton(16, area);
    m_failed = new SolvaneTextLabel(alertsLoadFailedText(nullptr), QStringLiteral("alerts-load-failed"),
                                    &VorantisTypography::body, &VorantisColors::textSecondary, area);
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setWordWrap(true);
    const int around = int(spacing().xl);
    m_failed->setContentsMargins(around, around, around, around);
    // The route is looked up when the body navigates, and the call is dropped if the screen is
    // gone or has no go function.
    const std::function<void(const QString &)> go = [self](const QString &location) {
        if (self && self->m_route.go)
            self->m_route.go(location);
    };
    m_body = new AlertsBody(m_container, go, area);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_body);
    column->addWidget(area, 1);

    // Providers often change together, so the listeners queue a build rather than run one each.
    const auto changed = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(m_container, alerts::activeAlertsProvider, this, changed, false);
    reactive::listen(m_container, overview::alarmConditionsProvider, this, changed, false);
    reactive::listen(m_container, activeSiteProvider, this, changed, false);
    reactive::listen(m_container, fleetStatusProvider, this, changed, false);
    reactive::listen(m_container, pushPrimingVisibleProvider, this, changed, false);
    reactive::listen(m_container, pushSiteNudgeProvider, this, changed, false);
    watchHistory();
    // A link, a push or a notification that opens the alerts is a new errand:
    // the list starts at its top, not where the last visit left it (an alert
    // the place names is then scrolled to as the banner goes up).
    reactive::listen(
        m_container, openedPlaceProvider, this,
        [this](const OpenedPlace &place) {
            // The path alone counts here; the query does not matter.
            if (router::Location::parse(place.location).path == QLatin1String("/alerts"))
                m_body->scrollArea()->verticalScrollBar()->setValue(0);
        },
        false);
    // build() reads the gutter and inset, so the layout comes first. The width may not be final
    // yet; resizeEvent() corrects it.
    m_layout = alertListLayoutFor(width(), spacing());
    build();
}

AlertListScreen::~AlertListScreen()
{
    m_pending = false;
}

void AlertListScreen::setLanding(std::optional<AlertsLanding> landing)
{
    // An empty landing does not cancel one that is still waiting.
    if (landing)
        m_state.pendingLanding = landing;
    rebuild();
}

QString AlertListScreen::shownPart() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_skeleton)
        return QStringLiteral("skeleton");
    if (current == m_failed)
        return QStringLiteral("failed");
    return QStringLiteral("body");
}

void AlertListScreen::rebuild()
{
    // Runs at once, unlike scheduleRebuild(). It also clears m_pending, so a build still queued
    // finds nothing to do.
    build();
}

void AlertListScreen::scheduleRebuild()
{
    // Three changes before the event loop runs again give one build.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pending)
                build();
        },
        Qt::QueuedConnection);
}

void AlertListScreen::watchHistory()
{
    // The ids may already match on the first call, so the test also asks whether a watch exists.
    if (m_historyWatched == m_state.timelinePresetId && m_historyWatch)
        return;
    if (m_historyWatch) {
        m_historyWatch->close();
        m_historyWatch->deleteLater();
    }
    m_historyWatched = m_state.timelinePresetId;
    m_historyWatch = reactive::listen(
        m_container, alerts::alertHistoryProvider(m_historyWatched), this,
        [this](const auto &) { scheduleRebuild(); }, false);
}

std::optional<QString> AlertListScreen::currentLocation() const
{
    return m_route.location ? m_route.location() : std::nullopt;
}

void AlertListScreen::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    const AlertListLayout layout = alertListLayoutFor(width(), spacing());
    // A width change that leaves gutter, inset and form factor alone needs no build.
    if (layout != m_layout) {
        m_layout = layout;
        scheduleRebuild();
    }
}

PushPrimingCard *AlertListScreen::primingCard() const
{
    return m_priming;
}

PushSiteNudgeCard *AlertListScreen::nudgeCard() const
{
    return m_nudge;
}

void AlertListScreen::placePushCards()
{
    // The cards keep their own state (the nudge's busy flag and error), so a
    // card stays while its provider asks for the same thing. They line up
    // with the list: the slot gives them the plain gutter as side margin.
    auto *cards = static_cast<QVBoxLayout *>(m_pushCards->layout());
    const bool priming = m_container.read(pushPrimingVisibleProvider);
    // Index 0 keeps this card above the nudge, whichever of the two came first.
    if (priming && !m_priming) {
        m_priming = new PushPrimingCard(m_container, 0, m_pushCards);
        cards->insertWidget(0, m_priming);
    } else if (!priming && m_priming) {
        // It may be the card's own tap that took it away: let that return first.
        cards->removeWidget(m_priming);
        m_priming->hide();
        m_priming->deleteLater();
        // deleteLater() leaves the pointer set until the event loop runs. Clearing it now lets the
        // visibility test below, and a later call that wants the card back, see that it is gone.
        m_priming.clear();
    }
    const std::optional<Site> nudge = m_container.read(pushSiteNudgeProvider);
    // Another site, or a new name for the same one, replaces the card. Removal comes first so that
    // the block below can make the new card in the same pass.
    if (m_nudge && (!nudge || nudge->slug != m_nudgeSlug || nudge->name != m_nudgeName)) {
        cards->removeWidget(m_nudge);
        m_nudge->hide();
        m_nudge->deleteLater();
        m_nudge.clear();
    }
    if (nudge && !m_nudge) {
        m_nudge = new PushSiteNudgeCard(m_container, *nudge, 0, m_pushCards);
        m_nudgeSlug = nudge->slug;
        m_nudgeName = nudge->name;
        cards->addWidget(m_nudge);
    }
    // Set on each build, because the gutter follows the screen's width.
    const int gutter = int(m_layout.gutter);
    cards->setContentsMargins(gutter, 0, gutter, 0);
    m_pushCards->setVisible(m_priming || m_nudge);
}

void AlertListScreen::build()
{
    // Cleared first, so a change that arrives during this build can queue another.
    m_pending = false;
    // The chosen preset may have changed since the last build; the listener has to follow it
    // before the history is read below.
    watchHistory();
    const reactive::AsyncValue<std::vector<Alert>> &listed = m_container.read(alerts::activeAlertsProvider);
    // A copy, because known points into it until the end of the build, while the calls in between
    // could make the container replace its own value.
    const reactive::AsyncValue<std::vector<Alert>> alertsValue = listed;
    const std::vector<Alert> *known = alertsValue.valueOrNull();
    const overview::AlarmConditionsPtr conditions = m_container.read(overview::alarmConditionsProvider);
    const std::vector<BreachRecord> unmatched =
        conditions ? conditions->unmatchedPanelBreaches() : std::vector<BreachRecord>{};
    const std::optional<QString> location = currentLocation();
    // Without a location there is no route id, and a banner already up stays as it was.
    const AlertListScreenFrame frame = advanceAlertListScreen(
        m_state, known, unmatched, location ? routeAlertIdIn(*location) : std::nullopt);

    if (frame.landing) {
        const AlertsLanding landing = *frame.landing;
        // Queued, because applyLanding() rebuilds and may navigate, which must not happen in the
        // middle of this build. The state no longer holds the landing, so the nested build does
        // not hand it out again.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<AlertListScreen>(this), landing] {
                if (self)
                    self->applyLanding(landing);
            },
            Qt::QueuedConnection);
    }

    const std::optional<Site> site = m_container.read(activeSiteProvider);
    // The arrival banner, with the alert it names when the list has it.
    if (frame.arrivalId) {
        std::optional<Alert> arrived;
        if (known)
            for (const Alert &a : *known)
                if (a.fingerprint == *frame.arrivalId)
                    arrived = a;
        // If the list does not hold the alert, the banner shows its general wording; a later build
        // fills in the name once the alert is there.
        m_banner->set(arrived, m_layout.gutter);
        m_banner->show();
    } else {
        m_banner->hide();
    }
    // Placed before the early returns below, so the cards also show over the placeholder and the
    // failure text.
    placePushCards();

    // What fills the rest: the placeholder while the list first loads (or
    // loads for another site), the failure text, or the body; over a list
    // kept after a failed read, the notice that it is not current.
    const bool otherSite = site && m_listSite && site->slug != *m_listSite;
    // m_listSite is the site of the list last shown, and is empty before the first one. If that
    // was "north" and "south" is now active, a load gives the placeholder instead of north's
    // alerts.
    const AlertListArea area =
        alertListAreaFor(alertsValue.isLoading(), alertsValue.hasValue(), alertsValue.hasError(), otherSite);
    // Set for each area, so the notice also goes away when the list is current again or gives way
    // to the placeholder.
    m_staleNotice->setVisible(area == AlertListArea::staleList);
    switch (area) {
    case AlertListArea::placeholder:
        m_skeleton->setInset(m_layout.gutter);
        m_stack->setCurrentWidget(m_skeleton);
        // The body keeps its old inputs and m_listSite its old site, so a list from another site
        // still counts as such on the next build.
        return;
    case AlertListArea::failed:
        m_failed->setText(alertsLoadFailedText(alertsValue.error()));
        m_stack->setCurrentWidget(m_failed);
        return;
    case AlertListArea::staleList:
        m_staleNotice->set(
            alertsLoadFailedText(alertsValue.error()),
            alertsStaleNoteText(alerts::alertListReadAt(m_container), SolvaneFormats::localZone()),
            m_layout.gutter);
        break;
    case AlertListArea::list:
        break;
    }
    // Reached only when a list is shown. Setting it earlier would make the old site's list pass
    // for the new site's while that one loads.
    m_listSite = site ? std::optional<QString>(site->slug) : std::nullopt;

    AlertsBodyInputs in;
    in.site = site;
    in.alerts = known ? *known : std::vector<Alert>{};
    in.breaches = frame.breaches;
    in.breachRowsOpen = frame.breachRowsOpen;
    in.breachToggleCount = m_state.breachToggleCount;
    in.filter = m_state.filter;
    const QPointer<AlertListScreen> self(this);
    in.onSeverity = [self](AlertSeverity severity) {
        if (!self)
            return;
        toggleSeverity(self->m_state, severity);
        self->rebuild();
    };
    in.onToggleBreaches = [self] {
        if (!self)
            return;
        // The toggle starts from what the body shows, since breachChoice may be unset while the
        // rows are open by default.
        toggleBreachRows(self->m_state, self->m_body->inputs().breachRowsOpen);
        self->rebuild();
    };
    in.onShowBreaches = [self] {
        if (self)
            self->showBreaches();
    };
    in.onPreset = [self](const QString &id) {
        if (!self)
            return;
        // The rebuild that follows moves the history listener to this preset.
        self->m_state.timelinePresetId = id;
        self->rebuild();
    };
    // An id that matches no preset leaves the body's default preset.
    for (const alerts::HistoryPreset &p : alerts::historyPresets())
        if (p.id == m_state.timelinePresetId)
            in.preset = p;
    // The last resolved time stays unset without a site, before the fleet status is read, or when
    // the fleet does not list the site.
    if (site) {
        const reactive::AsyncValue<FleetStatus> &fleet = m_container.read(fleetStatusProvider);
        if (const FleetStatus *health = fleet.valueOrNull())
            if (const auto it = health->constFind(site->slug); it != health->constEnd())
                in.lastResolved = it->lastResolvedAt;
    }
    const auto &history = m_container.read(alerts::alertHistoryProvider(m_state.timelinePresetId));
    if (const alerts::AlertTimeline *events = history.valueOrNull())
        in.historyEvents = *events;
    // Events and failure are passed separately, so a failed read does not take away events that
    // are still held.
    in.historyFailed = history.hasError();
    in.inset = m_layout.inset;
    in.formFactor = m_layout.formFactor;
    in.arrivalId = frame.arrivalId;
    m_stack->setCurrentWidget(m_body);
    m_body->setInputs(std::move(in));
}

void AlertListScreen::showBreaches()
{
    showBreachRows(m_state);
    // Built at once, not queued: the rows must be open before the body is asked to scroll to them.
    rebuild();
    m_body->scrollToBreaches();
}

void AlertListScreen::applyLanding(AlertsLanding landing)
{
    // Breaches take their own path because they also need the scroll, which applyLandingTo()
    // cannot do.
    if (landing == AlertsLanding::breaches) {
        showBreaches();
    } else {
        applyLandingTo(m_state, landing);
        rebuild();
    }
    // The landing is applied: "show" leaves the location, the rest stays.
    if (const std::optional<QString> location = currentLocation())
        if (const std::optional<QString> next = locationWithoutShow(*location); next && m_route.go)
            m_route.go(*next);
}

} // namespace vo::alert_screens
