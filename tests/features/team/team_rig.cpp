/*
 * Sets up the on-call board against doubles: BoardRig::start binds a scripted client, scripted
 * prompts, given claims and a fake clock into one container, and the test then acts and waits with
 * settle. The doubles write down what they were asked before they answer, so a call can be checked
 * even when its answer is a thrown error. Scripted answers are taken from the front of a queue,
 * with a default once it is empty: a write is accepted, a prompt declined. standInHttp stands
 * apart and joins a client chain to the simulated backend.
 */
#include "tests/features/team/team_rig.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/config/preferences.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/core/config/app_config.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/http_clients.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>

namespace vo::test {

namespace {

// A refresh hands out the same token as before and a logout does nothing, so the session stays as
// it was built for the whole test.
class FixedSession final : public AuthTokenController {
public:
    explicit FixedSession(QByteArray token) : m_token(QString::fromLatin1(token)) {}
    // The explicit copy keeps m_token filled for the next call; co_return of the member itself
    // could move it out.
    QCoro::Task<QString> getIdToken() override { co_return QString(m_token); }
    QCoro::Task<QString> forceRefresh() override { co_return QString(m_token); }
    QCoro::Task<> forceLogout() override { co_return; }

private:
    QString m_token;
};

} // namespace

std::shared_ptr<http::Client> standInHttp(SimHarness &sim, const char *email, async::TimerSource *backoff,
                                          async::TimerSource *time)
{
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    HttpClientDeps d;
    d.config = std::make_shared<ProdConfig>(sim.server().baseUrl());
    d.tokens = std::make_shared<FixedSession>(sim.backend().accounts().issueTokens(*user).idToken);
    d.refreshHttp = makeRefreshHttp(time);
    d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); };
    // Retry waits and time-outs run on separate sources, so a test can move the back-off on
    // without running into a time-out.
    d.timers = backoff;
    d.timeoutTimers = time;
    return makeOrbendHttp(d);
}

QCoro::Task<OnCallBoard> FakeBoardClient::readBoard(QString)
{
    // Counted first, so failed and held reads count as well.
    ++reads;
    // Comes before the hold: with both set, a failRead that throws leaves nothing in heldReads. If
    // it returns normally, the read goes on.
    if (failRead)
        failRead();
    if (holdReads) {
        // The n-th held read waits on the n-th completer added. Its task is taken before waiting,
        // so the read does not go back to the deque once the test has begun to answer.
        heldReads.emplace_back();
        async::SharedTask<OnCallBoard> held = heldReads.back().task();
        co_return co_await held;
    }
    // A copy: QCoro moves from an lvalue that is co_returned.
    co_return OnCallBoard(board);
}

void FakeBoardClient::record(const QString &operation, const QString &clientId, bool confirm, bool handoff)
{
    // Written before the outcome runs, because an outcome may throw and a refused send must still
    // show up in writes.
    writes.push_back({operation, clientId, confirm, handoff});
    if (outcomes.empty())
        return;
    // Taken off the queue before it is called, so one that throws is used up. With {throws, empty
    // function}, the first send fails, the second is accepted, and so is a third that finds no
    // entry.
    const std::function<void()> outcome = outcomes.front();
    outcomes.pop_front();
    if (outcome)
        outcome();
}

QCoro::Task<boost::json::object> FakeBoardClient::deleteSchedule(QString clientId, QString scheduleId)
{
    record(QStringLiteral("deleteSchedule ") + scheduleId, clientId);
    co_return boost::json::object();
}

QCoro::Task<boost::json::object> FakeBoardClient::setRotationParticipants(QString clientId,
                                                                          QString rotationId, QStringList,
                                                                          std::optional<QString>, QString,
                                                                          bool confirm, bool confirmHandoff)
{
    // The participants, keepOnCall and the fingerprint are not recorded. A send repeated with
    // confirmation shows as two entries that differ in their flags.
    record(QStringLiteral("setRotationParticipants ") + rotationId, clientId, confirm, confirmHandoff);
    co_return boost::json::object();
}

