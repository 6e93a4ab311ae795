// The super admin's writes on the whole client against the stand-in, when
// their answers are lost: a beta-access switch, a demo scenario's trigger and
// cancel, and starting, allowing actions in and stopping a view-as session.
// Each is sent once; a lost answer is followed by a read of what it changed,
// and the user is told what that read shows: done, not done, or that it may
// have gone through when the read failed too. An answer with a status is a
// refusal and is not read back.

#include "app/app.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/admin/beta_access_section.h"
#include "lib/router/router.h"
#include "sim/faults/fault_rule.h"
#include "tests/app/composed_app.h"
#include "tests/app/composed_client.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace vo::test {
namespace admin_writes_composed {

struct ComposedAdminWrites : ::testing::Test, ComposedClient {
    void SetUp() override { ASSERT_TRUE(openSignedIn("super@vorantis.test", "Super-demo-1")); }

    QWidget *part(const QString &key) { return findByKey(app.get(), key); }
    void fault(const char *rule)
    {
        sim::FaultRuleParse parsed = sim::parseFaultRule(QString::fromUtf8(rule));
        ASSERT_TRUE(parsed.rule) << parsed.error.toStdString();
        sim.server().faults().add(std::move(*parsed.rule));
    }
    void click(const QString &key)
    {
        ASSERT_TRUE(processUntil([&] { return part(key) != nullptr; })) << key.toStdString();
        QWidget *w = part(key);
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                area->ensureWidgetVisible(w);
                break;
            }
        drainEvents();
        w = part(key);
        ASSERT_TRUE(w) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    QString snack()
    {
        SolvaneSnackHost *host = SolvaneSnackHost::of(app.get());
        return host ? host->text() : QString();
    }
    void clearSnack()
    {
        if (SolvaneSnackHost *host = SolvaneSnackHost::of(app.get()))
            host->hideMessage();
    }
    // The stand-in's answers whose line starts so ("PUT /admin/users/", "GET /admin/users 200").
    int seen(const QString &prefix) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const QString &line) { return line.startsWith(prefix); }));
    }
    QString userId(const char *email)
    {
        return sim.backend().accounts().findByEmail(QString::fromLatin1(email))->userId;
    }
    QByteArray superToken()
    {
        sim::Accounts &accounts = sim.backend().accounts();
        return accounts.issueTokens(*accounts.findByEmail(QStringLiteral("super@vorantis.test"))).idToken;
    }
};

// A switch whose answer is lost is told by the people list read again.
TEST_F(ComposedAdminWrites, ABetaAccessSwitchWhoseAnswerIsLostIsToldByThePeopleReadAgain)
{
    const QString manager = userId("manager@demo.vorantis.test");
    const QString rowKey = QStringLiteral("beta-access-user:") + manager;
    // What the backend holds for the manager now.
    const auto holds = [&]() -> std::optional<bool> {
        const SimResponse r = sim.send("GET", QStringLiteral("/admin/users"), {},
                                       {{"Authorization", "Bearer " + superToken()}});
        for (const boost::json::value &u : r.json().at("users").as_array())
            if (u.at("username").as_string() == manager.toStdString() &&
                u.as_object().contains("beta_access"))
                return u.at("beta_access").as_bool();
        return std::nullopt;
    };
    app->router().go(QStringLiteral("/settings/beta-access"));
    ASSERT_TRUE(processUntil([&] { return part(rowKey) != nullptr; }));
    auto *body = findByKey<BetaAccessPeopleBody>(app.get(), QStringLiteral("beta-access-people"));
    ASSERT_TRUE(body);
    ASSERT_EQ(holds(), false);

    struct Case {
        const char *name;
        std::vector<const char *> faults;
        bool held;      // what the backend holds afterwards
        bool shown;     // the switch afterwards
        QString told;   // the snack bar; empty: nothing
        int readsAgain; // reads of the people list that the write was followed by
    };
    const std::vector<Case> cases{
        {"given, then the connection dropped",
         {"PUT /admin/users/*/beta-access commit_then_drop count=1"},
         true,
         true,
         {},
         1},
        {"dropped before it was taken away",
         {"PUT /admin/users/*/beta-access drop count=1"},
         true,
         true,
         QStringLiteral("Couldn't remove Max Manager's beta access. Check your connection and try again."),
         1},
        // A 404 is not sent again by the transport, so the read fails at once.
        {"taken away, and the people could not be read again",
         {"PUT /admin/users/*/beta-access commit_then_drop count=1", "GET /admin/users status=404 count=1"},
         false,
         true,
         QStringLiteral(
             "Beta access for Max Manager may have been removed, but no answer came back and the list "
             "could not be read again. Reload this screen before trying again."),
         1},
        {"refused with 503: nothing to read back",
         {"PUT /admin/users/*/beta-access status=503 count=1"},
         false,
         true,
         QStringLiteral("Couldn't remove Max Manager's beta access. Something went wrong. Please try again."),
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearSnack();
        for (const char *rule : c.faults)
            ASSERT_NO_FATAL_FAILURE(fault(rule));
        const int writes = seen(QStringLiteral("PUT /admin/users/"));
        const int reads = seen(QStringLiteral("GET /admin/users "));
        click(rowKey);
        ASSERT_TRUE(processUntil([&] { return body->inFlight(manager); }));
        ASSERT_TRUE(processUntil([&] { return !body->inFlight(manager); }));
        drainEvents();
        EXPECT_EQ(seen(QStringLiteral("PUT /admin/users/")), writes + 1) << "sent once";
        EXPECT_EQ(seen(QStringLiteral("GET /admin/users ")), reads + c.readsAgain);
        EXPECT_EQ(holds(), c.held);
        auto *row = findByKey<SolvaneSwitchRow>(app.get(), rowKey);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value(), c.shown);
        EXPECT_EQ(snack(), c.told);
    }
}

