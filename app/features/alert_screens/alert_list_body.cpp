/*
 * Keeps the scrolling list of alerts in step with its inputs and with the providers it listens to.
 * New inputs build at once, while provider changes and row actions queue a single build. A build
 * asks m_held which structure may show, turns that into a plan of children, fills the hero and the
 * timeline, and matches widgets to the plan by key so that they survive from one build to the
 * next. The resort then has layoutZones place them. Pointer and scroll activity feed
 * m_interaction, whose idle state helps decide whether new alarms wait behind the chip.
 */
#include "app/features/alert_screens/alert_list_body.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alert_screens/alert_list_rows.h"
#include "app/features/alert_screens/components/alarm_state_hero.h"
#include "app/features/alert_screens/components/alert_timeline_card.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/breach_inspector.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vo::alert_screens {

using alerts::Alert;

namespace {

// Stretch factors of the two columns in the large layout: 1000 px to share gives the zones 550 and
// the timeline 450, as far as their minimum sizes allow.
constexpr int kZonesShare = 55;
constexpr int kTimelineShare = 45;
// The part of the viewport's free height that is left above a row scrolled to on arrival.
constexpr double kArrivalAlignment = 0.15;
constexpr std::chrono::milliseconds kBodyScroll{400};

bool sameEvents(const std::vector<alerts::AlertTimelineEvent> &a,
                const std::vector<alerts::AlertTimelineEvent> &b)
{
    return a == b;
}

} // namespace

// ---- the body

struct AlertsBody::Watches {
    // Closed one by one in the destructor, so that no provider change reaches a body being torn
    // down.
    std::vector<reactive::WidgetSubscription *> subs;
};

