#include "app/features/auth/auth_notifier.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/report_error.h"
#include "lib/async/timeout.h"
#include "lib/http/transport_error.h"
#include "lib/jwt/jwt.h"

namespace vo {

namespace {

constexpr int kNearExpirySeconds = 60;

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

// Whether a failed refresh was the sign-in service's refusal, as opposed to a
// failure to reach it. Only a refusal ends a session.
bool isRefusal(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthException &e) {
        return e.reason != AuthFailureReason::unreachable;
    } catch (const NetworkException &) {
        return false;
    } catch (const http::TransportError &e) {
        const auto status = e.status();
        return status && *status >= 400 && *status < 500;
    } catch (const async::TimeoutError &) {
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

Authenticated sessionFromTokens(const AuthTokens &tokens)
{
    const boost::json::object payload = jwt::decodeJwtPayload(tokens.idToken);
    Authenticated a;
    a.idToken = tokens.idToken;
    a.refreshToken = tokens.refreshToken;
    a.expiresAt = tokens.expiry;
    a.claims = parseVoClaims(payload);
    const auto *user = payload.if_contains("cognito:username");
    a.subject = textOf(user ? user : payload.if_contains("sub"));
    a.email = textOf(payload.if_contains("email"));
    return a;
}

bool AuthNotifier::nearExpiry(const QDateTime &expiry) const
{
    async::Clock *clock = ref().read(authClockProvider);
    return clock->now().toUTC() > expiry.toUTC().addSecs(-kNearExpirySeconds);
}

const Authenticated *AuthNotifier::currentSession() const
{
    const auto &s = state();
    if (s.hasError() || s.isLoading())
        return nullptr;
    const AuthState *value = s.valueOrNull();
    return value ? std::get_if<Authenticated>(value) : nullptr;
}

QCoro::Task<AuthState> AuthNotifier::build()
{
    auto hold = this->hold();
    auto &ref = this->ref();
    auto store = ref.read(tokenStoreProvider);
    const auto stored = co_await store->read(); // a keyring that does not answer fails the restore
    if (!stored)
        co_return Unauthenticated{};
    m_signInMethod = SignInMethod::restored;
    if (!nearExpiry(stored->expiry))
        co_return sessionFromTokens(*stored);
    std::exception_ptr failure;
    try {
        co_return co_await refreshFrom(stored->refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (isRefusal(failure)) {
        co_await store->clear();
        co_return Unauthenticated{};
    }
    // The sign-in service cannot be reached: stay signed in with the stored
    // tokens; the next token hand-out tries the refresh again.
    co_return sessionFromTokens(*stored);
}

QCoro::Task<Authenticated> AuthNotifier::refreshFrom(QString refreshToken)
{
    // Every caller while a refresh runs shares it, whatever token it passed.
    const quint64 generation = m_generation;
    auto shared = m_refresh.run(0, [this, refreshToken, generation] { return doRefresh(refreshToken, generation); });
    co_return co_await shared;
}

QCoro::Task<Authenticated> AuthNotifier::doRefresh(QString refreshToken, quint64 generation)
{
    auto hold = this->hold();
    auto service = ref().read(authServiceProvider);
    auto store = ref().read(tokenStoreProvider);
    AuthTokens tokens = co_await service->refresh(refreshToken);
    if (tokens.refreshToken.isEmpty())
        tokens.refreshToken = refreshToken;
    // Signed out (or in again) while the refresh ran: its tokens belong to a
    // session that no longer exists and must not be stored.
    if (!mounted() || generation != m_generation)
        throw AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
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
    std::exception_ptr failure;
    try {
        Authenticated fresh = co_await refreshFrom(current->refreshToken);
        if (mounted() && generation == m_generation)
            setData(fresh); // no loading state in between
        co_return fresh.idToken;
    } catch (...) {
        failure = std::current_exception();
    }
    // The service refused the refresh token: the session is over. A failure
    // to reach it leaves the session as it is.
    if (mounted() && generation == m_generation && isRefusal(failure))
        co_await dropSession(false);
    std::rethrow_exception(failure);
}

QCoro::Task<QString> AuthNotifier::getIdToken()
{
    const Authenticated *current = currentSession();
    if (!current)
        throw AuthException(QStringLiteral("Not authenticated"), AuthFailureReason::unauthenticated);
    if (!nearExpiry(current->expiresAt))
        co_return current->idToken;
    co_return co_await refreshCurrent();
}

QCoro::Task<QString> AuthNotifier::forceRefresh()
{
    co_return co_await refreshCurrent();
}

QCoro::Task<> AuthNotifier::dropSession(bool loggedOut)
{
    auto hold = this->hold();
    ++m_generation;
    auto store = ref().read(tokenStoreProvider);
    auto cleanup = ref().read(signOutCleanupProvider);
    std::exception_ptr clearFailure;
    try {
        co_await store->clear();
    } catch (...) {
        clearFailure = std::current_exception();
    }
    if (cleanup)
        cleanup();
    if (mounted())
        setData(Unauthenticated{loggedOut});
    if (clearFailure)
        std::rethrow_exception(clearFailure);
}

QCoro::Task<> AuthNotifier::forceLogout()
{
    co_await dropSession(false);
}

QCoro::Task<> AuthNotifier::logout()
{
    auto hold = this->hold();
    try {
        auto service = ref().read(authServiceProvider);
        co_await service->signOut();
    } catch (...) {
        // The user's sign-out happens whatever the service says.
    }
    co_await dropSession(true);
}

void AuthNotifier::publishError(std::exception_ptr error)
{
    if (mounted())
        setState(reactive::AsyncValue<AuthState>::error(std::move(error)));
}

QCoro::Task<> AuthNotifier::completeSignIn(AuthTokens tokens, SignInMethod method)
{
    auto store = ref().read(tokenStoreProvider);
    const quint64 generation = ++m_generation;
    Authenticated session = sessionFromTokens(tokens);
    co_await store->save(tokens);
    if (!mounted() || generation != m_generation)
        co_return;
    m_signInMethod = method;
    setData(std::move(session));
}

QCoro::Task<> AuthNotifier::loginWithPassword(QString email, QString password)
{
    auto hold = this->hold();
    email = email.trimmed().toLower();
    m_pendingChallenge.reset();
    ++m_generation;
    setData(AuthLoading{});
    try {
        auto service = ref().read(authServiceProvider);
        PasswordLoginResult result = co_await service->loginWithPassword(email, password);
        if (!mounted())
            co_return;
        if (auto *challenge = std::get_if<PasswordLoginNewPasswordRequired>(&result)) {
            m_pendingChallenge = challenge->challenge;
            setData(NewPasswordRequired{});
            co_return;
        }
        co_await completeSignIn(std::get<PasswordLoginSuccess>(result).tokens, SignInMethod::password);
    } catch (...) {
        publishError(std::current_exception());
    }
}

QCoro::Task<> AuthNotifier::completeNewPassword(QString newPassword)
{
    auto hold = this->hold();
    if (!m_pendingChallenge)
        co_return;
    setData(AuthLoading{});
    try {
        auto service = ref().read(authServiceProvider);
        AuthTokens tokens = co_await service->completeNewPassword(*m_pendingChallenge, newPassword);
        if (!mounted())
            co_return;
        m_pendingChallenge.reset();
        co_await completeSignIn(std::move(tokens), SignInMethod::password);
    } catch (...) {
        // The challenge stays: the user may try another password.
        publishError(std::current_exception());
    }
}

QCoro::Task<> AuthNotifier::loginWithIdp(QString provider, QString loginHint)
{
    auto hold = this->hold();
    m_pendingChallenge.reset();
    ++m_generation;
    setData(AuthLoading{});
    try {
        auto service = ref().read(authServiceProvider);
        AuthTokens tokens = co_await service->loginWithIdp(provider, loginHint);
        if (!mounted())
            co_return;
        co_await completeSignIn(std::move(tokens), SignInMethod::idp);
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("login"));
        publishError(std::current_exception());
    }
}

} // namespace vo
