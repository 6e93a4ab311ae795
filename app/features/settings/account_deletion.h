#pragma once

// Deleting one's own account: the backend turns the account off at once and
// deletes it within 14 days; the client then wipes what it keeps locally for
// the account and signs out. The shared demo account cannot be deleted.

#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace http {
class Client;
}

namespace vo {

class ReportOutboxStore;
class SolvaneDatabase;

struct AccountDeletionScheduled {
    std::optional<QDateTime> deleteBy;
    bool operator==(const AccountDeletionScheduled &) const = default;
};
struct AccountDeletionDemoRefused {
    QString message;
    bool operator==(const AccountDeletionDemoRefused &) const = default;
};
struct AccountDeletionFailed {
    std::optional<int> status; // none when no answer came
    // The answer was lost and the account could not be checked afterwards.
    bool mayHaveGoneThrough = false;
    bool operator==(const AccountDeletionFailed &) const = default;
};
using AccountDeletionResult =
    std::variant<AccountDeletionScheduled, AccountDeletionDemoRefused, AccountDeletionFailed>;

inline const QString kDemoAccountRefusal = QStringLiteral("The shared demo account can't be deleted.");

class AccountDeletionClient {
public:
    explicit AccountDeletionClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}
    // POST "/me/account-deletion" as the signed-in user (also while viewing as
    // someone else), never sent twice. When its answer is lost, "/me" is read
    // with the same token: refused, the account was turned off (scheduled,
    // with no deadline known); answered, it was not. Never throws.
    QCoro::Task<AccountDeletionResult> request();

private:
    QCoro::Task<AccountDeletionResult> readBack(std::shared_ptr<http::Client> http);

    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<AccountDeletionClient>> accountDeletionClientProvider;

// Trimmed text parsed as an ISO-8601 instant; anything else gives none.
std::optional<QDateTime> parseDeleteBy(const boost::json::value &value);

// "6 Jan 2027": the day in the machine's time zone (or `zone`).
QString deleteByLabel(const QDateTime &deleteBy);
QString deleteByLabel(const QDateTime &deleteBy, const QTimeZone &zone);

QString accountDeletionScheduledMessage(const std::optional<QDateTime> &deleteBy);
QString accountDeletionScheduledMessage(const std::optional<QDateTime> &deleteBy, const QTimeZone &zone);

// What deleting does, one paragraph each; the demo session's explanation first.
QStringList accountDeletionFacts(const QString &email, bool demo);

// The confirmation sheet for its state, as data.
enum class AccountDeletionActionKind { cancel, send, close };
struct AccountDeletionAction {
    QString label;
    AccountDeletionActionKind kind = AccountDeletionActionKind::cancel;
    bool primary = false;
    bool large = false; // the larger height of the sending button
    bool enabled = true;
    bool busy = false;
    bool operator==(const AccountDeletionAction &) const = default;
};
struct AccountDeletionSheetContent {
    QString title;
    QStringList paragraphs;
    QString warning; // the failure line under the facts; empty for none
    std::vector<AccountDeletionAction> actions;
    bool operator==(const AccountDeletionSheetContent &) const = default;
};
AccountDeletionSheetContent accountDeletionSheetFor(const std::optional<AccountDeletionResult> &lastResult,
                                                    bool busy, const QString &email, bool demo,
                                                    const QTimeZone &zone = QTimeZone::systemTimeZone());

// Deletes every cached dashboard and query of the account and the reports it
// left in the outbox (those others filed on this device stay), each step on
// its own: a failing one does not stop the next. Never throws.
QCoro::Task<> wipeLocalAccountData(std::shared_ptr<SolvaneDatabase> database,
                                   std::shared_ptr<ReportOutboxStore> outbox = nullptr,
                                   std::optional<QString> composerSub = std::nullopt);

// After the sheet closed: a scheduled deletion wipes the local data, then
// signs out, each waited for; a failing wipe still signs out. Any other
// outcome changes nothing.
QCoro::Task<> finishAccountDeletion(std::optional<AccountDeletionResult> result,
                                    std::function<QCoro::Task<>()> wipe,
                                    std::function<QCoro::Task<>()> logout);
// The same over the application's cache database and session.
QCoro::Task<> finishAccountDeletion(reactive::Container &container,
                                    std::optional<AccountDeletionResult> result);

// The requests the sheet sends. The last one runs on when the sheet is
// closed meanwhile, and decides once it has closed.
class AccountDeletionRequests {
public:
    // The demo account is refused without a request.
    AccountDeletionRequests(std::shared_ptr<AccountDeletionClient> client, bool demo);

    // The sheet's send: a new request each time.
    std::function<QCoro::Task<AccountDeletionResult>()> send() const;
    // After the sheet closed: finishAccountDeletion over the last request's
    // outcome, once it has one; nothing when none was sent.
    QCoro::Task<> finish(reactive::Container &container) const;

private:
    struct Last;
    std::shared_ptr<AccountDeletionClient> client_;
    bool demo_;
    std::shared_ptr<Last> last_;
};

} // namespace vo
