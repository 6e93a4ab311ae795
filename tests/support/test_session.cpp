/*
 * Holds an authentication state that tests change by hand and feeds it to the session provider the
 * app reads. set and signIn replace the state in the notifier, and the override watches that
 * notifier's provider, so a change carries through to the session.
 */
#include "tests/support/test_session.h"

#include "app/core/session/session_providers.h"

namespace vo::test {

reactive::AsyncValue<AuthState> TestSession::build()
{
    return reactive::AsyncValue<AuthState>::data(Unauthenticated{});
}

// claims matters only for signedIn and signedOutBySelf only for signedOut; the other cases ignore
// them.
void TestSession::set(SessionStatus status, VoClaims claims, bool signedOutBySelf)
{
    switch (status) {
    case SessionStatus::loading:
        setState(reactive::AsyncValue<AuthState>::loading());
        return;
    case SessionStatus::signedOut:
        setState(reactive::AsyncValue<AuthState>::data(Unauthenticated{signedOutBySelf}));
        return;
    case SessionStatus::signedIn: {
        Authenticated session;
        session.idToken = QStringLiteral("test-id-token");
        session.refreshToken = QStringLiteral("test-refresh-token");
        // Counted from the system clock, not a fake one, so the session starts with an hour left.
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        session.subject = QStringLiteral("test-user");
        session.email = QStringLiteral("operator@plant.example");
        session.claims = std::move(claims);
        setState(reactive::AsyncValue<AuthState>::data(std::move(session)));
        return;
    }
    }
}

void TestSession::signIn(Authenticated session)
{
    setState(reactive::AsyncValue<AuthState>::data(std::move(session)));
}

const reactive::NotifierProvider<TestSession> testSessionProvider =
    reactive::NotifierProvider<TestSession>(QStringLiteral("testSessionProvider")).keepAlive();

reactive::Override testSessionBinding()
{
    return sessionStateProvider.overrideWith(
        [](reactive::Ref &ref) { return ref.watch(testSessionProvider); });
}

} // namespace vo::test