// A trigger or cancel whose answer is lost is told by the board read again.
TEST_F(ComposedAdminWrites, ADemoScenarioWriteWhoseAnswerIsLostIsToldByTheBoardReadAgain)
{
    container->notifier(currentClientIdProvider).set(QStringLiteral("demo"));
    ASSERT_TRUE(processUntil([&] { return container->read(canControlDemoScenariosProvider); }));
    app->router().go(QStringLiteral("/settings/demo-scenarios"));
    const QString trigger = QStringLiteral("scenario-trigger-tank-2-overflow");
    const QString cancel = QStringLiteral("scenario-cancel-tank-2-overflow");
    ASSERT_TRUE(processUntil([&] { return part(trigger) != nullptr; }));
    const auto errorShown = [&] {
        auto *label = findByKey<QLabel>(app.get(), QStringLiteral("scenario-error-tank-2-overflow"));
        return label ? label->text() : QString();
    };
    const auto request = [&]() -> std::optional<sim::ScenarioBook::Request> {
        for (const auto &s : sim.backend().scenarios().scenarios())
            if (s.key == QLatin1String("tank-2-overflow"))
                return s.last;
        return std::nullopt;
    };

    struct Case {
        const char *name;
        std::vector<const char *> faults;
        QString press; // the row's button
        QString after; // the button the row shows once the board is read again
        QString told;  // the snack bar
        QString under; // the error under the row
        std::function<bool()> held;
    };
    const std::vector<Case> cases{
        {"requested, then the connection dropped",
         {"POST /clients/demo/scenarios/*/trigger commit_then_drop count=1"},
         trigger,
         cancel,
         QStringLiteral("Tank 2 overflow requested"),
         {},
         [&] { return request() && request()->state == QLatin1String("requested"); }},
        {"cancel dropped before it was made",
         {"POST /clients/demo/scenarios/*/cancel drop count=1"},
         cancel,
         cancel,
         {},
         QStringLiteral("Check your connection and try again."),
         [&] { return request() && !request()->cancelRequested; }},
        {"cancelled, and the board could not be read again",
         {"POST /clients/demo/scenarios/*/cancel commit_then_drop count=1",
          "GET /clients/demo/scenarios status=404 count=1"},
         cancel,
         cancel,
         {},
         QStringLiteral(
             "Tank 2 overflow may have been cancelled, but no answer came back and the scenarios could "
             "not be read again. Retry loading them before trying again."),
         [&] { return request() && request()->cancelRequested; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearSnack();
        for (const char *rule : c.faults)
            ASSERT_NO_FATAL_FAILURE(fault(rule));
        const QString verb = c.press == trigger ? QStringLiteral("/trigger") : QStringLiteral("/cancel");
        const auto writes = [&] {
            return int(std::count_if(requests.begin(), requests.end(), [&](const QString &line) {
                return line.startsWith(QLatin1String("POST /clients/demo/scenarios/")) && line.contains(verb);
            }));
        };
        const int before = writes();
        const int reads = seen(QStringLiteral("GET /clients/demo/scenarios "));
        click(c.press);
        if (c.press == trigger)
            click(QStringLiteral("scenario-confirm-accept"));
        ASSERT_TRUE(processUntil([&] {
            return seen(QStringLiteral("GET /clients/demo/scenarios ")) > reads && part(c.after) != nullptr &&
                   (!c.told.isEmpty() ? snack() == c.told : errorShown() == c.under);
        })) << snack().toStdString()
            << " / " << errorShown().toStdString();
        EXPECT_EQ(writes(), before + 1) << "sent once";
        EXPECT_EQ(errorShown(), c.under);
        EXPECT_EQ(snack(), c.told);
        EXPECT_TRUE(c.held());
    }
    drainEvents();
    snapshot(app.get(), QStringLiteral("demo-scenarios-cancel-unsettled"));
}

// Starting, allowing actions and stopping: the session the backend holds,
// read again, tells what a write whose answer was lost came to.
TEST_F(ComposedAdminWrites, ViewAsWritesWhoseAnswerIsLostAreToldByTheSessionReadAgain)
{
    const QString super = userId("super@vorantis.test");
    const QString manager = userId("manager@demo.vorantis.test");
    const sim::AdminBook &admin = sim.backend().admin();
    const auto viewing = [&] { return container->read(actingAsProvider); };
    const auto sessionReads = [&] { return seen(QStringLiteral("GET /admin/impersonate ")); };
    int reads = 0; // the session's reads before the write was sent
    const auto start = [&] {
        app->router().go(QStringLiteral("/settings/view-as"));
        click(QStringLiteral("view-as-user:") + manager);
        ASSERT_TRUE(processUntil([&] { return part(QStringLiteral("view-as-confirm-start")) != nullptr; }));
        drainEvents(); // the section's own reads (the offer to resume) are done
        reads = sessionReads();
        click(QStringLiteral("view-as-confirm-start"));
    };

    // The start is lost before it is made: the session read again holds none.
    ASSERT_NO_FATAL_FAILURE(fault("POST /admin/impersonate drop count=1"));
    start();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Check your connection and try again."));
    EXPECT_FALSE(viewing());
    EXPECT_FALSE(admin.session(super));
    EXPECT_EQ(sessionReads(), reads + 1);

    // Made, but the session cannot be read again: it may have started.
    clearSnack();
    ASSERT_NO_FATAL_FAILURE(fault("POST /admin/impersonate commit_then_drop count=1"));
    ASSERT_NO_FATAL_FAILURE(fault("GET /admin/impersonate status=404 count=1"));
    start();
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(),
              QStringLiteral("Viewing as them may have started, but no answer came back and the session "
                             "could not be read again. Start again to be sure."));
    EXPECT_FALSE(viewing());
    EXPECT_TRUE(admin.session(super));

    // Made, and read again: the session is taken up as if it had been answered.
    clearSnack();
    ASSERT_NO_FATAL_FAILURE(fault("POST /admin/impersonate commit_then_drop count=1"));
    const int starts = seen(QStringLiteral("POST /admin/impersonate "));
    start();
    ASSERT_TRUE(processUntil([&] { return viewing().has_value(); }));
    EXPECT_EQ(viewing()->username, manager);
    EXPECT_EQ(seen(QStringLiteral("POST /admin/impersonate ")), starts + 1) << "sent once";
    ASSERT_TRUE(processUntil([&] { return part(QStringLiteral("acting-as-strip")) != nullptr; }));
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();

    // Actions turned on, then the connection dropped: on, as the backend has it.
    ASSERT_NO_FATAL_FAILURE(fault("PATCH /admin/impersonate commit_then_drop count=1"));
    click(QStringLiteral("acting-as-actions-chip"));
    click(QStringLiteral("acting-as-confirm-actions-accept"));
    ASSERT_TRUE(processUntil([&] { return viewing() && viewing()->allowActions; }));
    EXPECT_TRUE(admin.session(super)->allowActions);
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();

    // Turning them off is lost before it is made: still on, and said so.
    ASSERT_NO_FATAL_FAILURE(fault("PATCH /admin/impersonate drop count=1"));
    reads = sessionReads();
    click(QStringLiteral("acting-as-actions-chip"));
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Check your connection and try again."));
    EXPECT_TRUE(viewing()->allowActions);
    EXPECT_TRUE(admin.session(super)->allowActions);
    EXPECT_EQ(sessionReads(), reads + 1);

    // Turned off, but the session cannot be read again.
    clearSnack();
    ASSERT_NO_FATAL_FAILURE(fault("PATCH /admin/impersonate commit_then_drop count=1"));
    ASSERT_NO_FATAL_FAILURE(fault("GET /admin/impersonate status=404 count=1"));
    click(QStringLiteral("acting-as-actions-chip"));
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(),
              QStringLiteral("Actions may have been turned off, but no answer came back and the session "
                             "could not be read again. Turn them off again to be sure."));
    EXPECT_FALSE(admin.session(super)->allowActions);

    // A stop lost before it reached the backend ends the session here and says
    // that the backend keeps it.
    clearSnack();
    ASSERT_NO_FATAL_FAILURE(fault("DELETE /admin/impersonate drop count=1"));
    const int stops = seen(QStringLiteral("DELETE /admin/impersonate "));
    click(QStringLiteral("acting-as-stop"));
    ASSERT_TRUE(processUntil([&] { return !snack().isEmpty(); }));
    EXPECT_FALSE(viewing());
    EXPECT_EQ(seen(QStringLiteral("DELETE /admin/impersonate ")), stops + 1) << "sent once";
    EXPECT_TRUE(admin.session(super));
    EXPECT_EQ(snack(),
              QStringLiteral("Stopped viewing as Max Manager here, but the server did not get the stop and "
                             "keeps the session until its time runs out. Nothing you do now is sent as "
                             "them."));
    drainEvents();
    snapshot(app.get(), QStringLiteral("view-as-stop-still-held"));
}

} // namespace admin_writes_composed
} // namespace vo::test
