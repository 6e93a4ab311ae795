/*
 * Builds the active site's alert list and carries the writes that acknowledge, shelve and unshelve
 * an alert. A list build draws on one shared read per key of site, source and generation; the
 * read's ticket, drawn before it starts, lets acknowledgements confirmed later be laid over its
 * result. A write passes the gate, is sent once, and if its failure leaves the outcome open the
 * alerts are read back and compared with the alert as it was before. Writes end by moving the
 * generation on and invalidating the lists, which must happen in that order. The coalescer and the
 * acknowledgement state are what builds and writes share.
 */
#include "app/features/alerts/alert_provider.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_source.h"
#include "lib/async/cancellation.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"
#include "lib/reactive/pending_read.h"

#include <QHash>

#include <algorithm>

namespace vo::alerts {

namespace {

// The read-only gate, as every write passes it first.
void gate(reactive::Container &c)
{
    // Called before a write records or sends anything, so a refusal leaves no pending
    // acknowledgement behind.
    requireActionsAllowed(c.read(actingAsProvider));
}

} // namespace

// Named, not anonymous: the write coroutines' frames hold these.
namespace write_check {

// What the alerts read back after a write whose answer was lost show of it.
enum class Seen { done, notDone, unknown };
enum class Write { acknowledge, shelve, unshelve };

// The alert as the list read back has it: the same entry, else the one with
// the same labels (an alert is listed under its Grafana fingerprint while
// GoAlert cannot be read, under GoAlert's id otherwise).
const Alert *sameAlert(const std::vector<Alert> &list, const Alert &alert)
{
    // The whole list is searched by fingerprint before labels are tried, so an exact entry wins
    // over an earlier one with equal labels. The pointer returned points into `list` and lives
    // only as long as it does.
    for (const Alert &a : list)
        if (a.fingerprint == alert.fingerprint)
            return &a;
    // Two alerts without labels would compare equal, so an alert with none is matched by
    // fingerprint alone.
    if (!alert.labels.empty())
        for (const Alert &a : list)
            if (a.labels == alert.labels)
                return &a;
    return nullptr;
}

// Matches by GoAlert id alone. If alert 41 is not in the list, the answer is unknown rather than
// notDone, because absence does not say whether the acknowledgement arrived.
Seen ackSeen(const std::vector<Alert> &list, const Alert &alert)
{
    // The first test matters: two empty optionals compare equal, so without it an alert lacking an
    // id would match any other that lacks one.
    for (const Alert &a : list)
        if (a.goAlertId && a.goAlertId == alert.goAlertId)
            return a.acknowledged ? Seen::done : Seen::notDone;
    return Seen::unknown; // closed meanwhile, or GoAlert unread
}

// `alert` must be the copy taken before the write, since its silences are the baseline. With {s1}
// before, {s1, s2} now means done, and {s1} or nothing now means notDone.
Seen shelveSeen(const std::vector<Alert> &list, const Alert &alert)
{
    const Alert *now = sameAlert(list, alert);
    if (!now)
        return Seen::unknown;
    for (const QString &id : now->silencedBy)
        if (!alert.silencedBy.contains(id))
            return Seen::done; // a silence it did not have
    return Seen::notDone;
}

// Looks only at the silences the alert had before the write. With {s1, s2} before, {s2} now means
// notDone, while {s3} now means done although the alert is still shelved by a newer silence.
Seen unshelveSeen(const std::vector<Alert> &list, const Alert &alert)
{
    const Alert *now = sameAlert(list, alert);
    if (!now)
        return Seen::unknown;
    for (const QString &id : alert.silencedBy)
        if (now->silencedBy.contains(id))
            return Seen::notDone;
    return Seen::done;
}

Seen seenIn(const std::vector<Alert> &list, Write write, const Alert &alert)
{
    switch (write) {
    case Write::acknowledge: return ackSeen(list, alert);
    case Write::shelve: return shelveSeen(list, alert);
    case Write::unshelve: return unshelveSeen(list, alert);
    }
    return Seen::unknown;
}

// Asks the source directly, not through the coalescer, so it cannot join a read begun before the
// write. A failed read gives unknown instead of throwing, which leaves the write's own failure for
// settle to judge.
QCoro::Task<Seen> readBack(std::shared_ptr<AlertSource> source, Write write, Alert alert)
{
    try {
        auto reading = source->activeAlerts();
        const std::vector<Alert> list = co_await std::move(reading);
        co_return seenIn(list, write, alert);
    } catch (...) {
        co_return Seen::unknown;
    }
}

// The list last read shows the alert acknowledged.
bool shownAcknowledged(const AlertFetchCoalescer &coalescer, const Alert &alert)
{
    // `shown` keeps the read as it came, without the overlays, so this tells what the backend said
    // and not what the screen displays.
    return coalescer.shown && ackSeen(coalescer.shown->read.alerts, alert) == Seen::done;
}

// An acknowledgement known to be done: lists read before this must not show it undone.
void confirmAck(reactive::Container &c, const std::optional<Site> &site, const Alert &alert)
{
    if (site)
        c.read(alertAckStateProvider)
            ->confirm(site->slug, alert.goAlertId ? QString::number(*alert.goAlertId) : alert.fingerprint);
}

// A 502 or 504 came, rather than no answer at all.
bool serverError(const std::exception_ptr &failure)
{
    // A failure that is no AppException counts as a lost answer, just as a NetworkException does.
    const AppExceptionPtr app = appExceptionOf(failure);
    return app && !dynamic_cast<const NetworkException *>(app.get());
}

// Returns only for done and throws for the rest, so callers must finish their cleanup and refresh
// first. The middle argument of the exception says whether the write may still have taken effect:
// false for notDone, true for unknown.
AlertWriteOutcome settle(Seen seen, const std::exception_ptr &failure)
{
    const bool server = serverError(failure);
    switch (seen) {
    case Seen::done:
        return server ? AlertWriteOutcome::doneDespiteServerError : AlertWriteOutcome::doneDespiteLostAnswer;
    case Seen::notDone:
        throw AlertWriteUnsettled(QStringLiteral("it did not go through. Try again."), false, server);
    case Seen::unknown: break;
    }
    throw AlertWriteUnsettled(
        QStringLiteral("it may have gone through. Check the list before trying again."), true, server);
}

} // namespace write_check

using write_check::Seen;
using write_check::Write;

// Covers the same three fields as the key's equality, with the source taken by address; a field
// added to the key belongs in both.
std::size_t AlertFetchKeyHash::operator()(const AlertFetchKey &k) const
{
    return qHashMulti(0, k.slug, quintptr(k.source), k.generation);
}

// Generation, last shown read and landed read pass from one build to the next, so they must
// outlive the list provider, which is disposed when unwatched.
const reactive::Provider<std::shared_ptr<AlertFetchCoalescer>> alertFetchCoalescerProvider =
    reactive::Provider<std::shared_ptr<AlertFetchCoalescer>>(
        QStringLiteral("alertFetchCoalescerProvider"),
        [](reactive::Ref &) { return std::make_shared<AlertFetchCoalescer>(); })
        .keepAlive();

bool alertPriorityLess(const Alert &a, const Alert &b)
{
    if (a.acknowledged != b.acknowledged)
        return !a.acknowledged;
    // A lower enum value is the more severe one here and in worseAlarm, so reordering the
    // severities would change both sorts.
    if (a.severity != b.severity)
        return int(a.severity) < int(b.severity);
    // An invalid QDateTime compares less than any valid one, which puts unknown starts last.
    return a.startsAt > b.startsAt;
}

void sortByPriority(std::vector<Alert> &alerts)
{
    // Stable, so alerts equal in all three respects keep the order they were read in and do not
    // swap places between refreshes.
    std::stable_sort(alerts.begin(), alerts.end(), alertPriorityLess);
}

namespace {

// 0: nobody has answered it; 1: acknowledged; 2: set aside by a shelve or the viewer's mute.
int answeredRank(const Alert &a, const QSet<QString> &muteKeys)
{
    // Tested before the acknowledgement, so an alert both acknowledged and shelved ranks 2, not 1.
    if (isSetAside(a, muteKeys))
        return 2;
    return a.acknowledged ? 1 : 0;
}

} // namespace

bool isSetAside(const Alert &alert, const QSet<QString> &muteKeys)
{
    return alert.isShelved() || isMutedForMe(alert, muteKeys);
}

// The rank outweighs severity: a shelved alarm of the highest severity (rank 2) comes after an
// acknowledged one of the lowest (rank 1).
bool worseAlarm(const Alert &a, const Alert &b, const QSet<QString> &muteKeys)
{
    const int ra = answeredRank(a, muteKeys);
    const int rb = answeredRank(b, muteKeys);
    if (ra != rb)
        return ra < rb;
    if (a.severity != b.severity)
        return int(a.severity) < int(b.severity);
    return a.startsAt > b.startsAt;
}

void sortWorstFirst(std::vector<Alert> &alerts, const QSet<QString> &muteKeys)
{
    std::stable_sort(alerts.begin(), alerts.end(),
                     [&muteKeys](const Alert &a, const Alert &b) { return worseAlarm(a, b, muteKeys); });
}

// Named, not anonymous: the list's build frames hold these.
namespace list_merge {

QCoro::Task<AlertRead> ticketedRead(std::shared_ptr<AlertSource> source, quint64 ticket, FreshnessClock clock)
{
    AlertRead read;
    read.ticket = ticket;
    auto reading = source->activeAlerts();
    read.alerts = co_await std::move(reading);
    // Stamped once the answer is in, so the age shown counts from the end of the read. An empty
    // clock falls back to the system's UTC time.
    read.readAt = clock ? clock() : QDateTime::currentDateTimeUtc();
    co_return read;
}

// The list a read gives, with the acknowledgements confirmed since it began.
std::vector<Alert> listOf(AlertFetchCoalescer &coalescer, AlertAckState &acks, const AlertFetchKey &key,
                          AlertRead read)
{
    // Only a newer read replaces the shown one: if ticket 9 is shown and ticket 7 comes in late, 9
    // stays. The copy is taken before the overlays below, so later builds start from the backend's
    // own word.
    if (!coalescer.shown || coalescer.shown->read.ticket < read.ticket)
        coalescer.shown = AlertFetchCoalescer::Shown{key, read};
    acks.settle(key.slug, read.ticket);
    acks.overlay(key.slug, read);
    acks.holdPending(key.slug, read);
    // Sorted last, because the overlays can change which alerts count as acknowledged and that
    // decides the order.
    sortByPriority(read.alerts);
    return std::move(read.alerts);
}

// While a read is under way, the list last shown with what was confirmed
// after it, when that changes it: an acknowledgement the backend confirmed
// shows at once, not when the next read comes (a slow one can take long).
std::optional<std::vector<Alert>> meanwhile(const AlertFetchCoalescer &coalescer, const AlertAckState &acks,
                                            const AlertFetchKey &key)
{
    // The generation is left out of this test on purpose: right after a refresh the shown read has
    // an older one, yet it is still this site's list from this source.
    if (!coalescer.shown || coalescer.shown->key.slug != key.slug ||
        coalescer.shown->key.source != key.source)
        return std::nullopt;
    AlertRead read = coalescer.shown->read;
    const bool confirmed = acks.overlay(key.slug, read);
    // holdPending stands first so that it runs even when something was confirmed; with the
    // operands swapped, `||` would skip it and pending acknowledgements would go missing from the
    // list.
    if (!(acks.holdPending(key.slug, read) || confirmed))
        return std::nullopt;
    sortByPriority(read.alerts);
    return std::move(read.alerts);
}

// Hands the read to the next build once it ends.
QCoro::Task<> landWhenRead(async::SharedTask<AlertRead> reading, AlertFetchKey key,
                           std::weak_ptr<AlertFetchCoalescer> coalescer, std::weak_ptr<reactive::Ref> ref)
{
    // Keeps either the read or its failure. A failure is not thrown from this detached task but
    // stored, for the next build to rethrow.
    std::variant<AlertRead, std::exception_ptr> outcome;
    try {
        outcome = co_await reading;
    } catch (...) {
        outcome = std::current_exception();
    }
    const auto held = coalescer.lock();
    if (!held)
        co_return;
    // A slow read of an older generation must not displace a newer one: with generation 5 landed,
    // a read of generation 4 that ends later is dropped.
    if (!held->landed || held->landed->key.generation <= key.generation)
        held->landed = AlertFetchCoalescer::Landed{key, std::move(outcome)};
    // Comes after `landed` is set, since the rebuild this triggers looks there first. The weak
    // reference keeps the task from holding a disposed provider.
    if (const auto r = ref.lock(); r && r->mounted())
        r->invalidateSelf();
}

} // namespace list_merge

// Site and source are watched, so a change of either rebuilds the list. The coalescer and the
// acknowledgement state are merely read; whoever changes them has to invalidate this provider.
const reactive::FutureProvider<std::vector<Alert>> activeAlertsProvider(
    QStringLiteral("activeAlertsProvider"), [](reactive::Ref &ref) -> QCoro::Task<std::vector<Alert>> {
        const std::optional<Site> site = ref.watch(activeSiteProvider);
        if (!site) {
            // While the site list loads the build stays pending, because an empty result would
            // look like a site without alerts.
            if (ref.watch(clientsProvider).isLoading()) {
                auto pending = reactive::pendingUntilRebuilt<std::vector<Alert>>(ref);
                co_return co_await pending;
            }
            co_return std::vector<Alert>{};
        }
        // The last site's alerts are not this site's while its list loads.
        ref.belongsTo(site->slug);
        std::shared_ptr<AlertSource> source = ref.watch(alertSourceProvider);
        auto coalescer = ref.read(alertFetchCoalescerProvider);
        auto acks = ref.read(alertAckStateProvider);
        const AlertFetchKey key{site->slug, source.get(), coalescer->generation()};
        // The whole key must match, so a read that landed before a refresh or a site change is not
        // used.
        if (coalescer->landed && coalescer->landed->key == key) {
            // Taken out and cleared before a failure is rethrown, so one failed read is reported
            // once and the next build reads again.
            auto outcome = std::move(coalescer->landed->outcome);
            coalescer->landed.reset();
            if (const auto *failure = std::get_if<std::exception_ptr>(&outcome))
                std::rethrow_exception(*failure);
            co_return list_merge::listOf(*coalescer, *acks, key, std::get<AlertRead>(std::move(outcome)));
        }
        FreshnessClock clock = ref.read(freshnessClockProvider);
        // The ticket is drawn inside the lambda, when a read really starts; a build that joins a
        // running read goes by that read's ticket.
        auto shared = coalescer->flight.run(
            key, [source, acks, clock] { return list_merge::ticketedRead(source, acks->ticket(), clock); });
        if (!shared.isSettled()) {
            // With something confirmed or pending to show, the build ends now with the earlier
            // list, and landWhenRead triggers another build when the read is over. Otherwise it
            // waits for the read below.
            if (auto shown = list_merge::meanwhile(*coalescer, *acks, key)) {
                async::spawn(list_merge::landWhenRead(shared, key, coalescer, ref.weak_from_this()),
                             QStringLiteral("alert list"));
                co_return std::move(*shown);
            }
        }
        AlertRead read = co_await shared;
        co_return list_merge::listOf(*coalescer, *acks, key, std::move(read));
    });

std::optional<QDateTime> alertListReadAt(reactive::Container &container)
{
    const std::optional<Site> site = container.read(activeSiteProvider);
    const auto coalescer = container.read(alertFetchCoalescerProvider);
    // After a site switch `shown` can still hold the former site's read, whose time must not pass
    // for this site's.
    if (!site || !coalescer->shown || coalescer->shown->key.slug != site->slug ||
        !coalescer->shown->read.readAt.isValid())
        return std::nullopt;
    return coalescer->shown->read.readAt;
}

void refreshAlertLists(reactive::Container &container)
{
    // Must precede the invalidations: a rebuild under the old generation could join the read
    // already under way and miss the change.
    container.read(alertFetchCoalescerProvider)->advance();
    container.invalidate(activeAlertsProvider);
    container.invalidate(alertHistoryProvider);
}

QCoro::Task<AlertWriteOutcome> AlertAck::acknowledge(Alert alert)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    auto source = c.read(alertSourceProvider);
    const std::optional<Site> site = c.read(activeSiteProvider);
    // Shown as being acknowledged until the answer comes, whatever the lists read meanwhile.
    const std::shared_ptr<AlertAckState> acks = c.read(alertAckStateProvider);
    // Fixed before the first wait, so begin and end name the same site even if the user switches
    // sites meanwhile.
    const QString slug = site ? site->slug : QString();
    acks->begin(slug, alert);
    // Kept for later because a coroutine cannot co_await inside a catch handler, and the read-back
    // has to wait.
    std::exception_ptr failure;
    try {
        auto acking = source->acknowledge(alert);
        co_await std::move(acking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Runs even when the notifier is no longer mounted, since this frame shares ownership of
        // `acks`; without it the alert would stay pending. What touches the container does need
        // the mounted() checks.
        acks->end(slug, alert);
        if (mounted())
            write_check::confirmAck(c, site, alert);
        if (mounted())
            refreshAlertLists(c);
        co_return AlertWriteOutcome::answered;
    }
    // The failure is definite, so nothing is read back and the caller gets it unchanged.
    if (!writeOutcomeUnknown(failure)) {
        acks->end(slug, alert);
        // A list read meanwhile that said it was acknowledged was held behind
        // the wait: the backend's word shows again.
        if (mounted() && write_check::shownAcknowledged(*c.read(alertFetchCoalescerProvider), alert))
            c.invalidate(activeAlertsProvider);
        std::rethrow_exception(failure);
    }
    // No answer: still being acknowledged until the alerts read back tell.
    auto reading = write_check::readBack(source, Write::acknowledge, alert);
    const Seen seen = co_await std::move(reading);
    acks->end(slug, alert);
    // Confirmed before the refresh, so the rebuilt list can already carry the acknowledgement.
    if (seen == Seen::done && mounted())
        write_check::confirmAck(c, site, alert);
    if (mounted())
        refreshAlertLists(c);
    // Last, because it throws unless the write is seen done, and the refresh must have happened by
    // then.
    co_return write_check::settle(seen, failure);
}

bool acknowledgeUnderWay(reactive::Container &container, const Alert &alert)
{
    const std::optional<Site> site = container.read(activeSiteProvider);
    return site && container.read(alertAckStateProvider)->acknowledging(site->slug, alert);
}

QCoro::Task<AlertWriteOutcome> AlertSilence::shelve(Alert alert, QDateTime until)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    // Stays empty when nobody is signed in; the silence is then sent without a creator.
    std::optional<QString> creator;
    if (const Authenticated *session = signedInSessionOf(c.read(sessionStateProvider)))
        creator = session->email;
    auto source = c.read(alertSourceProvider);
    std::exception_ptr failure;
    try {
        auto silencing = source->silence(alert, creator, until);
        co_await std::move(silencing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (mounted())
            refreshAlertLists(c);
        co_return AlertWriteOutcome::answered;
    }
    if (!writeOutcomeUnknown(failure))
        std::rethrow_exception(failure);
    // `alert` still lists the silences from before the write, which is what shelveSeen compares
    // against.
    auto reading = write_check::readBack(source, Write::shelve, alert);
    const Seen seen = co_await std::move(reading);
    if (mounted())
        refreshAlertLists(c);
    co_return write_check::settle(seen, failure);
}

QCoro::Task<AlertWriteOutcome> AlertSilence::unshelve(Alert alert)
{
    auto hold = this->hold();
    reactive::Container &c = ref().container();
    gate(c);
    auto source = c.read(alertSourceProvider);
    std::exception_ptr failure;
    try {
        auto removing = source->unsilence(alert);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Stays empty when the outcome is already known, by an answer or a definite failure; the steps
    // after the refresh choose by that.
    std::optional<Seen> seen;
    if (failure && writeOutcomeUnknown(failure)) {
        auto reading = write_check::readBack(source, Write::unshelve, alert);
        seen = co_await std::move(reading);
    }
    // Ahead of every throw: if the first of two silences was deleted and the second refused, the
    // lists are read afresh before the refusal is rethrown.
    if (mounted())
        refreshAlertLists(c);
    if (seen)
        co_return write_check::settle(*seen, failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return AlertWriteOutcome::answered;
}

const reactive::NotifierProvider<AlertAck> alertAckProvider =
    reactive::NotifierProvider<AlertAck>(QStringLiteral("alertAckProvider")).keepAlive();
const reactive::NotifierProvider<AlertSilence> alertSilenceProvider =
    reactive::NotifierProvider<AlertSilence>(QStringLiteral("alertSilenceProvider")).keepAlive();

} // namespace vo::alerts