// The order of construction matters: the timeline stands before the resort gets its builder, and
// m_interaction before the tracker whose callbacks use it. Nothing is built until setInputs brings
// the first inputs.
AlertsBody::AlertsBody(reactive::Container &container, std::function<void(const QString &)> go,
                       QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_go(std::move(go)),
      m_watches(std::make_unique<Watches>())
{
    setObjectName(QStringLiteral("alerts-body"));
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("alerts-list"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    frame->addWidget(m_scroll);

    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("alerts-list-content"));
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    const int edge = int(spacing().xs);
    column->setContentsMargins(edge, edge, edge, edge);
    column->setSpacing(0);
    m_hero = new AlarmStateHero({}, m_content);
    column->addWidget(m_hero);
    column->addSpacing(int(spacing().lg));
    m_resort = new FlipResort(m_content);
    m_resort->setObjectName(QStringLiteral("alerts-zones"));
    // Before the builder: the builder places it.
    m_timeline = new AlertTimelineCard({}, m_resort);
    m_timeline->hide();
    m_resort->setBuilder([this](QWidget *host, const QList<QWidget *> &items) { layoutZones(host, items); });
    column->addWidget(m_resort);
    column->addStretch(1);
    m_scroll->setWidget(m_content);

    m_chip = new NewCriticalChip(this);
    m_chip->hide();

    // When the container cannot supply a timer source, its read throws and the system timers stand
    // in.
    async::TimerSource *timers = nullptr;
    try {
        timers = m_container.read(appTimersProvider);
    } catch (...) {
        timers = &async::systemTimers();
    }
    // The callbacks hold a guarded pointer because they can be called after the body is gone.
    const QPointer<AlertsBody> self(this);
    m_interaction = std::make_unique<ListInteraction>(
        timers,
        [self] {
            if (self)
                self->scheduleRebuild();
        },
        [self] {
            // Back near the top with alarms held: let them in.
            if (self && !self->m_held.held.isEmpty() && !scrolledAway(self->scrollOffset()))
                self->releaseHeld();
        });
    m_tracker = new ScrollActivityTracker(
        m_scroll, timers,
        [self] {
            if (self)
                self->m_interaction->scrollStart();
        },
        [self] {
            if (self)
                self->m_interaction->scrollEnd();
        },
        this);
    // The filter sits on the application because a press goes to whichever child is under the
    // pointer, and its release may be delivered outside the list.
    qApp->installEventFilter(this);

    // The new value is ignored: build reads the providers afresh, so several changes can share one
    // build.
    const auto changed = [this](const auto &) { scheduleRebuild(); };
    auto &subs = m_watches->subs;
    subs.push_back(reactive::listen(m_container, freshnessClockProvider, this, changed, false));
    subs.push_back(reactive::listen(m_container, effectiveIdentityProvider, this, changed, false));
    subs.push_back(reactive::listen(m_container, knownPeopleProvider, this, changed, false));
    subs.push_back(reactive::listen(m_container, voClaimsProvider, this, changed, false));
    subs.push_back(reactive::listen(m_container, alerts::myAlertMutesProvider, this, changed, false));
    subs.push_back(reactive::listen(m_container, actionsOffReasonProvider, this, changed, false));
    subs.push_back(
        reactive::listen(m_container, overview::firingSeverityTallyProvider, this, changed, false));
    // Only the count is selected, so a change of the conditions that leaves it as it was causes no
    // rebuild here. Missing conditions count as 0.
    subs.push_back(reactive::listen(
        m_container, overview::alarmConditionsProvider.select([](const overview::AlarmConditionsPtr &c) {
            return c ? c->unackedCount : 0;
        }),
        this, changed, false));
}

AlertsBody::~AlertsBody()
{
    qApp->removeEventFilter(this);
    for (reactive::WidgetSubscription *sub : m_watches->subs)
        sub->close();
    // A queued build checks this flag and does nothing once it is down.
    m_pending = false;
}

// Stores the inputs and builds before returning, so the caller sees the new state at once. The
// first inputs have nothing to be compared with and do not count as a change by the user.
void AlertsBody::setInputs(AlertsBodyInputs inputs)
{
    if (m_hasInputs) {
        // Another filter, range or history, or a toggle of the breach rows,
        // is the user's doing: adopt at once, even while the list is held.
        if (inputs.filter != m_inputs.filter || inputs.breachToggleCount != m_inputs.breachToggleCount ||
            inputs.preset.id != m_inputs.preset.id ||
            !sameEvents(inputs.historyEvents, m_inputs.historyEvents))
            m_inputsChanged = true;
    }
    // Comes after the comparison above, which needs the old inputs. m_inputsChanged is only raised
    // here; build lowers it once it has been used.
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    const int edge = int(spacing().xs);
    // The sides take the caller's inset while top and bottom keep the small edge. The cast relies
    // on the constructor having given the content a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_content->layout())
        ->setContentsMargins(int(m_inputs.inset), edge, int(m_inputs.inset), edge);
    build();
}

void AlertsBody::rebuild()
{
    build();
}

// Folds many changes into one build in a later turn of the event loop: three providers changing
// together cause one build, not three.
void AlertsBody::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct build may have run since this was queued and lowered the flag. If another
            // request followed, two calls are waiting: the first builds and the second finds the
            // flag down.
            if (m_pending)
                build();
        },
        Qt::QueuedConnection);
}

// None means that the list is not on show, which differs from 0, a list shown at its top.
std::optional<double> AlertsBody::scrollOffset() const
{
    if (!m_scroll || !m_scroll->isVisible())
        return std::nullopt;
    return m_scroll->verticalScrollBar()->value();
}

// Alarms still held back are left out, so the timeline does not tell of an alarm before the list
// shows its row.
void AlertsBody::recomputeTimeline()
{
    std::vector<Alert> listed;
    listed.reserve(m_inputs.alerts.size());
    for (const Alert &a : m_inputs.alerts)
        if (!m_held.held.contains(a.fingerprint))
            listed.push_back(a);
    std::optional<QString> viewer;
    if (const auto identity = m_container.read(effectiveIdentityProvider))
        viewer = identity->email;
    const FreshnessClock clock = m_container.read(freshnessClockProvider);
    // An empty clock function falls back to the system time in UTC.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTimeUtc();
    m_timelineEvents = alerts::buildAlertTimeline(listed, m_inputs.historyEvents, m_inputs.lastResolved,
                                                  viewer, now, m_inputs.preset.duration,
                                                  m_container.read(knownPeopleProvider));
}

