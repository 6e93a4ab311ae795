#pragma once

// What the on-call tests share: a board client that answers from the test
// (boards, and a script of outcomes for writes, counting every send with its
// flags), prompts that answer for the user, and a container that binds them
// with claims, a demo flag, nobody as the effective identity and a fake
// clock, shown over a themed window.

#include "app/design_system/theme/ui_context.h"
#include "app/domain/entities/vo_claims.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/team/oncall_prompts.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"
#include "tests/support/fake_clock.h"

#include <QTemporaryDir>

namespace async {
class TimerSource;
}
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace http {
class Client;
}
class SimHarness;

namespace vo::test {

// The backend HTTP client against the stand-in, signed in as the account with
// that e-mail; the transport's retry waits on `backoff`, its time-outs on `time`.
std::shared_ptr<http::Client> standInHttp(SimHarness &sim, const char *email, async::TimerSource *backoff,
                                          async::TimerSource *time);

// One write the fake client was asked to send.
struct SentWrite {
    QString operation;
    QString clientId;
    bool confirm = false;
    bool confirmHandoff = false;
    bool operator==(const SentWrite &) const = default;
};

class FakeBoardClient final : public OrbendOnCallBoardClient {
public:
    FakeBoardClient() : OrbendOnCallBoardClient(nullptr) {}

    OnCallBoard board;
    int reads = 0;
    // Reads held until the test lets each go; none: answered at once.
    std::deque<async::Completer<OnCallBoard>> heldReads;
    bool holdReads = false;
    std::function<void()> failRead; // throws what the read fails with

    std::vector<SentWrite> writes;
    // What each send does in turn, after the last: nothing (it is taken).
    std::deque<std::function<void()>> outcomes;

    QCoro::Task<OnCallBoard> readBoard(QString clientId) override;
    QCoro::Task<boost::json::object> deleteSchedule(QString clientId, QString scheduleId) override;
    QCoro::Task<boost::json::object> setRotationParticipants(QString clientId, QString rotationId,
                                                             QStringList orderedUserIds,
                                                             std::optional<QString> keepOnCall,
                                                             QString expectedFingerprint, bool confirm,
                                                             bool confirmHandoff) override;

private:
    void record(const QString &operation, const QString &clientId, bool confirm = false,
                bool handoff = false);
};

// A refusal as the backend sends it.
OnCallRefusal refusalOf(const char *code, const char *message,
                        std::optional<QString> confirmWith = std::nullopt);

class FakePrompts final : public OnCallPrompts {
public:
    std::deque<bool> answers; // for confirm and confirmConsequence, in turn; none left: declined
    QStringList asked;        // "confirm: <title>", "consequence: <code> <label>", "can't delete: <title>"
    std::vector<SolvaneConfirmSpec> confirms;
    std::vector<std::vector<CantDeleteRow>> cantDeleteRows;

    QCoro::Task<bool> confirm(QWidget *context, SolvaneConfirmSpec question) override;
    QCoro::Task<bool> confirmConsequence(QWidget *context, OnCallRefusal refusal, QString confirmLabel,
                                         QString siteName) override;
    QCoro::Task<void> showCantDeleteSheet(QWidget *context, std::vector<CantDeleteRow> rows,
                                          QString title) override;

private:
    bool next();
};

struct TeamUi {
    ScopedUiContext ui;
    TeamUi();
};

// "client_admin", "manager", "operator", "super" (a super admin without roles) or "" (signed out).
std::optional<VoClaims> claimsAs(const char *role, const QString &site = QStringLiteral("north-works"));

struct BoardRig {
    TeamUi theme;
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)};
    QTemporaryDir dir;
    std::shared_ptr<FakeBoardClient> client = std::make_shared<FakeBoardClient>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::unique_ptr<reactive::Container> container;
    QWidget window;

    BoardRig();
    ~BoardRig();
    // Builds the container for these claims; `more` adds or replaces overrides.
    void start(std::optional<VoClaims> claims, std::vector<reactive::Override> more = {});
    // Lets replies and queued work run until pred holds.
    bool settle(const std::function<bool()> &pred = {});
    QString snack();
};

} // namespace vo::test