OnCallRefusal refusalOf(const char *code, const char *message, std::optional<QString> confirmWith)
{
    OnCallRefusal r;
    r.code = QString::fromLatin1(code);
    r.message = QString::fromUtf8(message);
    r.confirmWith = std::move(confirmWith);
    return r;
}

// Both kinds of question draw on this one queue, so answers must be listed in the order the
// prompts appear.
bool FakePrompts::next()
{
    if (answers.empty())
        return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

QCoro::Task<bool> FakePrompts::confirm(QWidget *, SolvaneConfirmSpec question)
{
    asked << QStringLiteral("confirm: ") + question.title;
    confirms.push_back(question);
    co_return next();
}

QCoro::Task<bool> FakePrompts::confirmConsequence(QWidget *, OnCallRefusal refusal, QString confirmLabel,
                                                  QString)
{
    asked << QStringLiteral("consequence: ") + refusal.code + u' ' + confirmLabel;
    co_return next();
}

QCoro::Task<void> FakePrompts::showCantDeleteSheet(QWidget *, std::vector<CantDeleteRow> rows, QString title)
{
    // The sheet has nothing to answer, so it takes no entry from answers.
    asked << QStringLiteral("can't delete: ") + title;
    cantDeleteRows.push_back(std::move(rows));
    co_return;
}

// BoardRig declares its TeamUi before the window, so fonts and theme are in place when the window
// is built.
TeamUi::TeamUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

std::optional<VoClaims> claimsAs(const char *role, const QString &site)
{
    const QString r = QString::fromLatin1(role);
    // Signed out is no claims at all, which differs from claims that hold no role.
    if (r.isEmpty())
        return std::nullopt;
    VoClaims claims;
    if (r == QLatin1String("super"))
        claims.superAdmin = true;
    else
        claims.roles = {
            {site, voRoleFromClaim(r == QLatin1String("operator") ? QStringLiteral("operator") : r)}};
    return claims;
}

BoardRig::BoardRig()
{
    window.resize(1000, 800);
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
}

// Widgets are taken down while the container and the doubles still live. Afterwards the members go
// in reverse order: the window, then the container, then the prompts, client and clock it refers
// to.
BoardRig::~BoardRig()
{
    window.hide();
    drainEvents();
    // Objects given to deleteLater are deleted here by name of the event type, since ordinary
    // event processing outside an event loop may leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.retire();
}

void BoardRig::start(std::optional<VoClaims> claims, std::vector<reactive::Override> more)
{
    // The container keeps this bare pointer for its timers and for the freshness clock, so the
    // clock must outlive it; the member order in BoardRig sees to that.
    FakeClock *c = &clock;
    std::vector<reactive::Override> o{
        orbendOnCallBoardClientProvider.overrideWithValue(
            std::static_pointer_cast<OrbendOnCallBoardClient>(client)),
        onCallPromptsProvider.overrideWithValue(std::static_pointer_cast<OnCallPrompts>(prompts)),
        voClaimsProvider.overrideWithValue(std::move(claims)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)),
        freshnessClockProvider.overrideWithValue(FreshnessClock([c] { return c->now(); })),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<Preferences>(dir.filePath("prefs.ini"))),
        // Nobody: no session is bound here, and a board is kept for nobody.
        effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>()),
    };
    // Appended after the defaults, because an override from the test is meant to replace the one
    // for the same provider.
    for (auto &m : more)
        o.push_back(std::move(m));
    // The container is null until start has run, so tests call start before they read a provider.
    container = std::make_unique<reactive::Container>(std::move(o));
    window.show();
}

bool BoardRig::settle(const std::function<bool()> &pred)
{
    if (!pred) {
        drainEvents();
        return true;
    }
    // Nothing here moves the fake clock; work that waits on it needs the test to advance it. The
    // result is taken before the last drain, so true means that pred held once, not that it still
    // holds.
    const bool ok = processUntil(pred, 5000);
    drainEvents();
    return ok;
}

QString BoardRig::snack()
{
    SolvaneSnackHost *host = SolvaneSnackHost::of(&window);
    // An empty string stands both for no host and for a host that shows nothing.
    return host && host->isShowing() ? host->text() : QString();
}

} // namespace vo::test