// The steps depend on each other: decide settles m_held.shown, the breach book compares it with
// the structure before, and the plan needs both. The widgets are matched last, from the finished
// plan.
void AlertsBody::build()
{
    // Lowered first, so that a change raised while building can queue another build.
    m_pending = false;
    if (!m_hasInputs)
        return;
    const AlertsBodyInputs &in = m_inputs;
    const QStringList currentIds = breachIdsOf(in.breaches);
    const ListStructure target = targetStructure(in.alerts, currentIds, in.breachRowsOpen, in.filter);
    // A copy, because decide may replace the structure shown and the breach book still needs the
    // old one.
    const std::optional<ListStructure> previous = m_held.shown;
    const HeldList::Step step = m_held.decide(target, in.alerts, currentIds, m_inputsChanged,
                                              m_interaction->idle(), scrolledAway(scrollOffset()));
    if (step != HeldList::Step::held) {
        recomputeTimeline();
    } else {
        // Held: the events keep their order, less those of alerts that cleared.
        QSet<QString> listed;
        for (const Alert &a : in.alerts)
            listed.insert(a.fingerprint);
        // Events from the history stay, as do events that name no alert. Of the rest, those whose
        // alert is still in the inputs remain.
        std::erase_if(m_timelineEvents, [&](const alerts::AlertTimelineEvent &e) {
            return !e.fromHistory && e.alertId && !listed.contains(*e.alertId);
        });
    }
    // Lowered only after decide has seen it; otherwise a new filter could be held back like any
    // other change.
    m_inputsChanged = false;

    const bool animations = ControlAnimation::animationsEnabled();
    const bool animateNew = m_breaches.step(previous, *m_held.shown, currentIds, animations);
    ZoneInputs zones;
    // These are pointers into m_held and m_inputs, good for this build only, so zones must not be
    // kept.
    zones.shown = &*m_held.shown;
    zones.alerts = &in.alerts;
    zones.breaches = &in.breaches;
    zones.arrivalId = in.arrivalId;
    zones.erupting = m_held.erupting;
    const auto mutes = m_container.read(alerts::myAlertMutesProvider);
    // Until the mutes have a value the set stays empty, and alarms are shown as not muted.
    if (const QSet<QString> *keys = mutes.valueOrNull())
        zones.muteKeys = *keys;
    zones.filterEmpty = in.filter.isEmpty();
    zones.breachRowsOpen = in.breachRowsOpen;
    zones.animateNewRows = animateNew;
    zones.breachBook = &m_breaches;
    m_plan = zonePlanFor(zones);

    const FreshnessClock clock = m_container.read(freshnessClockProvider);
    const QDateTime now = clock ? clock() : QDateTime::currentDateTimeUtc();

    AlarmStateHeroProps hero;
    // Worst first, so that the verdict leads with the alarm the top card shows.
    hero.alerts = in.alerts;
    // Sorts the hero's own copy; the inputs keep the order they came in. The verdict relies on
    // this order when it takes the first alert as the worst open one.
    alerts::sortWorstFirst(hero.alerts, zones.muteKeys);
    hero.muteKeys = zones.muteKeys;
    const overview::FiringSeverityTally tally = m_container.read(overview::firingSeverityTallyProvider);
    hero.critical = tally.critical;
    hero.warning = tally.warning;
    hero.info = tally.info;
    const overview::AlarmConditionsPtr conditions = m_container.read(overview::alarmConditionsProvider);
    hero.unacknowledged = conditions ? conditions->unackedCount : 0;
    hero.unwatched = int(in.breaches.size());
    hero.lastResolved = in.lastResolved;
    hero.now = now;
    hero.filter = in.filter;
    hero.onFilter = in.onSeverity;
    hero.onShowBreaches = in.onShowBreaches;
    hero.compact = in.formFactor == SolvaneFormFactor::compact;
    if (const auto identity = m_container.read(effectiveIdentityProvider))
        hero.viewer = identity->email;
    hero.people = m_container.read(knownPeopleProvider);
    // Takes the rows actually shown, both active and acknowledged. An alarm held back is missing
    // here, so the verdict does not say "acknowledge below" about a row that is not there.
    for (const QString &fp : m_held.shown->active)
        hero.listed.insert(fp);
    for (const QString &fp : m_held.shown->acknowledged)
        hero.listed.insert(fp);
    m_hero->setProps(std::move(hero));

    AlertTimelineCardProps timeline;
    timeline.historyFailed = in.historyFailed;
    // Copied, not moved: a later build that holds the list goes on from these events.
    timeline.events = m_timelineEvents;
    timeline.preset = in.preset;
    timeline.onPreset = in.onPreset;
    timeline.now = now;
    timeline.compact = in.formFactor == SolvaneFormFactor::compact;
    m_timeline->setProps(std::move(timeline));

    buildChildren();

    // The chip tells how many alarms wait. It is placed after its count is set, because its width
    // follows from its size hint, and raised because it overlaps the scroll area.
    if (!m_held.held.isEmpty()) {
        m_chip->set(int(m_held.held.size()), [self = QPointer<AlertsBody>(this)] {
            if (self)
                self->releaseHeld();
        });
        m_chip->show();
        m_chip->raise();
        placeChip();
    } else {
        m_chip->hide();
    }

    // A scroll asked for before the header existed is taken up now that buildChildren has made
    // one. It is queued so that this build ends first.
    if (m_breachScrollPending && m_breachHeader)
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<AlertsBody>(this)] {
                if (self)
                    self->scrollToBreachHeaderNow();
            },
            Qt::QueuedConnection);

    // Each new arrival is scrolled to once. The id is noted before the scroll, so later builds
    // with the same id do not pull the reader back to that row.
    if (in.arrivalId && in.arrivalId != m_lastArrivalId) {
        m_lastArrivalId = in.arrivalId;
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<AlertsBody>(this)] {
                if (self)
                    self->scrollToArrival();
            },
            Qt::QueuedConnection);
    }
}

