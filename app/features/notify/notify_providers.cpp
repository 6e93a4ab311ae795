/*
 * Loads one site's routing document into an async notifier and sends changes to it through a
 * single path, runWrite. The public write methods are thin: each supplies the client call, a
 * NotifyWrite that describes the change, and a function that rebuilds the answer from a document
 * read again. runWrite makes the call once and refreshes the shown document. It judges the change
 * from that document only when the answer was lost or a removal met a 404. build, reload and
 * refresh all advance m_reads, so a slow reload or refresh cannot overwrite what a later read
 * brought.
 */
#include "app/features/notify/notify_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/admin/read_only_gate.h"

#include <algorithm>
#include <optional>

namespace vo {

// Both providers are watched before the first suspension, so a change of client or of effective
// identity runs the build again. The other methods use ref().read, because an action must not add
// a dependency.
QCoro::Task<NotifySelf> SelfNotify::build(const QString &site)
{
    // Counting the build as a read makes a reload or refresh still under way from before the
    // rebuild drop its answer.
    ++m_reads;
    // The coroutine keeps its own copy, since a reference parameter may no longer be valid after a
    // suspension.
    const QString slug = site;
    std::shared_ptr<OrbendNotifyClient> client = ref().watch(orbendNotifyClientProvider);
    // Another person's routing is read when the app is shown for someone else.
    ref().watch(effectiveIdentityProvider);
    co_return co_await client->read(slug);
}

// Touches the state only once the read has ended, which is what keeps the old document on screen
// meanwhile.
QCoro::Task<void> SelfNotify::reload()
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    // The ticket of this read. If this one is 4 and a write's refresh then takes 5, answer 4 is
    // dropped at the check below even when it arrives last.
    const std::uint64_t mine = ++m_reads;
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    const QString site = arg();
    std::optional<NotifySelf> document;
    std::exception_ptr failure;
    try {
        document = co_await client->read(site);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked after the await because the notifier can be unmounted, or a newer read started,
    // while this one was suspended. A superseded failure is dropped as well, so it cannot replace
    // newer data with an error.
    if (!mounted() || mine != m_reads)
        co_return;
    if (document)
        setData(std::move(*document));
    else
        setError(failure);
}

// The read that follows a write. Unlike reload it never sets an error and never throws a failed
// read on, so a write's own outcome is not hidden by trouble with the read after it.
QCoro::Task<std::optional<NotifySelf>> SelfNotify::refresh(After after)
{
    auto hold = this->hold();
    if (!mounted())
        co_return std::nullopt;
    const std::uint64_t mine = ++m_reads;
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    const QString site = arg();
    std::optional<NotifySelf> document;
    try {
        document = co_await client->read(site);
    } catch (...) {
        // Below: the unknown document, or what was shown.
    }
    // A superseded read is not shown, but its document still goes back to runWrite, which needs it
    // to judge a lost answer.
    if (!mounted() || mine != m_reads)
        co_return document;
    // An unknown document is shown after an answer or a refusal, but not after a lost answer. A
    // failed read changes the state only after an answer.
    if (document && !(after == After::lostAnswer && document->unknown))
        setData(*document);
    else if (!document && after == After::answer)
        // The change went through, so what was shown is out of date.
        setData(NotifySelf::unknownDocument());
    co_return document;
}

namespace {

// Keeps the cause and the status, so callers can still tell failures apart by them, and changes
// only the sentence shown.
NotifyException withMessage(const NotifyException &failure, QString message)
{
    return NotifyException(failure.cause, failure.status, std::nullopt, std::move(message));
}

} // namespace

// Three endings are possible: the call's own answer, an answer rebuilt by fromReadBack, or an
// exception. The call is never repeated here, since a lost answer may belong to a change that
// already landed and a second try could apply it twice.
template <typename T>
QCoro::Task<T> SelfNotify::runWrite(std::function<QCoro::Task<T>(OrbendNotifyClient &)> call,
                                    NotifyWrite write, FromReadBack<T> fromReadBack)
{
    auto hold = this->hold();
    // Throws before the client is even fetched, so a blocked action sends nothing and starts no
    // read.
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    // The document as it stood before the call, for comparison with the one read afterwards. It
    // has to be copied now because refresh replaces the state. It stays empty when nothing known
    // was shown.
    std::optional<NotifySelf> before;
    if (const NotifySelf *shown = state().valueOrNull(); shown && !shown->unknown)
        before = *shown;
    std::optional<T> result;
    // The exception is stored and handled further down because C++ does not allow co_await inside
    // a catch handler, and each failure path has to await a refresh.
    std::exception_ptr failure;
    try {
        result = co_await call(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen is brought up to date before the caller resumes. The refresh result is ignored:
    // the call succeeded, so its own answer is returned even when the read after it fails.
    if (!failure) {
        if (mounted())
            co_await refresh(After::answer);
        co_return std::move(*result);
    }

    // Empty when the exception is of another kind. Then lost and goneAlready are both false, and
    // the original exception is rethrown below.
    const std::optional<NotifyException> refused = notifyFailureIn(failure);
    const bool lost = refused && writeOutcomeUnknown(*refused->cause);
    // Nothing left to remove is what the removal was for.
    const bool goneAlready =
        refused && write.kind == NotifyWrite::Kind::deleteMethod && refused->status == 404;
    // A plain refusal. A status of 500 or more without a message gets the general server fault
    // text, while a 409, or a 500 that brought its own sentence, is rethrown unchanged.
    if (!lost && !goneAlready) {
        if (mounted())
            co_await refresh(After::refusal);
        if (refused && refused->status && *refused->status >= 500 && !refused->message) {
            QString text = notifyServerFaultText();
            throw withMessage(*refused, std::move(text));
        }
        std::rethrow_exception(failure);
    }

    // From here on refused holds a value, because lost and goneAlready both require it, so
    // dereferencing it below is sound.
    std::optional<NotifySelf> after;
    // A 404 on a removal counts as an answer, so a failed read then shows the unknown document.
    // After a lost answer a failed read leaves the old one in place.
    if (mounted())
        after = co_await refresh(lost ? After::lostAnswer : After::answer);
    if (after && !after->unknown) {
        const NotifyReadBack read = notifyReadBackOf(write, before, *after);
        switch (read.verdict) {
        case NotifyReadBack::Verdict::done:
            co_return fromReadBack(read, *after);
        case NotifyReadBack::Verdict::notDone:
            // The removal got a 404 but the method is still listed, so the 404 was not about a
            // method already gone and the original failure is passed on.
            if (goneAlready)
                std::rethrow_exception(failure);
            {
                QString text = notifyNotDoneText(write, before);
                throw withMessage(*refused, std::move(text));
            }
        case NotifyReadBack::Verdict::cannotTell:
            break;
        }
        // The flag tells the text that the list was read again, although it did not settle the
        // question. The last throw in this function passes false, for a list that could not be
        // read.
        QString text = notifyUnconfirmedText(write, before, true);
        throw withMessage(*refused, std::move(text));
    }
    // No usable document came back, but the 404 alone shows that the method is gone, so the
    // removal ends as done. The callback gets an unknown document and must not draw conclusions
    // from its empty lists.
    if (goneAlready) {
        const NotifyReadBack done{NotifyReadBack::Verdict::done, std::nullopt};
        const NotifySelf unknown = NotifySelf::unknownDocument();
        co_return fromReadBack(done, unknown);
    }
    QString text = notifyUnconfirmedText(write, before, false);
    throw withMessage(*refused, std::move(text));
}

namespace {

NotifyWrite aboutMethod(NotifyWrite::Kind kind, const QString &methodId)
{
    NotifyWrite write;
    write.kind = kind;
    write.methodId = methodId;
    return write;
}

// The method as read again; the write's verdict was done, so it is there.
NotifyMethod readMethod(const NotifyReadBack &read, const NotifySelf &)
{
    return read.method.value_or(NotifyMethod{});
}

} // namespace

// The lambdas capture copies, so nothing in them depends on this call's parameters.
QCoro::Task<NotifyAddReceipt> SelfNotify::addMethod(QString channel, QString label, QString value)
{
    const QString site = arg();
    // Declared as a std::function, as is fromReadBack, because runWrite deduces T from these types
    // and a bare lambda would not match its parameters.
    std::function<QCoro::Task<NotifyAddReceipt>(OrbendNotifyClient &)> call =
        [site, channel, label, value](OrbendNotifyClient &client) {
            return client.addMethod(site, channel, label, value);
        };
    NotifyWrite write;
    write.kind = NotifyWrite::Kind::addMethod;
    write.channel = channel;
    write.label = label;
    // The backend sends the code as it adds the method, and a sent code starts its cool-down.
    FromReadBack<NotifyAddReceipt> fromReadBack = [](const NotifyReadBack &read, const NotifySelf &) {
        NotifyAddReceipt receipt;
        if (read.method) {
            receipt.id = read.method->id;
            // Inferred, as the document has no field for it: a cool-down end means that a code
            // went out, and no cool-down end gives false.
            receipt.verificationSent = read.method->cooldownEndsAt.has_value();
            receipt.cooldownEndsAt = read.method->cooldownEndsAt;
        }
        return receipt;
    };
    co_return co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<NotifyMethod> SelfNotify::verify(QString methodId, qint64 code)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, code](OrbendNotifyClient &client) { return client.verify(site, methodId, code); };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::verify, methodId);
    FromReadBack<NotifyMethod> fromReadBack = readMethod;
    co_return co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<NotifyResendReceipt> SelfNotify::resend(QString methodId)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyResendReceipt>(OrbendNotifyClient &)> call =
        [site, methodId](OrbendNotifyClient &client) { return client.resend(site, methodId); };
    FromReadBack<NotifyResendReceipt> fromReadBack = [](const NotifyReadBack &read, const NotifySelf &) {
        NotifyResendReceipt receipt;
        if (read.method)
            receipt.cooldownEndsAt = read.method->cooldownEndsAt;
        return receipt;
    };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::resend, methodId);
    co_return co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<NotifyMethod> SelfNotify::setRules(QString methodId, std::vector<qint64> minutes,
                                               bool acknowledgeSilent)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, minutes, acknowledgeSilent](OrbendNotifyClient &client) {
            return client.setRules(site, methodId, minutes, acknowledgeSilent);
        };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::setRules, methodId);
    // The minutes go into both the request and the write, so that a lost answer can be checked
    // against what was asked. acknowledgeSilent goes into the request only.
    write.minutes = minutes;
    FromReadBack<NotifyMethod> fromReadBack = readMethod;
    co_return co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<void> SelfNotify::rename(QString methodId, QString label)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, label](OrbendNotifyClient &client) { return client.rename(site, methodId, label); };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::rename, methodId);
    write.label = label;
    FromReadBack<NotifyMethod> fromReadBack = readMethod;
    // The method that comes back is dropped. The await still matters, since it carries failures to
    // the caller.
    co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<void> SelfNotify::setStatusUpdates(QString methodId, bool on)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call = [site, methodId,
                                                                           on](OrbendNotifyClient &client) {
        return client.setStatusUpdates(site, methodId, on);
    };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::setStatusUpdates, methodId);
    write.on = on;
    FromReadBack<NotifyMethod> fromReadBack = readMethod;
    co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<NotifyDeleteReceipt> SelfNotify::deleteMethod(QString methodId)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyDeleteReceipt>(OrbendNotifyClient &)> call =
        [site, methodId](OrbendNotifyClient &client) { return client.deleteMethod(site, methodId); };
    // The backend warns when no live method is left; the document read again tells the same.
    FromReadBack<NotifyDeleteReceipt> fromReadBack = [](const NotifyReadBack &, const NotifySelf &after) {
        NotifyDeleteReceipt receipt;
        // An unknown document lists no methods, which would look like nobody being reachable, so
        // no warning is given.
        if (after.unknown)
            return receipt;
        const bool anyLive =
            std::any_of(after.methods.begin(), after.methods.end(),
                        [](const NotifyMethod &m) { return m.state == NotifyMethodState::live; });
        // Also true for an empty list. One silent and one stopped method give the warning; a
        // single live one is enough to avoid it.
        if (!anyLive)
            receipt.warning = QStringLiteral("no_reachable_method_left");
        return receipt;
    };
    NotifyWrite write = aboutMethod(NotifyWrite::Kind::deleteMethod, methodId);
    co_return co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

