/*
 * Loads the user's security overview and carries out changes to it. A change method passes the
 * gate, sends its request once and catches a failure; after an answer it reloads the overview,
 * after a failure it hands a Change to settle(). settle() decides whether the failure stands or
 * the outcome is unknown, and in the latter case reads the overview again and lets Change::shown
 * judge it. The shared state is the notifier's held overview, so whatever a method needs from the
 * old one must be taken before the first reload.
 */
#include "app/features/security/security_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/auth/passkey_login_preference.h"
#include "app/features/devices/device_copy.h"

#include <algorithm>
#include <vector>

namespace vo {

// A failed read is thrown from here, whereas reload() stores the error in the state.
QCoro::Task<SecurityOverview> SecurityOverviewNotifier::build()
{
    std::shared_ptr<OrbendSecurityClient> client = ref().watch(orbendSecurityClientProvider);
    co_return co_await client->get();
}

// Called outside the try blocks, so a refusal thrown here goes straight to the caller and never
// reaches settle(). It has to come before the request, as nothing later would stop it.
void SecurityOverviewNotifier::gate()
{
    requireActionsAllowed(ref().read(actingAsProvider));
}

std::shared_ptr<OrbendSecurityClient> SecurityOverviewNotifier::client()
{
    return ref().read(orbendSecurityClientProvider);
}

// Errors from the read end up in the state and are not thrown, so a change that succeeded is still
// reported as such when only the reload after it failed.
QCoro::Task<void> SecurityOverviewNotifier::reload()
{
    auto hold = this->hold();
    // Callers arrive here after awaits of their own, so the notifier may be gone already. The same
    // test is repeated after the read, since it can go away during that too.
    if (!mounted())
        co_return;
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    setLoading();
    try {
        SecurityOverview overview = co_await client->get();
        if (mounted())
            setData(std::move(overview));
    } catch (...) {
        if (mounted())
            setError(std::current_exception());
    }
}

namespace {

// With "Passkey sign-in" and "turned on" this gives "Passkey sign-in was not turned on: no answer
// came back, and nothing changed. Try again."
QString notMadeText(const QString &subject, const QString &verb)
{
    return subject + QStringLiteral(" was not ") + verb +
           QStringLiteral(": no answer came back, and nothing changed. Try again.");
}

// readAgain tells whether the overview was read after the change. It picks the closing sentence:
// the screen is current, or it may be out of date.
QString unconfirmedText(const QString &subject, const QString &verb, bool readAgain)
{
    const QString head =
        subject + QStringLiteral(" may have been ") + verb + QStringLiteral(", but no answer came back. ");
    if (readAgain)
        return head + QStringLiteral("What you see here is as the server has it now.");
    return head +
           QStringLiteral("Your sign-in settings could not be read again, so what is shown here may be out "
                          "of date.");
}

QString serverFaultText()
{
    return QStringLiteral("The server had a problem and could not do this. Try again in a moment.");
}

// Keeps the cause and status of the failure and replaces only its code and detail, so a handler
// can still look at what went wrong underneath.
StepUpException told(const StepUpException &failure, const char *code, QString text)
{
    return StepUpException(failure.cause, failure.status, QString::fromLatin1(code), std::move(text));
}

// The pointer leads into the given overview and is valid only as long as that overview is; null
// when the id is not listed.
const PasskeySummary *passkeyIn(const SecurityOverview &overview, const QString &id)
{
    for (const PasskeySummary &p : overview.passkeys)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool approverIn(const SecurityOverview &overview, const QString &deviceId)
{
    return std::any_of(overview.approvalDevices.begin(), overview.approvalDevices.end(),
                       [&](const ApprovalDeviceSummary &d) { return d.deviceId == deviceId; });
}

bool removedApproverIn(const SecurityOverview &overview, const QString &deviceId)
{
    return std::any_of(overview.removedApprovalDevices.begin(), overview.removedApprovalDevices.end(),
                       [&](const RemovedApprovalDevice &d) { return d.deviceId == deviceId; });
}

// A passkey the held overview did not list is the one just registered.
const PasskeySummary *newPasskeyIn(const SecurityOverview &overview, const std::vector<QString> &known)
{
    // The first unknown id in list order wins. The pointer belongs to the given overview, as in
    // passkeyIn().
    for (const PasskeySummary &p : overview.passkeys)
        if (std::find(known.begin(), known.end(), p.id) == known.end())
            return &p;
    return nullptr;
}

// The passkey as the cards name it, quoted.
QString passkeySubject(const SecurityOverview *held, const QString &id)
{
    const PasskeySummary *p = held ? passkeyIn(*held, id) : nullptr;
    // No overview, an unlisted id and a blank name all end in the same neutral wording, so a
    // sentence never starts with empty quotes.
    if (!p || p->name.trimmed().isEmpty())
        return QStringLiteral("This passkey");
    return QLatin1Char('"') + p->name + QLatin1Char('"');
}

// The approval device as its row names it.
QString approverSubject(const SecurityOverview *held, const QString &deviceId)
{
    // A label of blanks only counts as missing and gives way to the default name for the platform.
    const auto titled = [](const QString &label, const QString &platform) {
        const QString trimmed = label.trimmed();
        return trimmed.isEmpty() ? deviceDefaultLabel(devicePlatformFromWire(platform)) : trimmed;
    };
    if (held) {
        // Current approvers are searched before removed ones, so a device found in both is named
        // from its current entry. "This device" takes precedence over a label.
        for (const ApprovalDeviceSummary &d : held->approvalDevices)
            if (d.deviceId == deviceId)
                return d.thisDevice ? QStringLiteral("This device") : titled(d.label, d.platform);
        for (const RemovedApprovalDevice &d : held->removedApprovalDevices)
            if (d.deviceId == deviceId)
                return titled(d.label, d.platform);
    }
    return QStringLiteral("The device");
}

} // namespace

// Other codes yield nothing even when they carry a detail: the "server_fault" made in settle() is
// one of them.
std::optional<QString> securityChangeText(const std::exception_ptr &error)
{
    const std::optional<StepUpException> failure = stepUpFailureIn(error);
    if (!failure || !failure->code || !failure->detail)
        return std::nullopt;
    if (*failure->code == QLatin1String(kChangeNotMade) ||
        *failure->code == QLatin1String(kChangeUnconfirmed))
        return failure->detail;
    return std::nullopt;
}

// Returns only readBack; every other ending is an exception. The failure either goes on at once
// or, when the answer was lost or a removal met a 404, is judged by a fresh overview.
QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::settle(std::exception_ptr failure,
                                                                const Change &change)
{
    auto hold = this->hold();
    const std::optional<StepUpException> refused = stepUpFailureIn(failure);
    const bool lost = refused && writeOutcomeUnknown(*refused->cause);
    // A 404 counts only for removals. For a rename, say, it is an ordinary failure and is rethrown
    // below.
    const bool goneAlready = change.removal && refused && refused->status == 404;
    if (!lost && !goneAlready) {
        // A server failure is the server's: without a sentence of its own it would read as a failed check.
        if (refused && refused->status && *refused->status >= 500 && !refused->code && !refused->detail) {
            QString text = serverFaultText();
            throw told(*refused, "server_fault", std::move(text));
        }
        std::rethrow_exception(failure);
    }
    if (mounted())
        co_await reload();
    // A failed reload counts as no overview, even if the state should still offer a value, because
    // an older one says nothing about this change.
    const SecurityOverview *now = mounted() && !state().hasError() ? state().valueOrNull() : nullptr;
    if (now) {
        const std::optional<bool> shown = change.shown(*now);
        // An empty optional equals neither true nor false, so a verdict of "cannot tell" passes
        // both comparisons and ends as unconfirmed. Testing the optional itself would take a "no"
        // for a yes.
        if (shown == true)
            co_return SecurityChangeEnd::readBack;
        // The server said there was nothing to remove, yet the overview does not show it gone, so
        // the 404 itself is passed on. Past this point the answer was lost, which means that
        // refused has a value.
        if (goneAlready)
            std::rethrow_exception(failure);
        if (shown == false) {
            QString text = notMadeText(change.subject, change.verb);
            throw told(*refused, kChangeNotMade, std::move(text));
        }
        QString text = unconfirmedText(change.subject, change.verb, true);
        throw told(*refused, kChangeUnconfirmed, std::move(text));
    }
    // Without a fresh overview the 404 is the best evidence there is: nothing was left to remove,
    // so the removal counts as done.
    if (goneAlready)
        co_return SecurityChangeEnd::readBack;
    QString text = unconfirmedText(change.subject, change.verb, false);
    throw told(*refused, kChangeUnconfirmed, std::move(text));
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::setPasskeyLogin(bool enabled)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    // Fetched before the first await, so the write further down needs no ref() by then.
    std::shared_ptr<PasskeyLoginPreference> preference = ref().read(passkeyLoginPreferenceProvider);
    // C++ does not allow co_await inside a catch handler. The exception is therefore carried out
    // of it, and settle() is awaited afterwards; the other change methods do the same.
    std::exception_ptr failure;
    try {
        co_await client->setPasskeyLogin(enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    SecurityChangeEnd end = SecurityChangeEnd::answered;
    if (failure) {
        Change change{
            [enabled](const SecurityOverview &o) { return std::optional(o.passkeyLoginEnabled == enabled); },
            false, QStringLiteral("Passkey sign-in"),
            enabled ? QStringLiteral("turned on") : QStringLiteral("turned off")};
        end = co_await settle(failure, change);
    }
    // Reached only when the server answered or the overview showed the setting as wanted. If
    // settle() throws, the stored preference stays as it was.
    co_await preference->write(enabled);
    // After a read-back the overview is already fresh, because settle() has reloaded it.
    if (end == SecurityChangeEnd::answered)
        co_await reload();
    co_return end;
}

// Three steps in fixed order: fetch the options, create the passkey through the bridge, register
// the credential under the challenge of those options. Only a failure of the last step is settled.
QCoro::Task<PasskeySummary> SecurityOverviewNotifier::addPasskey(QString name, std::optional<QString> stepUp)
{
    auto hold = this->hold();
    gate();
    const SecurityOverview *held = state().valueOrNull();
    const bool first = !held || held->passkeys.empty();
    // The ids are copied before anything is sent, because a reload replaces the held overview.
    // They are what tells the new passkey from the old ones if the answer is lost.
    std::vector<QString> known;
    if (held)
        for (const PasskeySummary &p : held->passkeys)
            known.push_back(p.id);
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    std::shared_ptr<PasskeyBridge> bridge = ref().read(passkeyBridgeProvider);
    std::shared_ptr<PasskeyLoginPreference> preference = ref().read(passkeyLoginPreferenceProvider);

    // This and the next step stay outside the try: no credential has been sent for registration
    // yet, so there is nothing to read back.
    PasskeyRegistrationOptions options = co_await client->passkeyOptions(std::move(stepUp));
    boost::json::object credential = co_await bridge->registerPasskey(std::move(options.options));
    std::optional<PasskeySummary> added;
    std::exception_ptr failure;
    try {
        added = co_await client->addPasskey(options.challengeId, std::move(credential), name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Change change{
            [known](const SecurityOverview &o) { return std::optional(newPasskeyIn(o, known) != nullptr); },
            false, QStringLiteral("The new passkey"), QStringLiteral("saved")};
        co_await settle(failure, change);
        // For a change that is no removal, settle() returns only if shown() was true, that is, if
        // this same search found a passkey. Otherwise it has thrown.
        added = *newPasskeyIn(*state().valueOrNull(), known);
    }
    // The first passkey is the one the user will want to sign in with.
    if (first)
        co_await preference->write(true);
    if (!failure)
        co_await reload();
    co_return *added;
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::renamePasskey(QString passkeyId, QString name)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    // The wording is taken from the overview held before the change, so the message uses the name
    // the user knew.
    const QString subject = passkeySubject(state().valueOrNull(), passkeyId);
    // Must be taken before name is moved into the request. The name is sent as typed but compared
    // trimmed: after sending " Laptop ", an overview with "Laptop" counts as done.
    const QString wanted = name.trimmed();
    std::exception_ptr failure;
    try {
        co_await client->renamePasskey(passkeyId, std::move(name));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await reload();
        co_return SecurityChangeEnd::answered;
    }
    Change change{[passkeyId, wanted](const SecurityOverview &o) -> std::optional<bool> {
                      const PasskeySummary *p = passkeyIn(o, passkeyId);
                      // With the passkey itself gone, the overview cannot tell whether the rename
                      // took place, so the change ends as unconfirmed.
                      if (!p)
                          return std::nullopt;
                      return p->name == wanted;
                  },
                  false, QStringLiteral("The new name of ") + subject, QStringLiteral("saved")};
    co_return co_await settle(failure, change);
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::deletePasskey(QString passkeyId, QString stepUp)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    // Looked up before the request: once the removal went through, a fresh overview would no
    // longer have the name.
    const QString subject = passkeySubject(state().valueOrNull(), passkeyId);
    std::exception_ptr failure;
    try {
        co_await client->deletePasskey(passkeyId, std::move(stepUp));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await reload();
        co_return SecurityChangeEnd::answered;
    }
    // After a 404, an overview without the passkey ends as readBack, and one that still lists it
    // passes the 404 on. After a lost answer, a passkey still listed gives kChangeNotMade.
    Change change{[passkeyId](const SecurityOverview &o) { return std::optional(!passkeyIn(o, passkeyId)); },
                  true, subject, QStringLiteral("removed")};
    co_return co_await settle(failure, change);
}

// Neither reloads nor calls settle(), so a lost answer is put into words right here and other
// failures go on unchanged.
QCoro::Task<StepUpCodeSent> SecurityOverviewNotifier::phoneVerifySend()
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    try {
        co_return co_await client->phoneVerifySend();
    } catch (const StepUpException &e) {
        // Nothing the overview shows tells whether a text went out.
        if (writeOutcomeUnknown(*e.cause)) {
            QString text =
                QStringLiteral("A code may have been sent, but no answer came back. If none arrives, "
                               "send the code again.");
            throw told(e, kChangeUnconfirmed, std::move(text));
        }
        throw;
    }
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::phoneVerify(QString code)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    std::exception_ptr failure;
    try {
        co_await client->phoneVerify(std::move(code));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await reload();
        co_return SecurityChangeEnd::answered;
    }
    // An overview without a phone counts as a clear "not verified", not as undecided.
    Change change{[](const SecurityOverview &o) { return std::optional(o.phone && o.phone->verified); },
                  false, QStringLiteral("Your code"), QStringLiteral("checked")};
    co_return co_await settle(failure, change);
}

// Gated like the changes, but it leaves the overview alone: no reload follows, and a failure
// reaches the caller as it is.
QCoro::Task<StepUpChallenge> SecurityOverviewNotifier::securityChallenge()
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    co_return co_await client->challenge();
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::allowApprover(QString deviceId)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    const QString subject = approverSubject(state().valueOrNull(), deviceId);
    std::exception_ptr failure;
    try {
        co_await client->allowApprover(deviceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await reload();
        co_return SecurityChangeEnd::answered;
    }
    // The device may be in either list or in neither. Current means allowed, removed means not
    // allowed, and a device in neither leaves the outcome open.
    Change change{[deviceId](const SecurityOverview &o) -> std::optional<bool> {
                      if (approverIn(o, deviceId))
                          return true;
                      if (removedApproverIn(o, deviceId))
                          return false;
                      return std::nullopt;
                  },
                  false, subject, QStringLiteral("allowed again")};
    co_return co_await settle(failure, change);
}

QCoro::Task<SecurityChangeEnd> SecurityOverviewNotifier::removeApprover(QString deviceId)
{
    auto hold = this->hold();
    gate();
    std::shared_ptr<OrbendSecurityClient> client = this->client();
    const QString subject = approverSubject(state().valueOrNull(), deviceId);
    std::exception_ptr failure;
    try {
        co_await client->removeApprover(deviceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await reload();
        co_return SecurityChangeEnd::answered;
    }
    // Absence from the current approvers is enough; the device need not appear among the removed
    // ones.
    Change change{[deviceId](const SecurityOverview &o) { return std::optional(!approverIn(o, deviceId)); },
                  true, subject, QStringLiteral("removed")};
    co_return co_await settle(failure, change);
}

const reactive::AsyncNotifierProvider<SecurityOverviewNotifier>
    securityOverviewProvider(QStringLiteral("securityOverviewProvider"));

const reactive::Provider<bool> securitySectionVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("securitySectionVisibleProvider"),
                             [](reactive::Ref &ref) { return !ref.watch(isActingProvider); });

// Passes on the value of freshnessClockProvider, so these screens take their time from that clock
// and have none of their own.
const reactive::Provider<SecurityClock> securityClockProvider = reactive::Provider<SecurityClock>(
    QStringLiteral("securityClockProvider"),
    [](reactive::Ref &ref) -> SecurityClock { return ref.watch(freshnessClockProvider); });

} // namespace vo