// What one pass of buildChildren looks up. The pointers lead into m_inputs and must not outlive
// the pass, since new inputs replace what they point to.
struct AlertsBody::ChildSources {
    QHash<QString, const Alert *> alerts;
    QHash<QString, const BreachRecord *> breaches;
    AlertRowContext context;
    AlertRowHandlers handlers;
    std::function<void(qint64)> inspect;
};

// What every row is drawn against: the time, the viewer, their rights and mutes.
AlertRowContext AlertsBody::rowContext() const
{
    const AlertsBodyInputs &in = m_inputs;
    AlertRowContext context;
    const FreshnessClock clock = m_container.read(freshnessClockProvider);
    context.now = clock ? clock() : QDateTime::currentDateTimeUtc();
    // The alerts' own site, never one chosen since: a row's evidence and rights are of its site.
    const std::optional<Site> &site = in.site;
    if (site)
        context.siteSlug = site->slug;
    context.canManage = canManageTeamAt(site, m_container.read(voClaimsProvider));
    if (const auto identity = m_container.read(effectiveIdentityProvider))
        context.viewerEmail = identity->email;
    context.people = m_container.read(knownPeopleProvider);
    const auto mutes = m_container.read(alerts::myAlertMutesProvider);
    if (const QSet<QString> *keys = mutes.valueOrNull())
        context.muteKeys = *keys;
    context.muteEnds = m_container.read(alerts::myAlertMuteEndsProvider);
    context.acknowledging = m_acknowledging;
    // One sent from another screen waits here too.
    for (const Alert &a : in.alerts)
        if (alerts::acknowledgeUnderWay(m_container, a))
            context.acknowledging.insert(a.fingerprint);
    context.actionsOff = m_container.read(actionsOffReasonProvider);

    return context;
}

