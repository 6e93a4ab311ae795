/*
 * Runs the routing code against a simulated backend on one fake clock, so delays and expiry times
 * pass only when a test lets them. The constructor ties the simulator to the clock and records its
 * replies; start then signs a user in and builds the container, which has to happen before
 * providers are read. After that a test drives widgets by key or calls notifiers, and settle and
 * runUntil carry the resulting work through microtasks, container and Qt events. Both the
 * interceptor and the parsed claims use the same id token, so client and backend agree on who is
 * signed in.
 */
#include "tests/features/notify/notify_rig.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/core/push/push_service.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/devices/devices_providers.h"
#include "lib/async/microtask.h"
#include "lib/http/client.h"
#include "lib/http/interceptor.h"
#include "lib/jwt/jwt.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace vo::test {

using namespace std::chrono_literals;

namespace {

class NotifySignedInAs final : public http::Interceptor {
public:
    explicit NotifySignedInAs(QByteArray token) : m_token(std::move(token)) {}
    QCoro::Task<http::Response> intercept(http::Request request, http::Next next) override
    {
        request.headers.set("Authorization", "Bearer " + m_token);
        co_return co_await next(std::move(request));
    }

private:
    QByteArray m_token;
};

} // namespace

// The rig declares this member first, so fonts, theme and the animation switch are in place before
// its window is constructed.
NotifyUi::NotifyUi()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
}

NotifyRig::NotifyRig()
{
    sim.now = clock.now();
    // Delays set by fault rules wait on the fake clock, so a held reply comes back only once the
    // clock is advanced.
    sim.server().faults().setTimers(clock);
    sim.server().onReply([this](const QByteArray &method, const QString &path, int status) {
        requests << QString::fromLatin1(method) + u' ' + path + u' ' + QString::number(status);
    });
    prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(16, 16, 16, 16);
    window.resize(720, 900);
    setTheme(&window, vorantisTheme(AppearanceMode::dark));
}

// Runs before any member is destroyed, so widgets waiting for deferred deletion still find the
// container and the clock alive. The event type is named because ordinary event processing may
// leave deferred deletes queued.
NotifyRig::~NotifyRig()
{
    window.hide();
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.retire();
}

void NotifyRig::start(const char *email, SiteList alerting, std::optional<Site> active,
                      std::vector<reactive::Override> more)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    const sim::User *user = sim.backend().accounts().findByEmail(QString::fromLatin1(email));
    idToken = sim.backend().accounts().issueTokens(*user).idToken;
    http::ClientOptions options;
    options.baseUrl = sim.server().baseUrl();
    auto http = http::Client::create(options);
    http->addInterceptor(std::make_shared<NotifySignedInAs>(idToken));
    const VoClaims claims =
        parseVoClaims(boost::json::value(jwt::decodeJwtPayload(QString::fromLatin1(idToken))));
    FakeClock *c = &clock;
    std::vector<reactive::Override> o{
        orbendHttpProvider.overrideWithValue(http),
        voClaimsProvider.overrideWithValue(std::optional<VoClaims>(claims)),
        effectiveIdentityProvider.overrideWithValue(
            std::optional<EffectiveIdentity>(EffectiveIdentity{user->email, user->name, user->userId})),
        alertingSitesProvider.overrideWithValue(std::optional<SiteList>(std::move(alerting))),
        activeSiteProvider.overrideWithValue(std::move(active)),
        sharedPreferencesProvider.overrideWithValue(prefs),
        pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)),
        receivingPushDeviceCountProvider.overrideWithValue(std::optional<int>(1)),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)),
        freshnessClockProvider.overrideWithValue(FreshnessClock([c] { return c->now(); })),
    };
    for (auto &m : more)
        o.push_back(std::move(m));
    // On a second start the previous container is destroyed here, so references and notifiers
    // taken from it must not be used afterwards.
    container = std::make_unique<reactive::Container>(std::move(o));
    SolvaneSnackHost *snack = SolvaneSnackHost::of(&window);
    if (snack)
        snack->setTimers(&clock);
}

void NotifyRig::fault(const char *rule)
{
    sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
    ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
    sim.server().faults().add(std::move(*parsed.rule));
}

// Matches by prefix: one ending in "/methods" also counts requests to "/methods/<id>/rules". End
// it with a space to count that exact path.
int NotifyRig::sent(const QString &prefix) const
{
    int n = 0;
    for (const QString &r : requests)
        n += r.startsWith(prefix) ? 1 : 0;
    return n;
}

void NotifyRig::show(QWidget *widget, int width)
{
    window.layout()->addWidget(widget);
    window.resize(width, 900);
    window.show();
    settle();
}

// Each stage can queue work for another, such as an event that changes a provider, hence three
// rounds. The clock does not move here, and before start there is no container to flush.
void NotifyRig::settle()
{
    for (int i = 0; i < 3; ++i) {
        async::drainMicrotasks();
        if (container)
            container->flush();
        drainEvents();
    }
}

QWidget *NotifyRig::part(const QString &key)
{
    return findByKey(&window, key);
}

QString NotifyRig::text(const QString &key)
{
    QWidget *w = part(key);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *row = qobject_cast<SolvaneSettingRow *>(w))
        return row->label();
    if (w)
        if (auto *inner = w->findChild<QLabel *>())
            return inner->text();
    return {};
}

bool NotifyRig::tap(const QString &key)
{
    QWidget *w = part(key);
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    settle();
    return true;
}

// Also false when the part is missing or is no SolvaneButton, so a false alone does not show that
// a disabled button is there.
bool NotifyRig::enabled(const QString &key)
{
    auto *b = qobject_cast<SolvaneButton *>(part(key));
    return b && b->isEnabledButton();
}

// Real key events make the edit emit textEdited as for a user, which setText would not do.
bool NotifyRig::type(const QString &key, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(part(key));
    if (!edit)
        return false;
    edit->setFocus();
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
    settle();
    return true;
}

// Time moves only while pred is still false, and the simulator's time is kept level with the
// clock. The default 80 steps of 250 ms allow 20 seconds of fake time. pred is called several
// times a step, so it should have no side effects.
bool NotifyRig::runUntil(const std::function<bool()> &pred, int steps)
{
    for (int i = 0; i < steps && !pred(); ++i) {
        processUntil(pred, 100);
        settle();
        if (!pred()) {
            clock.advance(250ms);
            sim.now = clock.now();
        }
    }
    return pred();
}

QString NotifyRig::snackText()
{
    SolvaneSnackHost *host = SolvaneSnackHost::of(&window);
    return host ? host->text() : QString();
}

QString NotifyRig::mailedCode(const QString &to)
{
    const auto mail = sim.backend().accounts().mailbox(to);
    return mail.isEmpty() ? QString() : mail.last().code;
}

} // namespace vo::test
