// The alert socket and the data socket are opened for the user signed in. A
// change of who that is closes the socket at once, although nobody reads its
// provider at that moment (as while the sign-in screen shows and no shell
// listens), and the next read opens one for the new user. Changes that keep
// the user (a token refresh, a reload) keep the socket.

#include "app/core/config/config_providers.h"
#include "app/core/network/auth_token_controller.h"
#include "app/core/network/network_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/session/signed_in.h"
#include "app/core/sites/site_providers.h"
#include "app/features/alerts/alert_socket.h"
#include "app/features/live_updates/data_socket.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace vo {
namespace socket_identity_test {

using Session = reactive::AsyncValue<AuthState>;

class SessionValue final : public reactive::Notifier<Session> {
public:
    Session build() override { return Session::data(signedIn("sub-ann", "tok-1")); }
    void set(Session value) { setState(std::move(value)); }

    static Authenticated signedIn(const char *subject, const char *token)
    {
        Authenticated a;
        a.subject = QString::fromLatin1(subject);
        a.email = a.subject + QStringLiteral("@plant.io");
        a.idToken = QString::fromLatin1(token);
        return a;
    }
};
const reactive::NotifierProvider<SessionValue> sessionValueProvider(QStringLiteral("sessionValueProvider"));

class Tokens final : public AuthTokenController {
public:
    QCoro::Task<QString> getIdToken() override { co_return QStringLiteral("tok"); }
    QCoro::Task<QString> forceRefresh() override { co_return QStringLiteral("tok"); }
    QCoro::Task<> forceLogout() override { co_return; }
};

struct SocketRig {
    test::FakeClock clock;
    std::unique_ptr<reactive::Container> container;

    SocketRig()
    {
        auto config = std::make_shared<ProdConfig>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        GrafanaConfig site;
        site.slug = QStringLiteral("north");
        site.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/grafana/north"));
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            sessionStateProvider.overrideWith(
                [](reactive::Ref &ref) { return ref.watch(sessionValueProvider); }),
            authTokenControllerProvider.overrideWithValue(
                std::shared_ptr<AuthTokenController>(std::make_shared<Tokens>())),
            appConfigProvider.overrideWithValue(std::shared_ptr<const AppConfig>(config)),
            appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(&clock)),
            currentSiteConfigProvider.overrideWithValue(site),
        });
    }
    ~SocketRig()
    {
        container.reset();
        test::drainEvents();
    }
    // The session takes these values, one turn each.
    void sessionGoes(const std::vector<Session> &values)
    {
        for (const Session &v : values) {
            container->notifier(sessionValueProvider).set(v);
            container->flush();
            test::drainEvents();
        }
    }
};

// What the tests need of either socket.
struct Kind {
    const char *name;
    std::function<std::shared_ptr<QObject>(reactive::Container &)> read;
    std::function<bool(const QObject &)> stopped;
    const char *signedOut;
};

const Kind kKinds[] = {
    {"alert socket",
     [](reactive::Container &c) { return std::shared_ptr<QObject>(c.read(alerts::alertSocketProvider)); },
     [](const QObject &s) { return static_cast<const alerts::AlertSocket &>(s).isStopped(); },
     "Not authenticated — the alert socket needs a session"},
    {"data socket",
     [](reactive::Container &c) { return std::shared_ptr<QObject>(c.read(dataSocketProvider)); },
     [](const QObject &s) { return static_cast<const OrbendDataSocket &>(s).isStopped(); },
     "Not authenticated — the data socket needs a session"},
};

std::string failureOf(const Kind &kind, reactive::Container &container)
{
    try {
        kind.read(container);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(SocketIdentity, AChangeOfWhoIsSignedInClosesTheSocketAtOnce)
{
    const Session ann = Session::data(SessionValue::signedIn("sub-ann", "tok-1"));
    const Session bob = Session::data(SessionValue::signedIn("sub-bob", "tok-9"));
    const struct {
        const char *what;
        std::vector<Session> values;
        bool closes;
    } cases[] = {
        {"another account signed in over the session", {Session::data(AuthLoading{}), bob}, true},
        {"another account without a step between", {bob}, true},
        {"signed out", {Session::data(Unauthenticated{true})}, true},
        {"a pending challenge", {Session::data(NewPasswordRequired{})}, true},
        {"the same account's refreshed token",
         {Session::data(SessionValue::signedIn("sub-ann", "tok-2"))},
         false},
        {"the session reloading", {Session::loading().withPrevious(ann), ann}, false},
    };
    for (const Kind &kind : kKinds) {
        for (const auto &c : cases) {
            SocketRig rig;
            const std::shared_ptr<QObject> first =
                kind.read(*rig.container); // kept alive, read by nobody now
            ASSERT_TRUE(first) << kind.name;
            rig.sessionGoes(c.values);
            EXPECT_EQ(kind.stopped(*first), c.closes) << kind.name << ": " << c.what;
            const AuthState *now = c.values.back().valueOrNull();
            if (now && std::holds_alternative<Authenticated>(*now)) {
                const std::shared_ptr<QObject> next = kind.read(*rig.container);
                EXPECT_EQ(next != first, c.closes) << kind.name << ": " << c.what;
                EXPECT_FALSE(kind.stopped(*next)) << kind.name << ": " << c.what;
            } else {
                EXPECT_EQ(failureOf(kind, *rig.container), kind.signedOut) << kind.name << ": " << c.what;
            }
        }
    }
}

// Who the user is read anew and found changed while they stay signed in
// (the identity generation moves on): the socket opened before closes at
// once and the next read opens another, once.
TEST(SocketIdentity, ANewIdentityGenerationOpensTheSocketAgain)
{
    for (const Kind &kind : kKinds) {
        SocketRig rig;
        const std::shared_ptr<QObject> first = kind.read(*rig.container);
        rig.container->notifier(identityGenerationProvider).bump();
        rig.container->flush();
        EXPECT_TRUE(kind.stopped(*first)) << kind.name;
        const std::shared_ptr<QObject> next = kind.read(*rig.container);
        EXPECT_NE(next, first) << kind.name;
        EXPECT_EQ(kind.read(*rig.container), next) << kind.name;
        EXPECT_FALSE(kind.stopped(*next)) << kind.name;
    }
}

} // namespace socket_identity_test
} // namespace vo
