/*
 * Sends the request that deletes the signed-in account, sorts every outcome into one of three
 * results, words them for the confirmation sheet, and clears local data and signs out once a
 * deletion is scheduled. AccountDeletionRequests::send() runs AccountDeletionClient::request() and
 * stores its shared task in a Last, which finish() awaits after the sheet has closed. finish()
 * hands the outcome to finishAccountDeletion, where anything but AccountDeletionScheduled ends
 * without effect. The wipe has to come before the logout, because the database and the reports to
 * remove are found through the session that is still signed in.
 */
#include "app/features/settings/account_deletion.h"

#include "app/core/error/app_exception.h"
#include "app/core/network/network_providers.h"
#include "app/core/network/request_options.h"
#include "app/data/local/solvane_database.h"
#include "app/data/local/solvane_database_provider.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/field_report/report_outbox.h"
#include "lib/async/shared_task.h"
#include "lib/http/client.h"
#include "lib/http/transport_error.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

namespace vo {

namespace {

// A text member of the error body, from its "detail" object when that holds
// the key, else from the top level; trimmed, and only when not blank.
std::optional<QString> _field(const std::optional<boost::json::value> &body, std::string_view key)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::object &o = body->as_object();
    const boost::json::value *v = nullptr;
    if (const auto *detail = o.if_contains("detail"); detail && detail->is_object())
        v = detail->as_object().if_contains(key);
    // Falls back only when "detail" lacks the key. A detail value of the wrong type still wins and
    // gives none: with a number under "error" there, a top-level "error" text is not looked at.
    if (!v)
        v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size())).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QCoro::Task<AccountDeletionResult> AccountDeletionClient::request()
{
    // The copy in the coroutine's frame keeps the HTTP client alive across the awaits.
    std::shared_ptr<http::Client> http = m_http;
    http::Request req = http::Request::post(QUrl(QStringLiteral("/me/account-deletion")), QByteArray("{}"));
    req.extra.insert(actorOnlyOptions());
    // Asking twice must not happen behind the user's back.
    req.extra.insert(QStringLiteral("ro_disable_retry"), true);
    try {
        const http::Response response = co_await http->send(std::move(req));
        if (response.json && response.json->is_object()) {
            const boost::json::object &o = response.json->as_object();
            const auto *status = o.if_contains("status");
            if (status && status->is_string() && status->as_string() == "scheduled") {
                // A missing or unreadable deleteBy does not undo the success: the result is still
                // scheduled, only without a date.
                const auto *deleteBy = o.if_contains("deleteBy");
                co_return AccountDeletionScheduled{deleteBy ? parseDeleteBy(*deleteBy) : std::nullopt};
            }
        }
        // A reply without the "scheduled" status is a failure that carries its code, so a 204 with
        // no JSON gives AccountDeletionFailed{204}.
        co_return AccountDeletionFailed{response.status};
    } catch (const http::TransportError &e) {
        const std::optional<int> status = e.status();
        // Only a 409 whose body names demo_account is the demo refusal. _field gives none for a
        // body that is absent or not an object, and none compares unequal, so other 409s go on to
        // the check below.
        if (status == 409 && e.response) {
            const std::optional<boost::json::value> &body = e.response->json;
            if (_field(body, "error") == QStringLiteral("demo_account"))
                co_return AccountDeletionDemoRefused{_field(body, "message").value_or(kDemoAccountRefusal)};
        }
        // A failure whose outcome is known ends here. The others leave the handler first, because
        // C++ allows no co_await inside a catch block and the read-back needs one.
        if (!writeOutcomeUnknown(*mapHttpException(e)))
            co_return AccountDeletionFailed{status};
    } catch (...) {
        co_return AccountDeletionFailed{};
    }
    // The answer was lost: whether the backend still takes this account's
    // token tells whether the request turned it off.
    QCoro::Task<AccountDeletionResult> reading = readBack(http);
    co_return co_await std::move(reading);
}