QCoro::Task<void> SelfNotify::setPush(bool on)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call = [site,
                                                                           on](OrbendNotifyClient &client) {
        return on ? client.enablePush(site) : client.disablePush(site);
    };
    // Push is switched per site, so the write names no method and carries only the wanted setting.
    NotifyWrite write;
    write.kind = NotifyWrite::Kind::setPush;
    write.on = on;
    FromReadBack<NotifyMethod> fromReadBack = readMethod;
    co_await runWrite(std::move(call), std::move(write), std::move(fromReadBack));
}

const reactive::AsyncNotifierFamily<SelfNotify, QString>
    selfNotifyProvider(QStringLiteral("selfNotifyProvider"));

const reactive::Provider<NotifyClock> notifyClockProvider = reactive::Provider<NotifyClock>(
    QStringLiteral("notifyClockProvider"),
    [](reactive::Ref &ref) -> NotifyClock { return ref.watch(freshnessClockProvider); });

// Gives a reading only for an identity failure. With no error, or an error of another kind, it
// returns none and the caller falls back on its usual wording.
std::optional<notify_copy::Reading> notSetUpReading(const reactive::AsyncValue<NotifySelf> &routing,
                                                    const QString &site)
{
    if (!routing.hasError())
        return std::nullopt;
    const std::optional<NotifyException> failure = notifyFailureIn(routing.error());
    if (!failure || !failure->isIdentityFailure())
        return std::nullopt;
    // The values follow the field order of Reading: attention, detail, headline. The last two are
    // both strings, so swapping them would compile and show the sentence as the headline.
    return notify_copy::Reading{
        true,
        notifyRefusalIn(routing.error())
            .value_or(site + QStringLiteral("'s alerting service could not match your account.")),
        QStringLiteral("Not set up")};
}

} // namespace vo
