/*
 * Holds the app's sign-in state and runs the paths that change it, from restoring a session
 * through the various sign-ins to refresh and sign-out. The session strategy takes the steps that
 * depend on the kind of session and is handed this notifier. m_generation is the shared guard: new
 * sign-ins and dropped sessions raise it, and a refresh or passkey sign-in that has waited
 * compares its own copy before it stores tokens or publishes a state. Tokens are saved before the
 * state shows them. hold() keeps the notifier alive across waits, and mounted() tells whether its
 * state may still be touched.
 */
#include "app/features/auth/auth_notifier.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/refresh_failure.h"
#include "app/core/error/report_error.h"
#include "app/core/session/beta_access_providers.h"
#include "app/core/session/session_providers.h"
#include "app/domain/entities/person_name.h"
#include "app/features/auth/demo_session.h"
#include "app/features/auth/passkey_login_preference.h"
#include "lib/async/delay.h"
#include "lib/async/timeout.h"
#include "lib/jwt/jwt.h"

namespace vo {

namespace {

constexpr int kNearExpirySeconds = 60;
// Both limits bound steps a sign-in can do without: when the time is up it goes on with no demo
// answer or no device id.
constexpr std::chrono::seconds kDemoIdentityLimit{3};
constexpr std::chrono::seconds kDeviceIdLimit{2};

// loginWithPasskey recognises this text and kPasskeyOffNotice by comparing messages, so throwing
// and comparing have to use the same constants.
const QString kTooManyPasskeys = QStringLiteral("Too many passkey sign-ins");
const QString kPasskeyOffNotice = QStringLiteral("Passkey sign-in is off for this account");
const QString kPasskeyFailed = QStringLiteral("Passkey sign-in failed");
const QString kCodeNotAccepted = QStringLiteral("Code not accepted");

// Holds the client for as long as the read runs on after a time-out.
QCoro::Task<std::optional<bool>> readDemoFlag(std::shared_ptr<BffClient> bff, QString idToken)
{
    co_return co_await bff->fetchMeDemo(std::move(idToken));
}

// Takes the reader by value, so that it too lives on in the frame when the read outlasts its
// limit.
QCoro::Task<QString> readDeviceId(DeviceIdReader reader)
{
    co_return co_await reader();
}

// Gives a claim as text whether it was sent as a string, a number or a boolean. A missing key,
// null, an array or an object gives an empty string.
QString textOf(const boost::json::value *v)
{
    if (!v)
        return {};
    if (v->is_string())
        return QString::fromStdString(std::string(v->as_string()));
    if (v->is_int64())
        return QString::number(v->as_int64());
    if (v->is_uint64())
        return QString::number(v->as_uint64());
    if (v->is_double())
        return QString::number(v->as_double());
    if (v->is_bool())
        return v->as_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

// Builds the session from the ID token's payload; the tokens themselves and the expiry are carried
// over as they came. The profile data comes from no other source here, so a refreshed token also
// refreshes the e-mail, name and claims.
Authenticated sessionFromTokens(const AuthTokens &tokens)
{
    const boost::json::object payload = jwt::decodeJwtPayload(tokens.idToken);
    Authenticated a;
    a.idToken = tokens.idToken;
    a.refreshToken = tokens.refreshToken;
    a.expiresAt = tokens.expiry;
    a.claims = parseVoClaims(payload);
    const auto *user = payload.if_contains("cognito:username");
    // The username claim wins whenever its key is present, and sub is used only when it is absent.
    // takeIdentity compares this value, so a change in how it is chosen would make the same person
    // look like another account.
    a.subject = textOf(user ? user : payload.if_contains("sub"));
    a.email = textOf(payload.if_contains("email"));
    if (const auto *name = payload.if_contains("name"); name && name->is_string())
        a.name = personName(QString::fromStdString(std::string(name->as_string())));
    return a;
}

// True from less than a minute before expiry: for a token that ends at 12:00:00 it is still false
// at 11:59:00 and true just after. Both times are taken in UTC, so their time zones don't matter.
bool AuthNotifier::nearExpiry(const QDateTime &expiry) const
{
    async::Clock *clock = ref().read(authClockProvider);
    return clock->now().toUTC() > expiry.toUTC().addSecs(-kNearExpirySeconds);
}

// Gives null while the notifier is loading, on an error and for every state but Authenticated,
// AuthLoading included. The pointer leads into the notifier's state, so it must not be used after
// a wait or after the state was set.
const Authenticated *AuthNotifier::currentSession() const
{
    const auto &s = state();
    if (s.hasError() || s.isLoading())
        return nullptr;
    const AuthState *value = s.valueOrNull();
    return value ? std::get_if<Authenticated>(value) : nullptr;
}

SessionStrategy &AuthNotifier::session()
{
    // Fetched on first use and then kept, so that the strategy asked about a pending new password
    // is the same one that took the password sign-in.
    if (!m_session)
        m_session = ref().read(sessionStrategyProvider);
    return *m_session;
}

QCoro::Task<AuthState> AuthNotifier::build()
{
    auto hold = this->hold();
    m_signInMethod = SignInMethod::restored;
    AuthState restored = co_await session().restore(*this);
    // Set directly and not through takeIdentity, so restoring a session runs no sign-out cleanup.
    if (const auto *a = std::get_if<Authenticated>(&restored))
        m_heldSubject = a->subject;
    // A stored session the backend refused: the demo account is not offered
    // to sign in with again by its e-mail.
    if (auto *out = std::get_if<Unauthenticated>(&restored); out && !out->email.isEmpty() && mounted() &&
                                                               ref().read(demoSessionProvider))
        out->email.clear();
    co_return restored;
}

// Cleans up after the previous account when another one signs in. With "a" held, signing in as "a"
// again cleans nothing, while "b" runs the cleanup first. After dropSession nothing is held, so
// the cleanup it already ran isn't repeated.
void AuthNotifier::takeIdentity(const QString &subject)
{
    if (m_heldSubject && *m_heldSubject != subject) {
        if (auto cleanup = ref().read(signOutCleanupProvider))
            cleanup();
    }
    m_heldSubject = subject;
}

QCoro::Task<Authenticated> AuthNotifier::refreshFrom(QString refreshToken)
{
    // Every caller while a refresh runs shares it, whatever token it passed.
    const quint64 generation = m_generation;
    // The constant key is what makes the calls meet. Those that join get the first caller's
    // outcome, failures included, and it is the first caller's generation that is checked.
    auto shared =
        m_refresh.run(0, [this, refreshToken, generation] { return doRefresh(refreshToken, generation); });
    co_return co_await shared;
}

QCoro::Task<Authenticated> AuthNotifier::doRefresh(QString refreshToken, quint64 generation)
{
    auto hold = this->hold();
    auto service = ref().read(authServiceProvider);
    auto store = ref().read(tokenStoreProvider);
    AuthTokens tokens = co_await service->refresh(refreshToken);
    // An answer without a refresh token means the present one goes on being used; saving the empty
    // one would leave nothing to refresh with next time.
    if (tokens.refreshToken.isEmpty())
        tokens.refreshToken = refreshToken;
    // Signed out (or in again) while the refresh ran: its tokens belong to a
    // session that no longer exists and must not be stored.
    if (!mounted() || generation != m_generation)
        throw AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
    // Saved before the new session is handed back, so a failed save fails the refresh and the
    // state keeps the old tokens.
    co_await store->save(tokens);
    co_return sessionFromTokens(tokens);
}

QCoro::Task<QString> AuthNotifier::refreshCurrent()
{
    auto hold = this->hold();
    const Authenticated *current = currentSession();
    if (!current)
        throw AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
    const quint64 generation = m_generation;
    // Carried out of the handler because dropSession is awaited below, and C++ allows no co_await
    // inside a catch block.
    std::exception_ptr failure;
    try {
        // Only the refresh token, copied into the call, is taken from current: the state it points
        // into may be replaced during the wait.
        Authenticated fresh = co_await refreshFrom(current->refreshToken);
        if (mounted() && generation == m_generation)
            setData(fresh); // no loading state in between
        co_return fresh.idToken;
    } catch (...) {
        failure = std::current_exception();
    }
    // The service refused the refresh token: the session is over. Any other
    // failure leaves the session as it is and reaches the caller.
    if (mounted() && generation == m_generation && classifyRefreshFailure(failure) == RefreshFailure::refused)
        co_await dropSession(false, true, emailToSignInAgain());
    // Reached after a dropped session too, so whoever asked for a token still learns of the
    // refusal. Only a failure to clear the store, thrown by dropSession, goes out in its place.
    std::rethrow_exception(failure);
}

QCoro::Task<QString> AuthNotifier::getIdToken()
{
    auto hold = this->hold();
    co_return co_await session().idToken(*this, false);
}

QCoro::Task<QString> AuthNotifier::forceRefresh()
{
    auto hold = this->hold();
    co_return co_await session().idToken(*this, true);
}

// Empty without a session and for the demo account. It has to be asked before the state is
// replaced, since the address comes from the current session.
QString AuthNotifier::emailToSignInAgain() const
{
    const Authenticated *current = currentSession();
    if (!current || !mounted() || ref().read(demoSessionProvider))
        return {};
    return current->email;
}

// The common end of every sign-out. The steps are ordered so that neither a running refresh nor a
// failing token store can keep the session alive: the state becomes Unauthenticated in any case
// while mounted, and a store failure is thrown only at the very end.
QCoro::Task<> AuthNotifier::dropSession(bool loggedOut, bool ended, QString endedEmail)
{
    auto hold = this->hold();
    // Raised before the first wait: a refresh that finishes during the clearing then fails its
    // generation check and doesn't write its tokens back.
    ++m_generation;
    auto store = ref().read(tokenStoreProvider);
    // Both are read before the wait, as the notifier may be unmounted when it is over; the cleanup
    // runs even then.
    auto cleanup = ref().read(signOutCleanupProvider);
    std::exception_ptr clearFailure;
    try {
        co_await store->clear();
    } catch (...) {
        clearFailure = std::current_exception();
    }
    m_heldSubject.reset();
    if (cleanup)
        cleanup();
    if (mounted()) {
        setDemo(false);
        // The address is passed on only for an ended session; after the user's own sign-out it
        // stays empty.
        setData(Unauthenticated{loggedOut, ended, ended ? endedEmail : QString()});
    }
    if (clearFailure)
        std::rethrow_exception(clearFailure);
}

QCoro::Task<> AuthNotifier::forceLogout()
{
    // Called when the backend refused the token and a refresh did not renew
    // it: a session that was held has been ended. Called again for another
    // request refused meanwhile, it keeps what the first call said.
    bool ended = currentSession() != nullptr;
    QString email = emailToSignInAgain();
    const AuthState *value = state().hasError() ? nullptr : state().valueOrNull();
    // Say the first call found a session and set ended with its e-mail. A second call finds no
    // session, so ended would be false and the address empty; taking both from the present state
    // keeps the first message.
    if (const auto *out = value ? std::get_if<Unauthenticated>(value) : nullptr) {
        ended = out->ended;
        email = out->email;
    }
    co_await dropSession(false, ended, email);
}

QCoro::Task<> AuthNotifier::logout()
{
    auto hold = this->hold();
    // Dropped so that a code typed later can't finish a passkey sign-in begun before the sign-out.
    m_pendingTotpSession.reset();
    // Runs while the tokens and the session are still in place; dropSession removes them
    // afterwards.
    co_await session().signOut(*this);
    // The user's own sign-out lifts a beta-access refusal.
    if (mounted())
        ref().notifier(betaAccessDenialProvider).clear();
    co_await dropSession(true);
}

void AuthNotifier::publishError(std::exception_ptr error)
{
    if (mounted())
        setState(reactive::AsyncValue<AuthState>::error(std::move(error)));
}

// The last step of a sign-in that brought tokens: save, find out about the demo account, then
// publish. It takes no hold of its own, so the caller has to keep the notifier alive through the
// waits.
QCoro::Task<> AuthNotifier::completeSignIn(AuthTokens tokens, SignInMethod method, bool recordDemo)
{
    auto store = ref().read(tokenStoreProvider);
    // Raising the number and keeping it does two things: older work becomes stale, and this
    // sign-in can tell when a newer one has overtaken it.
    const quint64 generation = ++m_generation;
    co_await store->save(tokens);
    Authenticated session = sessionFromTokens(tokens);
    if (recordDemo && mounted() && generation == m_generation)
        co_await recordDemoIdentity(tokens.idToken);
    // Checked again because both waits above give time for a sign-out or another sign-in, which
    // must not be overwritten.
    if (!mounted() || generation != m_generation)
        co_return;
    m_signInMethod = method;
    // Goes before setData, so the previous account's leftovers are cleaned up before anyone sees
    // the new session, and before session is moved away.
    takeIdentity(session.subject);
    setData(std::move(session));
}

QCoro::Task<> AuthNotifier::loginWithPassword(QString email, QString password)
{
    auto hold = this->hold();
    email = email.trimmed().toLower();
    // What other ways of signing in left half done is dropped first: a pending new password, a
    // passkey sign-in waiting for its code, and the demo mark. The raised generation makes a
    // passkey answer or refresh still under way stale.
    session().forgetPendingNewPassword();
    m_pendingTotpSession.reset();
    setDemo(false);
    ++m_generation;
    setData(AuthLoading{});
    co_await session().loginWithPassword(*this, std::move(email), std::move(password));
}

QCoro::Task<> AuthNotifier::completeNewPassword(QString newPassword)
{
    auto hold = this->hold();
    // Checked before the loading state is set; otherwise a call with nothing pending would leave
    // the state at AuthLoading with nothing to end it.
    if (!session().hasPendingNewPassword())
        co_return;
    setData(AuthLoading{});
    co_await session().completeNewPassword(*this, std::move(newPassword));
}

QCoro::Task<> AuthNotifier::loginWithIdp(QString provider, QString loginHint)
{
    auto hold = this->hold();
    session().forgetPendingNewPassword();
    m_pendingTotpSession.reset();
    ++m_generation;
    setData(AuthLoading{});
    co_await session().loginWithIdp(*this, std::move(provider), std::move(loginHint));
}

void AuthNotifier::cancelIdpSignIn()
{
    try {
        // Where no auth service is bound the read throws ProviderNotOverridden, and then there is
        // no sign-in to cancel.
        ref().read(authServiceProvider)->cancelIdpSignIn();
    } catch (const reactive::ProviderNotOverridden &) {
    }
}

void AuthNotifier::setDemo(bool demo)
{
    if (!mounted())
        return;
    // The value is dropped: the read is there to have the provider built before its notifier is
    // used.
    ref().read(demoSessionProvider);
    ref().notifier(demoSessionProvider).set(demo);
}

QCoro::Task<> AuthNotifier::recordDemoIdentity(QString idToken)
{
    auto hold = this->hold();
    std::optional<bool> demo;
    try {
        auto bff = ref().read(bffClientProvider);
        async::TimerSource *timers = ref().read(authTimersProvider);
        // readDemoFlag shares ownership of the client, so the request can run on after the limit
        // has passed and this frame has ended.
        demo =
            co_await async::withTimeout(readDemoFlag(bff, std::move(idToken)), kDemoIdentityLimit, *timers);
    } catch (...) {
        // Best effort: without an answer the flag stays as it is.
    }
    // Also skipped when an answer came but held no flag, so only a clear yes or no changes the
    // mark.
    if (demo)
        setDemo(*demo);
}

QCoro::Task<> AuthNotifier::loginDemo()
{
    auto hold = this->hold();
    ++m_generation;
    setData(AuthLoading{});
    std::optional<DemoCredential> credential;
    try {
        auto bff = ref().read(bffClientProvider); // held: the provider may go while this waits
        // A failure is swallowed and leaves credential empty, so a failed request and an answer
        // without a credential end in the same error below.
        credential = co_await bff->fetchDemoCredential();
    } catch (...) {
    }
    if (!mounted())
        co_return;
    if (!credential) {
        publishError(
            std::make_exception_ptr(AuthException::unauthenticated(QStringLiteral("Demo sign-in failed"))));
        co_return;
    }
    // The credential lives only in this frame: never stored, never logged.
    co_await loginWithPassword(credential->email, credential->password);
    // Dropped as soon as it has been used and not at the end of the coroutine.
    credential.reset();
    // Only after the sign-in, because loginWithPassword clears the mark when it starts, and only
    // if it led to a session: a failed attempt must not be marked as demo.
    if (mounted() && currentSession())
        setDemo(true);
}

// The passkey login goes on without a device id, so a missing reader, an empty id, a failure and a
// time-out all give none and no error.
QCoro::Task<std::optional<QString>> AuthNotifier::deviceIdOrNull()
{
    auto hold = this->hold();
    try {
        DeviceIdReader reader = ref().read(signInDeviceIdProvider);
        async::TimerSource *timers = ref().read(authTimersProvider);
        if (!reader)
            co_return std::nullopt;
        const QString id = co_await async::withTimeout(readDeviceId(reader), kDeviceIdLimit, *timers);
        if (!id.isEmpty())
            co_return id;
    } catch (...) {
    }
    co_return std::nullopt;
}

// Fetches a challenge, has the bridge answer it and exchanges the answer at the backend for a
// session or the next step. It publishes nothing itself; the callers decide what a result, a
// cancelled prompt or a failure does to the state.
QCoro::Task<AuthState> AuthNotifier::passkeyCeremony()
{
    auto hold = this->hold();
    // Taken before the first wait: the user may leave the prompt open for long, and tokens that
    // arrive after a sign-out in that time must be turned away.
    const quint64 generation = m_generation;
    auto bff = ref().read(bffClientProvider);
    auto bridge = ref().read(signInPasskeyBridgeProvider);
    const PasskeyOptionsResult options = co_await bff->passkeyOptions();
    if (const auto *failed = std::get_if<PasskeyOptionsFailed>(&options))
        throw AuthException::unauthenticated(failed->tooMany ? kTooManyPasskeys : kPasskeyFailed);
    const auto &ok = std::get<PasskeyOptionsOk>(options);
    boost::json::object credential = co_await bridge->authenticate(ok.options);
    const std::optional<QString> deviceId = co_await deviceIdOrNull();
    // The challenge id goes back with the credential, so the backend can tell which of its
    // challenges was answered.
    PasskeyLoginResult result =
        co_await bff->passkeyLogin(ok.challengeId, session().clientKind(), std::move(credential), deviceId);
    co_return co_await applyPasskeyResult(std::move(result), generation);
}

// Turns the backend's answer into the next state, for the first passkey step and for the code step
// alike. generation is the number held when that step began. Failures leave as AuthException, with
// a text fit for display.
QCoro::Task<AuthState> AuthNotifier::applyPasskeyResult(PasskeyLoginResult result, quint64 generation)
{
    auto hold = this->hold();
    if (auto *tokens = std::get_if<PasskeyLoginTokens>(&result)) {
        auto store = ref().read(tokenStoreProvider);
        // Signed out or in again meanwhile: these tokens belong to nobody.
        if (generation != m_generation)
            throw AuthException::unauthenticated(QStringLiteral("Not authenticated"));
        co_await store->save(tokens->tokens);
        m_pendingTotpSession.reset();
        Authenticated session = sessionFromTokens(tokens->tokens);
        if (mounted() && generation == m_generation)
            co_await recordDemoIdentity(tokens->tokens.idToken);
        m_signInMethod = SignInMethod::passkey;
        // The save and the demo question both waited, so the account is taken over only if nothing
        // newer has started.
        if (mounted() && generation == m_generation)
            takeIdentity(session.subject);
        // Returned even when overtaken: loginWithPasskey and completePasskeyTotp compare the
        // generation again before they publish it.
        co_return session;
    }
    if (std::holds_alternative<PasskeyLoginWebOk>(result)) {
        // This answer brings no tokens, so the account is asked for separately; without that
        // answer there is nobody to show as signed in and the login fails.
        const auto me = co_await meWithRetry();
        if (!me)
            throw AuthException::unauthenticated(kPasskeyFailed);
        m_pendingTotpSession.reset();
        m_signInMethod = SignInMethod::passkey;
        co_return authenticatedFromMe(*me);
    }
    if (auto *totp = std::get_if<PasskeyLoginTotpRequired>(&result)) {
        // Kept for completePasskeyTotp, which sends it along with the typed code. Needing a code
        // is a state of its own and not an error.
        m_pendingTotpSession = totp->session;
        co_return PasskeyTotpRequired{};
    }
    if (auto *failed = std::get_if<PasskeyLoginFailed>(&result)) {
        if (failed->tooMany)
            throw AuthException::unauthenticated(kTooManyPasskeys);
        // This code has a notice of its own; the others, and an answer of no known kind, end in
        // the general text below.
        if (failed->code == QLatin1String("passkey_login_disabled"))
            throw AuthException::unauthenticated(kPasskeyOffNotice);
    }
    throw AuthException::unauthenticated(kPasskeyFailed);
}

// Tries a passkey at start-up and hands back the state without setting it. The prompt appears only
// when a platform authenticator is available and the stored preference is on; in all other cases
// the user starts signed out.
QCoro::Task<AuthState> AuthNotifier::coldStartPasskeyLogin()
{
    auto hold = this->hold();
    try {
        auto bridge = ref().read(signInPasskeyBridgeProvider);
        if (!co_await bridge->isPlatformAuthenticatorAvailable())
            co_return Unauthenticated{};
        std::shared_ptr<PasskeyLoginPreference> preference;
        try {
            preference = ref().read(passkeyLoginPreferenceProvider);
        } catch (const reactive::ProviderNotOverridden &) {
            // No preference store is bound here, which counts as the preference being off.
            co_return Unauthenticated{};
        }
        if (!co_await preference->read())
            co_return Unauthenticated{};
        // Awaited inside the try, so a cancelled prompt or a failed login ends in the handlers
        // below and not at the caller.
        co_return co_await passkeyCeremony();
    } catch (const PasskeyCancelledException &) {
        co_return Unauthenticated{};
    } catch (...) {
        // No error is shown at start-up: the user simply starts signed out.
        reportError(std::current_exception(), QStringLiteral("passkey cold start"));
    }
    co_return Unauthenticated{};
}

QCoro::Task<> AuthNotifier::loginWithPasskey()
{
    auto hold = this->hold();
    session().forgetPendingNewPassword();
    m_pendingTotpSession.reset();
    setDemo(false);
    // Kept to compare after the prompt: if the user signed out or chose another way meanwhile, the
    // number has moved on and the result is dropped.
    const quint64 generation = ++m_generation;
    setData(AuthLoading{});
    try {
        AuthState next = co_await passkeyCeremony();
        if (mounted() && generation == m_generation)
            setData(std::move(next));
    } catch (const PasskeyCancelledException &) {
        // Closing the prompt is a choice and no failure, so the state goes back to signed out with
        // no error.
        if (mounted())
            setData(Unauthenticated{});
    } catch (const AuthException &e) {
        // Only these two notices reach the user as they are. Other failures are reported with
        // their details, and the user sees the general text.
        if (e.message() == kTooManyPasskeys || e.message() == kPasskeyOffNotice) {
            publishError(std::current_exception());
        } else {
            reportError(std::current_exception(), QStringLiteral("passkey login"));
            publishError(std::make_exception_ptr(AuthException::unauthenticated(kPasskeyFailed)));
        }
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("passkey login"));
        publishError(std::make_exception_ptr(AuthException::unauthenticated(kPasskeyFailed)));
    }
}

QCoro::Task<> AuthNotifier::completePasskeyTotp(QString code)
{
    auto hold = this->hold();
    // Returns before the loading state is set, so a late call after cancelPasskeyTotp changes
    // nothing.
    if (!m_pendingTotpSession)
        co_return;
    // Copied, because the member may be reset during the wait. The local name hides the method
    // session(), hence this-> below.
    const QString session = *m_pendingTotpSession;
    // Not raised here: the code step continues the sign-in loginWithPasskey began, and only a
    // newer one or a sign-out makes it stale.
    const quint64 generation = m_generation;
    setData(AuthLoading{});
    try {
        auto bff = ref().read(bffClientProvider);
        PasskeyLoginResult result =
            co_await bff->passkeyTotp(this->session().clientKind(), code.trimmed(), session);
        if (!mounted())
            co_return;
        // Handled here and not in applyPasskeyResult, which would call a mistyped code a failed
        // passkey sign-in.
        if (const auto *failed = std::get_if<PasskeyLoginFailed>(&result)) {
            // The session stays: the user may type another code.
            publishError(std::make_exception_ptr(
                AuthException::unauthenticated(failed->tooMany ? kTooManyPasskeys : kCodeNotAccepted)));
            co_return;
        }
        // For a full session this also clears the pending one, so the same code step can't be run
        // twice.
        AuthState next = co_await applyPasskeyResult(std::move(result), generation);
        if (mounted() && generation == m_generation)
            setData(std::move(next));
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("passkey totp"));
        publishError(std::make_exception_ptr(AuthException::unauthenticated(kCodeNotAccepted)));
    }
}

void AuthNotifier::cancelPasskeyTotp()
{
    m_pendingTotpSession.reset();
    if (mounted())
        setData(Unauthenticated{});
}

// The state to go back to when setting a password doesn't end in a sign-in: a held session stays,
// and everything else becomes signed out. It has to be taken before AuthLoading is set, which
// would hide the session.
reactive::AsyncValue<AuthState> AuthNotifier::fallbackState() const
{
    const AuthState *value = state().valueOrNull();
    if (value && std::holds_alternative<Authenticated>(*value))
        return reactive::AsyncValue<AuthState>::data(*value);
    return reactive::AsyncValue<AuthState>::data(Unauthenticated{});
}

namespace {

// A password write whose answer was lost is told by signing in with the new
// password: in (done), refused (not set), or not to be told.
template <typename Result> Result settledBySignIn(NewPasswordSignIn signIn)
{
    switch (signIn) {
    case NewPasswordSignIn::signedIn:
        return Result::ok;
    case NewPasswordSignIn::taken:
        return Result::passwordSet;
    case NewPasswordSignIn::refused:
        return Result::failed;
    // Falls through to unconfirmed. Without a default label, compilers that check switches over
    // enums can point out a value added later.
    case NewPasswordSignIn::unknown:
        break;
    }
    return Result::unconfirmed;
}

} // namespace

// Sets the invited user's password and signs in with it straight away. The state is loading
// meanwhile and goes back to what it was, or to signed out, unless the sign-in succeeds.
QCoro::Task<InviteResult> AuthNotifier::completeInvite(QString email, QString token, QString newPassword)
{
    auto hold = this->hold();
    email = email.trimmed().toLower();
    setDemo(false);
    const auto fallback = fallbackState();
    setData(AuthLoading{});
    auto bff = ref().read(bffClientProvider);
    InviteResult result = co_await bff->completeInvite(email, token, newPassword);
    if (result == InviteResult::ok || result == InviteResult::passwordSet ||
        result == InviteResult::unconfirmed) {
        const NewPasswordSignIn signIn =
            co_await session().signInWithNewPassword(*this, email, newPassword, QStringLiteral("invite"));
        if (signIn == NewPasswordSignIn::signedIn)
            co_return InviteResult::ok;
        // What the backend confirmed isn't doubted. After ok, a refused sign-in still gives
        // passwordSet; after unconfirmed, the same refusal gives failed, and a sign-in that can't
        // be judged leaves it unconfirmed.
        result = result == InviteResult::unconfirmed ? settledBySignIn<InviteResult>(signIn)
                                                     : InviteResult::passwordSet;
    }
    // Not reached after a successful sign-in, whose state the fallback must not replace.
    if (mounted())
        setState(fallback);
    co_return result;
}

// Follows the same course as completeInvite, but the strategy confirms the code. A sign-in is
// tried only after ok or unconfirmed; any other result puts the state back and is returned
// unchanged.
QCoro::Task<PasswordResetResult> AuthNotifier::resetPassword(QString email, QString code, QString newPassword)
{
    auto hold = this->hold();
    email = email.trimmed().toLower();
    setDemo(false);
    const auto fallback = fallbackState();
    setData(AuthLoading{});
    PasswordResetResult result = co_await session().confirmPasswordReset(*this, email, code, newPassword);
    if (result == PasswordResetResult::ok || result == PasswordResetResult::unconfirmed) {
        const NewPasswordSignIn signIn = co_await session().signInWithNewPassword(
            *this, email, newPassword, QStringLiteral("password reset"));
        if (signIn == NewPasswordSignIn::signedIn)
            co_return PasswordResetResult::ok;
        result = result == PasswordResetResult::unconfirmed ? settledBySignIn<PasswordResetResult>(signIn)
                                                            : PasswordResetResult::passwordSet;
    }
    if (mounted())
        setState(fallback);
    co_return result;
}

QCoro::Task<bool> AuthNotifier::sendPasswordResetLink(QString email)
{
    auto hold = this->hold();
    auto bff = ref().read(bffClientProvider);
    const bool sent = co_await bff->forgotPassword(email.trimmed().toLower());
    // The earlier sign-in error is no longer shown.
    if (sent && mounted() && state().hasError())
        setData(Unauthenticated{});
    co_return sent;
}

Authenticated authenticatedFromMe(const VoMe &me)
{
    Authenticated a;
    // This session carries no tokens and no expiry of its own, so a date far ahead keeps
    // nearExpiry from calling it due for a refresh.
    a.expiresAt = QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::UTC);
    a.subject = me.username;
    a.email = me.email;
    a.name = me.name;
    a.claims = me.claims;
    return a;
}