// Reads the probe the other way round: success means the account still works, so the deletion
// failed; a 401 counts as scheduled, without a date; anything else, such as a 503 or no
// connection, drops out of the handlers to the last line and stays undecided. It makes sense only
// after the deletion request went out, since it takes a 401 for that request's effect.
QCoro::Task<AccountDeletionResult> AccountDeletionClient::readBack(std::shared_ptr<http::Client> http)
{
    http::Request probe = http::Request::get(QUrl(QStringLiteral("/me")));
    probe.extra.insert(actorOnlyOptions());
    // The handler below relies on a 401 arriving here as a TransportError.
    probe.extra.insert(refusalAnswersOptions());
    try {
        co_await http->send(std::move(probe));
        co_return AccountDeletionFailed{};
    } catch (const http::TransportError &e) {
        // The token that the request went out with no longer opens the account.
        if (e.status() == 401)
            co_return AccountDeletionScheduled{};
    } catch (...) {
    }
    co_return AccountDeletionFailed{std::nullopt, true};
}

const reactive::Provider<std::shared_ptr<AccountDeletionClient>> accountDeletionClientProvider =
    reactive::Provider<std::shared_ptr<AccountDeletionClient>>(
        QStringLiteral("accountDeletionClientProvider"),
        [](reactive::Ref &ref) {
            return std::make_shared<AccountDeletionClient>(ref.watch(orbendHttpProvider));
        })
        .keepAlive();

// JSON null, a number or an object gives none, and the message then says "within 14 days" instead
// of a date.
std::optional<QDateTime> parseDeleteBy(const boost::json::value &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromUtf8(value.as_string().data(), qsizetype(value.as_string().size()));
    // A deadline without a zone is the device's wall clock.
    return wiretime::parseIsoInstant(text, wiretime::Zoneless::localTime);
}

QString deleteByLabel(const QDateTime &deleteBy)
{
    return deleteByLabel(deleteBy, QTimeZone::systemTimeZone());
}

QString deleteByLabel(const QDateTime &deleteBy, const QTimeZone &zone)
{
    // A UTC deadline is moved to the zone before its day is taken: 2027-01-05T23:30Z in a zone one
    // hour ahead is 6 January. With any other time spec the date it carries is kept, and zone has
    // no effect.
    const QDate day = deleteBy.timeSpec() == Qt::UTC ? deleteBy.toTimeZone(zone).date() : deleteBy.date();
    return SolvaneFormats::dayMonth(day) + QLatin1Char(' ') +
           QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
}

QString accountDeletionScheduledMessage(const std::optional<QDateTime> &deleteBy)
{
    return accountDeletionScheduledMessage(deleteBy, QTimeZone::systemTimeZone());
}

QString accountDeletionScheduledMessage(const std::optional<QDateTime> &deleteBy, const QTimeZone &zone)
{
    return QStringLiteral("Your account is turned off and will be permanently deleted ") +
           (deleteBy ? QStringLiteral("by ") + deleteByLabel(*deleteBy, zone)
                     : QStringLiteral("within 14 days")) +
           QStringLiteral(". You'll be signed out now.");
}

// Gives four paragraphs, or five for the demo account, whose lead-in ends in a colon and so has to
// stay first.
QStringList accountDeletionFacts(const QString &email, bool demo)
{
    QStringList facts;
    if (demo)
        facts << QStringLiteral("This is the shared demo account, so it can't be deleted — nothing here will "
                                "change it. Signed in to your own account, deleting works like this:");
    // An empty e-mail drops the brackets as well, so the sentence never reads "your account ()".
    facts << QStringLiteral("Deleting turns ") +
                 (email.isEmpty() ? QStringLiteral("your account")
                                  : QStringLiteral("your account (") + email + QLatin1Char(')')) +
                 QStringLiteral(" off at once and signs you out on every device.");
    facts << QStringLiteral("Vorantis permanently deletes it within 14 days.");
    facts << QStringLiteral(
        "Alert acknowledgements you made are kept — they are your plant's compliance audit trail.");
    facts << QStringLiteral("This can't be undone from the app.");
    return facts;
}