// The widget of one child of the plan: `w`, the one shown under its key
// before, kept where it is of the child's kind. None: the child is not shown.
QWidget *AlertsBody::childWidget(const ZoneChild &child, QWidget *w, const ChildSources &sources)
{
    const QPointer<AlertsBody> self(this);
    switch (child.kind) {
    case ZoneChildKind::focusCard:
    case ZoneChildKind::alertRow: {
        // The cast gives null both for a new key and for a widget of another kind, so either way a
        // fresh row is made. Focus card and plain row share one class, which lets an alert change
        // between them without losing its widget.
        auto *row = qobject_cast<AlertRow *>(w);
        if (!row) {
            row = new AlertRow(m_container, sources.handlers);
            row->setObjectName(child.key);
            // Counts widgets made, as opposed to those found under their key and used again.
            ++m_created;
        }
        // The id is looked up and dereferenced without a check, so the plan may name only alerts
        // that are in the current inputs.
        row->set(*sources.alerts.value(child.id), child.focus, child.blooms, child.entrance, sources.context);
        w = row;
        break;
    }
    case ZoneChildKind::zoneHeader: {
        auto *h = qobject_cast<ZoneHeader *>(w);
        if (!h) {
            h = new ZoneHeader(child.hasFocus);
            ++m_created;
        }
        h->setHasFocus(child.hasFocus);
        w = h;
        break;
    }
    case ZoneChildKind::groupHeader: {
        auto *h = qobject_cast<GroupHeader *>(w);
        if (!h) {
            h = new GroupHeader(child.label, child.count, child.caption);
            h->setObjectName(child.key);
            ++m_created;
        }
        h->set(child.label, child.count, child.caption);
        w = h;
        break;
    }
    case ZoneChildKind::filteredEmpty:
    case ZoneChildKind::nothingElse:
    case ZoneChildKind::breachExplainer:
        // The text of a note depends on its kind alone, so an existing one is kept as it is.
        if (!w) {
            const bool empty = child.kind == ZoneChildKind::filteredEmpty;
            w = new ZoneNote(empty                                      ? kFilteredEmpty
                             : child.kind == ZoneChildKind::nothingElse ? kNothingElse
                                                                        : kBreachExplainer,
                             empty ? 48 : 0, empty ? 48 : 8, empty);
            w->setObjectName(child.key);
            ++m_created;
        }
        break;
    case ZoneChildKind::breachHeader: {
        auto *h = qobject_cast<DisclosureGroupHeader *>(w);
        if (!h) {
            h = new DisclosureGroupHeader;
            ++m_created;
        }
        // The callback is looked up in m_inputs at the time of the tap, so the latest one runs
        // even if the inputs have changed since.
        h->set(child.label, child.count, child.critical, child.expanded, [self] {
            if (self && self->m_inputs.onToggleBreaches)
                self->m_inputs.onToggleBreaches();
        });
        // Remembered for scrollToBreachHeaderNow. buildChildren clears it before each pass, so it
        // is set only while the plan has a breach header.
        m_breachHeader = h;
        w = h;
        break;
    }
    case ZoneChildKind::breachRow: {
        auto *reveal = qobject_cast<DisclosureReveal *>(w);
        if (!reveal) {
            auto *tile = new BreachRowTile(sources.inspect);
            reveal = new DisclosureReveal(tile, child.animate, false, {});
            reveal->setObjectName(child.key);
            ++m_created;
        }
        // The cast holds because the reveals made for breaches, here and in the closing case, wrap
        // a BreachRowTile.
        static_cast<BreachRowTile *>(reveal->child())->set(*sources.breaches.value(child.id));
        w = reveal;
        break;
    }
    case ZoneChildKind::closingBreach: {
        // A closing row is filled once and then left alone while it folds away. Its callback
        // strikes the id from the book and asks for a build, whose plan no longer holds the row.
        if (!w) {
            auto *tile = new BreachRowTile(sources.inspect);
            tile->set(*sources.breaches.value(child.id));
            // Copied for the callback, because the child belongs to m_plan, which the next build
            // replaces.
            const QString id = child.id;
            auto *reveal = new DisclosureReveal(tile, false, true, [self, id] {
                if (!self)
                    return;
                self->m_breaches.closing.removeAll(id);
                self->scheduleRebuild();
            });
            reveal->setObjectName(child.key);
            // Clicks pass through a row on its way out, so it cannot be opened any more.
            reveal->setAttribute(Qt::WA_TransparentForMouseEvents);
            ++m_created;
            w = reveal;
        }
        break;
    }
    // The breach is no longer among the inputs, so there is no record to draw from. The old row
    // itself is wrapped instead, and taking it from m_items leaves that key free should the breach
    // return.
    case ZoneChildKind::leavingBreach: {
        if (!w) {
            // The row last shown for the breach, taken from its old key.
            QPointer<QWidget> last = m_items.take(QStringLiteral("breach-") + child.id);
            // Without an old row there is nothing to show leaving, and the caller skips the child.
            if (!last)
                return nullptr;
            const QString id = child.id;
            auto *leaving = new LeavingEntry(last, [self, id] {
                if (!self)
                    return;
                self->m_breaches.leaving.erase(id);
                self->scheduleRebuild();
            });
            leaving->setObjectName(child.key);
            leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = leaving;
        }
        break;
    }
    }
    return w;
}