// Asks up to three times, waiting 200 ms after the first failure and 400 ms after the second. Only
// exceptions lead to another try. None is returned for a beta-access refusal, after the last
// failure and once the notifier is unmounted.
QCoro::Task<std::optional<VoMe>> AuthNotifier::meWithRetry()
{
    auto hold = this->hold();
    auto bff = ref().read(bffClientProvider);
    async::TimerSource *timers = ref().read(authTimersProvider);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            std::optional<VoMe> me = co_await bff->fetchMe();
            if (me && me->demo)
                setDemo(*me->demo);
            // An answer that holds no account is final as well and isn't asked for again.
            co_return me;
        } catch (const BetaAccessRequiredException &e) {
            if (mounted()) {
                // The refusal is passed on through this callback, because the caller only sees
                // none and couldn't tell it from a failed request.
                if (auto deny = ref().read(bffBetaAccessDeniedProvider))
                    deny(e.denial);
            }
            co_return std::nullopt;
        } catch (...) {
        }
        if (attempt < 3)
            co_await async::delay(*timers, std::chrono::milliseconds(200 * attempt));
        if (!mounted())
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

// On false the state has not been touched here, so the caller still has to decide what to show.
QCoro::Task<bool> AuthNotifier::openFromMe(SignInMethod method)
{
    auto hold = this->hold();
    const auto me = co_await meWithRetry();
    if (!me || !mounted())
        co_return false;
    m_signInMethod = method;
    setData(authenticatedFromMe(*me));
    co_return true;
}