// Computes the sheet from its arguments alone. A scheduled or demo-refused result replaces the
// question with one message and one closing button; no result or a failure shows the facts with
// Cancel and a sending button, so the user can try again from the same sheet.
AccountDeletionSheetContent accountDeletionSheetFor(const std::optional<AccountDeletionResult> &lastResult,
                                                    bool busy, const QString &email, bool demo,
                                                    const QTimeZone &zone)
{
    using Kind = AccountDeletionActionKind;
    const QString askTitle = QStringLiteral("Delete your account?");
    if (lastResult) {
        if (const auto *scheduled = std::get_if<AccountDeletionScheduled>(&*lastResult))
            return {QStringLiteral("Account scheduled for deletion"),
                    {accountDeletionScheduledMessage(scheduled->deleteBy, zone)},
                    {},
                    {{QStringLiteral("OK"), Kind::close, true}}};
        if (const auto *refused = std::get_if<AccountDeletionDemoRefused>(&*lastResult))
            return {askTitle, {refused->message}, {}, {{QStringLiteral("Close"), Kind::close, true}}};
    }
    const auto *failure = lastResult ? std::get_if<AccountDeletionFailed>(&*lastResult) : nullptr;
    const bool failed = failure != nullptr;
    AccountDeletionSheetContent content{askTitle, accountDeletionFacts(email, demo), {}, {}};
    // Tested first, because such a result has no status and would otherwise get the connection
    // text. So an undecided outcome warns that the account may be off, a failure with status 403
    // says it is unchanged, and one with neither asks to check the connection.
    if (failure && failure->mayHaveGoneThrough)
        content.warning = QStringLiteral("Your account may have been turned off: no answer came back and "
                                         "Vorantis could not be asked again. "
                                         "If signing in fails from now on, it was.");
    else if (failure && failure->status)
        // Vorantis answered and refused: the connection is not the thing to check.
        content.warning = QStringLiteral(
            "Vorantis turned the request down, so your account is unchanged. Try again in a moment.");
    else if (failed)
        content.warning = QStringLiteral(
            "We couldn't confirm your request with Vorantis. Check your connection and try again.");
    // The values after the kind are primary, large, enabled and busy, in that order. While a
    // request runs both buttons are disabled, but only the sending one shows as busy.
    content.actions = {
        {QStringLiteral("Cancel"), Kind::cancel, false, false, !busy, false},
        {failed ? QStringLiteral("Try again") : QStringLiteral("Delete account"), Kind::send, true, true,
         !busy, busy},
    };
    return content;
}

// The arguments are taken by value so that the coroutine's frame owns them while it is suspended.
// A null database or outbox skips its step, and without composerSub no report is removed, as
// nothing tells whose they are.
QCoro::Task<> wipeLocalAccountData(std::shared_ptr<SolvaneDatabase> database,
                                   std::shared_ptr<ReportOutboxStore> outbox,
                                   std::optional<QString> composerSub)
{
    try {
        if (database)
            co_await database->clearAll();
    } catch (...) {
        // What could not be deleted goes with the account's cache folder later.
    }
    try {
        // Only this account's reports: another user's on this device are theirs to send.
        if (outbox && composerSub)
            outbox->removeFiledBy(*composerSub);
    } catch (...) {
        // The rows stay; they are only ever sent for the account that filed them.
    }
}

// An empty wipe or logout is skipped. An exception from the wipe ends here, while one from the
// logout reaches the caller.
QCoro::Task<> finishAccountDeletion(std::optional<AccountDeletionResult> result,
                                    std::function<QCoro::Task<>()> wipe,
                                    std::function<QCoro::Task<>()> logout)
{
    if (!result || !std::holds_alternative<AccountDeletionScheduled>(*result))
        co_return;
    try {
        if (wipe)
            co_await wipe();
    } catch (...) {
        // The account is off on the backend: signing out matters more than a clean cache.
    }
    if (logout)
        co_await logout();
}