// Matches the plan to widgets by key: those known are updated, new ones made, and those the plan
// no longer names let go. The indexes are built first, so that each child finds its alert or
// breach by id.
void AlertsBody::buildChildren()
{
    const AlertsBodyInputs &in = m_inputs;
    ChildSources sources;
    for (const Alert &a : in.alerts)
        sources.alerts.insert(a.fingerprint, &a);
    for (const BreachRecord &b : in.breaches)
        sources.breaches.insert(breachIdOf(b), &b);
    sources.context = rowContext();

    const QPointer<AlertsBody> self(this);
    sources.handlers.acknowledge = [self](const Alert &a) {
        if (self)
            self->acknowledge(a);
    };
    sources.handlers.drill = [self](const QString &uid, std::optional<qint64> panel) {
        if (self)
            self->drill(uid, panel);
    };
    sources.inspect = [self](qint64 panel) {
        if (self)
            self->inspect(panel);
    };

    QList<FlipResortChild> children;
    QSet<QString> used;
    // Cleared before the pass, so a plan without a breach header leaves it null and a pending
    // scroll goes on waiting.
    m_breachHeader.clear();
    for (const ZoneChild &child : m_plan.children) {
        QWidget *w = childWidget(child, m_items.value(child.key), sources);
        if (!w)
            continue;
        // The slot may have been dropped while another key was taken from the map.
        m_items[child.key] = w;
        used.insert(child.key);
        children.push_back({child.key, w});
    }
    // The timeline goes last and without a key. It is not in m_items either, so the clean-up below
    // never touches it.
    children.push_back({QString(), m_timeline});
    // erase returns the next position, so the loop steps forward by itself only over entries it
    // keeps.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (used.contains(it.key())) {
            ++it;
            continue;
        }
        // Shown before: the resort lets it go with its slot. Never shown: it is ours.
        if (it.value() && !m_resort->isAncestorOf(it.value()))
            it.value()->deleteLater();
        it = m_items.erase(it);
    }
    m_timeline->show();
    m_resort->setChildren(children);
}