// Connects the shared session providers to this notifier, so code that needs a token or the
// session state doesn't have to know the class.
std::vector<reactive::Override> sessionBindings()
{
    return {
        authTokenControllerProvider.overrideWith([](reactive::Ref &ref) {
            // Read and not watched, so the controller isn't rebuilt each time the sign-in state
            // changes; the session state below is watched because it has to follow.
            ref.read(authProvider);
            AuthNotifier &notifier = ref.notifier(authProvider);
            // The pointer leads to the controller side of the notifier but shares the ownership
            // from hold(), so whoever keeps the controller keeps the notifier alive.
            return std::shared_ptr<AuthTokenController>(notifier.hold(), &notifier);
        }),
        sessionStateProvider.overrideWith([](reactive::Ref &ref) { return ref.watch(authProvider); }),
    };
}

const reactive::Provider<async::Clock *> authClockProvider = reactive::Provider<async::Clock *>(
    QStringLiteral("authClockProvider"), [](reactive::Ref &) { return &async::systemClock(); });

const reactive::Provider<async::TimerSource *> authTimersProvider = reactive::Provider<async::TimerSource *>(
    QStringLiteral("authTimersProvider"), [](reactive::Ref &) { return &async::systemTimers(); });

const reactive::Provider<std::shared_ptr<PasskeyBridge>> signInPasskeyBridgeProvider =
    reactive::Provider<std::shared_ptr<PasskeyBridge>>(
        QStringLiteral("signInPasskeyBridgeProvider"),
        [](reactive::Ref &ref) -> std::shared_ptr<PasskeyBridge> {
            return ref.watch(passkeyBridgeProvider);
        });

const reactive::Provider<DeviceIdReader> signInDeviceIdProvider =
    reactive::Provider<DeviceIdReader>(QStringLiteral("signInDeviceIdProvider"), [](reactive::Ref &ref) {
        std::shared_ptr<DeviceIdentity> identity = ref.watch(deviceIdentityProvider);
        // The reader shares ownership of the identity, so a read under way survives a rebuild of
        // this provider.
        return DeviceIdReader([identity] { return stableDeviceIdOf(identity); });
    });

// Does nothing unless overridden. takeIdentity calls it when the account changes and dropSession
// at each sign-out, so an override has to cope with being run more than once.
const reactive::Provider<std::function<void()>> signOutCleanupProvider =
    reactive::Provider<std::function<void()>>(QStringLiteral("signOutCleanupProvider"),
                                              [](reactive::Ref &) { return std::function<void()>([] {}); });

const reactive::AsyncNotifierProvider<AuthNotifier> authProvider =
    reactive::AsyncNotifierProvider<AuthNotifier>(QStringLiteral("authProvider"));

} // namespace vo