QCoro::Task<> finishAccountDeletion(reactive::Container &container,
                                    std::optional<AccountDeletionResult> result)
{
    // Tested here too, so that any other outcome returns before the database provider is listened
    // to or the session is touched.
    if (!result || !std::holds_alternative<AccountDeletionScheduled>(*result))
        co_return;
    std::shared_ptr<SolvaneDatabase> database;
    // Declared outside the try so that the subscription lasts as long as this coroutine's frame,
    // past the wipe and the logout.
    reactive::Subscription keepOpen;
    try {
        // Held open until the wipe is done.
        keepOpen = container.listen(solvaneDatabaseProvider, [](const std::shared_ptr<SolvaneDatabase> &) {});
        database = container.read(solvaneDatabaseProvider);
    } catch (...) {
        // No cache is open for this session: nothing to wipe.
    }
    std::shared_ptr<ReportOutboxStore> outbox = container.read(reportOutboxStoreProvider);
    // Taken before the logout and captured by value, so the wipe knows whose reports to remove.
    const std::optional<QString> filedBy = reportComposerSubject(container);
    AuthNotifier &auth = container.notifier(authProvider);
    // Stays in the frame to the end, as the logout lambda uses auth by reference after the wipe
    // has been awaited.
    auto hold = auth.hold();
    // Named, not temporaries inside co_await (GCC 12 destroys those twice).
    std::function<QCoro::Task<>()> wipe = [database, outbox, filedBy] {
        return wipeLocalAccountData(database, outbox, filedBy);
    };
    std::function<QCoro::Task<>()> logout = [&auth] { return auth.logout(); };
    co_await finishAccountDeletion(std::move(result), std::move(wipe), std::move(logout));
}

// Shared between the closures from send() and finish(), so it lives until the last of them lets
// go. Its request is not valid until something has been sent.
struct AccountDeletionRequests::Last {
    async::SharedTask<AccountDeletionResult> request;
};

AccountDeletionRequests::AccountDeletionRequests(std::shared_ptr<AccountDeletionClient> client, bool demo)
    : client_(std::move(client)), demo_(demo), last_(std::make_shared<Last>())
{}

std::function<QCoro::Task<AccountDeletionResult>()> AccountDeletionRequests::send() const
{
    // The demo closure leaves last_ untouched, so finish() finds no request and neither wipes nor
    // signs out.
    if (demo_)
        return []() -> QCoro::Task<AccountDeletionResult> {
            co_return AccountDeletionDemoRefused{kDemoAccountRefusal};
        };
    // Captures the two pointers and not this, so the closure may outlive the object that made it.
    return [client = client_, last = last_]() -> QCoro::Task<AccountDeletionResult> {
        // Stored before the await, so finish() can find a request whose sheet is already gone. A
        // retry replaces it: after a failed first try and a scheduled second one, finish() acts on
        // the scheduled one.
        last->request = async::SharedTask<AccountDeletionResult>(client->request());
        // A copy of its own keeps this call on its own task even if a later send replaces
        // last->request meanwhile.
        const async::SharedTask<AccountDeletionResult> pending = last->request;
        co_return co_await pending;
    };
}

// Waits for a request that is still running, so closing the sheet early does not lose a deletion
// that the backend then schedules.
QCoro::Task<> AccountDeletionRequests::finish(reactive::Container &container) const
{
    const std::shared_ptr<Last> last = last_;
    if (!last->request.isValid())
        co_return;
    const async::SharedTask<AccountDeletionResult> pending = last->request;
    // Named, not a converted temporary inside co_await (GCC 12 destroys those twice).
    std::optional<AccountDeletionResult> result = co_await pending;
    co_await finishAccountDeletion(container, std::move(result));
}

} // namespace vo