// Places the resort's items: the focus card on top, the zones in a column, and the timeline beside
// or below them. The frame is made anew only when the large layout begins or ends; otherwise just
// the changed parts move.
void AlertsBody::layoutZones(QWidget *host, const QList<QWidget *> &items)
{
    // The items are the resort's slots and not the rows themselves, so the focus card is found
    // through its key.
    QWidget *focus =
        m_plan.focusAlert ? m_resort->slotOf(QStringLiteral("alert-") + *m_plan.focusAlert) : nullptr;
    QList<QWidget *> zones;
    for (QWidget *item : items)
        if (item != focus && item != m_timeline)
            zones << item;
    const bool large = m_inputs.formFactor == SolvaneFormFactor::large;
    if (!host->layout() || large != m_laidLarge) {
        // Deleting a layout takes its nested layouts with it but leaves the widgets alive, so
        // m_outer and m_zoneColumn must both be set again below.
        delete host->layout();
        m_laidLarge = large;
        m_outer = new QVBoxLayout(host);
        m_outer->setContentsMargins(0, 0, 0, 0);
        m_outer->setSpacing(0);
        m_zoneColumn = new QVBoxLayout;
        m_zoneColumn->setContentsMargins(0, 0, 0, 0);
        m_zoneColumn->setSpacing(0);
        // The trailing stretch takes up spare height, so the zones stay packed at the top.
        m_zoneColumn->addStretch(1);
        if (large) {
            auto *split = new QHBoxLayout;
            split->setContentsMargins(0, 0, 0, 0);
            split->setSpacing(int(spacing().xl));
            split->addLayout(m_zoneColumn, kZonesShare);
            split->addWidget(m_timeline, kTimelineShare, Qt::AlignTop);
            m_outer->addLayout(split);
        } else {
            m_outer->addLayout(m_zoneColumn);
            m_outer->addWidget(m_timeline);
        }
    }
    // The focus card stands above both columns.
    QLayoutItem *top = m_outer->count() > 0 ? m_outer->itemAt(0) : nullptr;
    // An item that holds a layout has no widget, so a first item with one is the focus card,
    // unless it is the timeline.
    const bool hasFocusItem = top && top->widget() && top->widget() != m_timeline;
    if (hasFocusItem && top->widget() != focus) {
        // Once the card is taken its gap moves up to index 0, hence the same call twice. This
        // deletes the layout items and not the card.
        delete m_outer->takeAt(0); // the card
        delete m_outer->takeAt(0); // its gap
    }
    if (focus && !(m_outer->count() > 0 && m_outer->itemAt(0)->widget() == focus)) {
        // Both go in at index 0, gap first, so the card ends up above its gap.
        m_outer->insertSpacing(0, int(spacing().lg));
        m_outer->insertWidget(0, focus);
    }
    syncColumnOrder(m_zoneColumn, zones);
    // The timeline follows the zones with a gap, or stands alone.
    const int gap = !large && (focus || !zones.isEmpty()) ? int(spacing().lg) : 0;
    m_zoneColumn->setContentsMargins(0, 0, 0, gap);
    m_timeline->show();
}

QStringList AlertsBody::displayKeys() const
{
    QStringList keys = m_resort->keys();
    keys << QStringLiteral("alerts-timeline");
    return keys;
}

QWidget *AlertsBody::breachHeader() const
{
    return m_breachHeader;
}

void AlertsBody::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    placeChip();
}

void AlertsBody::placeChip()
{
    const QSize hint = m_chip->sizeHint();
    // Centred 4 px below the top edge: a 120 px chip in a body 400 px wide starts at x = 140. It
    // lies outside the scrolled content and stays put while the list moves.
    m_chip->setGeometry((width() - hint.width()) / 2, 4, hint.width(), hint.height());
}

// Watches the whole application's mouse events, to know when the pointer is held down in the list.
// It consumes nothing.
bool AlertsBody::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Qt sends a double-click event in place of the second press, so without it that press would
    // be missed.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto *w = qobject_cast<QWidget *>(watched);
        QWidget *viewport = m_scroll->viewport();
        // One press can pass here several times as it travels up through the parents, and another
        // button may join it. The flag lets only the first count, so each pointerDown gets one
        // pointerUp.
        if (!m_mouseDown && w && (w == viewport || viewport->isAncestorOf(w))) {
            m_mouseDown = true;
            m_interaction->pointerDown();
        }
    } else if (type == QEvent::MouseButtonRelease) {
        // Wherever the release lands (a sheet may have opened meanwhile), the pointer is up.
        if (m_mouseDown && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_mouseDown = false;
            m_interaction->pointerUp();
        }
    } else if (type == QEvent::ApplicationDeactivate && m_mouseDown) {
        m_mouseDown = false;
        m_interaction->pointerUp();
    }
    return ThemedWidget::eventFilter(watched, event);
}

// Lets the waiting alarms in: they are released first, then the list moves to the top and a build
// is queued to show them.
void AlertsBody::releaseHeld()
{
    m_held.release();
    m_chip->hide();
    // Tests whether the list is on show, not whether it is scrolled: an offset of 0 counts as
    // well.
    if (scrollOffset())
        m_tracker->animateTo(0, kBodyScroll); // the list's own scroll, whatever the motion setting
    scheduleRebuild();
}

void AlertsBody::scrollToBreaches()
{
    // The breach header may not stand yet (the readings still load): the
    // scroll waits for it.
    m_breachScrollPending = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<AlertsBody>(this)] {
            if (self)
                self->scrollToBreachHeaderNow();
        },
        Qt::QueuedConnection);
}

// Called from scrollToBreaches and from each build while a scroll is pending. Until the body is
// visible and the header exists it returns with the request still standing.
void AlertsBody::scrollToBreachHeaderNow()
{
    if (!m_breachScrollPending || !isVisible() || !m_breachHeader)
        return;
    // Delivers waiting layout requests now, so that the position read below is the settled one.
    // The header is checked again because handling those events may have removed it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!m_breachHeader)
        return;
    m_breachScrollPending = false;
    const int y = m_breachHeader->mapTo(m_content, QPoint()).y();
    const auto duration = ControlAnimation::animationsEnabled() ? kBodyScroll : std::chrono::milliseconds(0);
    m_tracker->animateTo(y, duration);
}

void AlertsBody::scrollToArrival()
{
    if (!m_lastArrivalId || !isVisible())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The arrival may have no row, for instance while it is held back; then the list stays where
    // it is.
    QWidget *row = m_items.value(QStringLiteral("alert-") + *m_lastArrivalId);
    if (!row || !row->isVisible())
        return;
    const int y = row->mapTo(m_content, QPoint()).y();
    const int view = m_scroll->viewport()->height();
    // With a 600 px viewport and a 100 px row at y = 1000, 500 px are free and 15% of that is 75,
    // so the list goes to 925 and the row stands 75 px below the top edge.
    const int target = int(std::lround(y - (view - row->height()) * kArrivalAlignment));
    m_tracker->animateTo(target, std::chrono::milliseconds(0));
}

// A second tap while the first is under way is dropped by fingerprint. The mark is set before the
// queued build, so the row can show that the write is running.
void AlertsBody::acknowledge(const Alert &alert)
{
    if (m_acknowledging.contains(alert.fingerprint))
        return;
    m_acknowledging.insert(alert.fingerprint);
    scheduleRebuild();
    // The messenger first: the outcome shows even when the screen went meanwhile.
    const QPointer<SolvaneSnackHost> host(SolvaneSnackHost::of(this));
    const QPointer<AlertsBody> self(this);
    async::spawn(runAcknowledge(self, host, &m_container, alert), QStringLiteral("alerts acknowledge"));
}

// Works on its own copies and guarded pointers, because the body may be destroyed while the write
// is awaited. The container is a plain pointer and has to outlive the task.
QCoro::Task<> AlertsBody::runAcknowledge(QPointer<AlertsBody> self, QPointer<SolvaneSnackHost> host,
                                         reactive::Container *container, Alert alert)
{
    // Read before the wait, because the place on show may be another one by the time the answer
    // comes.
    const QString madeIn = host ? host->currentPlace() : QString();
    std::exception_ptr failure;
    alerts::AlertWriteOutcome outcome = alerts::AlertWriteOutcome::answered;
    try {
        // Inside the try, so that an exception thrown by the call itself is kept the same way as
        // one from the await.
        auto acking = container->notifier(alerts::alertAckProvider).acknowledge(alert);
        outcome = co_await std::move(acking);
    } catch (...) {
        failure = std::current_exception();
    }
    // Told before the check on self, so the outcome does not depend on the body still being there;
    // only the retry does.
    alerts::tellAcknowledgeOutcome(host, madeIn, failure, outcome, [self, alert] {
        if (self)
            self->acknowledge(alert);
    });
    if (!self)
        co_return;
    // Removed after success and failure alike. Were it left in, the guard in acknowledge would
    // drop every further attempt on this alert.
    self->m_acknowledging.remove(alert.fingerprint);
    self->scheduleRebuild();
}

void AlertsBody::drill(const QString &uid, std::optional<qint64> panelId)
{
    // Without a navigation callback a drill does nothing.
    if (m_go)
        m_go(alertDrillLocation(uid, panelId));
}

void AlertsBody::inspect(qint64 panelId)
{
    async::spawn(overview::showBreachInspector(this, m_container, panelId, m_go),
                 QStringLiteral("alerts breach"));
}

} // namespace vo::alert_screens
