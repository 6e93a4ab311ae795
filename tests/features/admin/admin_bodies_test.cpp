/*
 * Drives the beta-access people list and the phone-import sheet against a scripted client that
 * answers from plain fields and logs what it was asked. The fixture hands that client, a one-site
 * list and a signed-in user to a container as provider overrides. A test builds its widget from
 * the container, presses a control and runs the event loop until the screen settles, then checks
 * the log as well as the text shown. The client reads its fields as a call runs, so an answer or
 * failure has to be set before the press, or before the sheet is built, that leads to the call.
 */
#include "app/core/error/app_exception.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/admin/beta_access_section.h"
#include "app/features/admin/import_phones_section.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/theme_access.h"
#include "lib/async/delay.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/find_by_key.h"
#include "tests/support/site_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QLabel>

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace admin_bodies_test {

using namespace vo;
using vo::test::findByKey;
using vo::test::processUntil;

// The admin endpoints as a test wants them answered.
class ScriptedAdmin final : public OrbendAdminClient {
public:
    // The base can be given null because the three overrides below answer from this object's own
    // fields.
    ScriptedAdmin() : OrbendAdminClient(nullptr) {}
    QCoro::Task<QList<ViewAsUser>> listUsers() override
    {
        QList<ViewAsUser> listed = users; // read again after a lost answer: every read lists them
        co_return listed;
    }
    QCoro::Task<bool> setBetaAccess(QString personId, bool enabled) override
    {
        // Logged before the failure check, so an attempt that throws is still on record.
        writes << personId + (enabled ? QStringLiteral("=on") : QStringLiteral("=off"));
        if (betaFailure)
            throw NetworkException(QStringLiteral("No network connection"));
        // With no scripted answer the request is echoed back as granted; a set value can
        // contradict it, as when false answers a request for on.
        co_return betaAnswer.value_or(enabled);
    }
    QCoro::Task<ImportPhonesReport> importPhones(bool dryRun) override
    {
        // A run that fails is logged too: one failure and a successful retry leave two entries.
        runs << dryRun;
        if (importFailures > 0) {
            --importFailures;
            throw NetworkException(QStringLiteral("No network connection"));
        }
        co_return ImportPhonesReport::fromJson(boost::json::parse(dryRun ? dryAnswer : doneAnswer));
    }

    QList<ViewAsUser> users;
    QStringList writes;
    // Stays in force until a test clears it, unlike importFailures, which counts itself down.
    bool betaFailure = false;
    std::optional<bool> betaAnswer;
    QList<bool> runs;
    int importFailures = 0;
    // Two cases in one answer: north has a number to import and one that matches nobody, while
    // lost is a slug absent from the fixture's site list.
    std::string dryAnswer =
        R"({"dry_run":true,"clients":{"north":{"imported":1,"would_import":["jo +447700900111"],"unmapped":["+447700900999"]},"lost":{"imported":0}}})";
    // Lists its number under "numbers" instead of "would_import" and has no unmapped entry, so the
    // result shows one number line fewer than the dry run.
    std::string doneAnswer =
        R"({"dry_run":false,"clients":{"north":{"imported":1,"numbers":["jo +447700900111"]}}})";
};

ViewAsUser person(const char *json)
{
    return ViewAsUser::fromJson(boost::json::parse(json));
}

// Matches the last person in the fixture's list by username and, but for letter case, by email;
// that person's sub is "me", not "me-sub".
Authenticated me()
{
    Authenticated a;
    a.subject = QStringLiteral("me-sub");
    a.email = QStringLiteral("ME@vorantis.test");
    return a;
}

class AdminBodies : public ::testing::Test {
protected:
    AdminBodies()
        : admin(std::make_shared<ScriptedAdmin>()),
          container({orbendAdminClientProvider.overrideWithValue(std::shared_ptr<OrbendAdminClient>(admin)),
                     clientsProvider.overrideWithValue(
                         SiteList{Site{QStringLiteral("North Works"), QStringLiteral("north")}}),
                     sessionStateProvider.overrideWithValue(reactive::AsyncValue<AuthState>::data(me()))})
    {
        // Filling the list after the container is built is enough, since listUsers() copies it at
        // each call. The people differ on purpose: u2 has no name, u3 is a super admin without a
        // sub, u4 has beta access but no sub.
        admin->users = {
            person(R"({"username":"u1","sub":"s1","email":"jo@plant.test","name":"Jo","beta_access":false})"),
            person(R"({"username":"u2","sub":"s2","email":"kim@plant.test","beta_access":true})"),
            person(R"({"username":"u3","email":"sam@staff.test","name":"Sam","super_admin":true})"),
            person(R"({"username":"u4","email":"lee@plant.test","beta_access":true})"),
            person(R"({"username":"me-sub","sub":"me","email":"me@vorantis.test","beta_access":true})")};
    }
    vo::test::ThemeScope theme{AppearanceMode::dark};
    // Must stay declared before container: members are built in declaration order, and the
    // container's initialiser copies this pointer.
    std::shared_ptr<ScriptedAdmin> admin;
    reactive::Container container;
};

TEST_F(AdminBodies, BetaAccessRowsSwitchesAndTheirFailures)
{
    QWidget window;
    window.resize(900, 700);
    auto *body = new BetaAccessPeopleBody(container, &window);
    body->resize(900, 700);
    window.show();
    ASSERT_TRUE(
        processUntil([&] { return findByKey(&window, QStringLiteral("beta-access-user:u1")) != nullptr; }));
    EXPECT_FALSE(findByKey(&window, QStringLiteral("beta-access-user:me-sub"))) << "not the administrator";
    EXPECT_EQ(findByKey<SolvaneSettingRow>(&window, QStringLiteral("beta-access-user:u3"))->value(),
              QStringLiteral("Always"));
    EXPECT_EQ(findByKey<SolvaneSettingRow>(&window, QStringLiteral("beta-access-user:u4"))->value(),
              QStringLiteral("Unknown"))
        << "no sub, no switch";
    vo::test::snapshot(&window, QStringLiteral("beta_access_people"));

    // Looks the row up at each call, so no pointer is kept should the list replace its rows.
    auto row = [&](const char *key) {
        return findByKey<SolvaneSwitchRow>(&window, QString::fromLatin1(key));
    };
    ASSERT_TRUE(row("beta-access-user:u1"));
    // The backend answers false to a request to give access: its value stays.
    admin->betaAnswer = false;
    BetaAccessPeopleBody *fresh = body;
    row("beta-access-user:u1")->activate();
    // The in-flight mark goes by username, u1, whereas the write checked next carries the sub, s1.
    ASSERT_TRUE(processUntil([&] { return !fresh->inFlight(QStringLiteral("u1")); }));
    EXPECT_EQ(admin->writes, QStringList{QStringLiteral("s1=on")});
    EXPECT_FALSE(row("beta-access-user:u1")->value());
    EXPECT_EQ(SolvaneSnackHost::of(&window)->text(), QStringLiteral("Couldn't give Jo beta access."));

    // No network while taking access away, and everyone read again shows it
    // not taken: the listed value comes back, with the reason.
    admin->betaFailure = true;
    // betaAnswer is still false from the step before, but betaFailure is tested first, so this
    // write throws before that answer is used.
    row("beta-access-user:u2")->activate();
    ASSERT_TRUE(processUntil([&] { return !fresh->inFlight(QStringLiteral("u2")); }));
    EXPECT_TRUE(row("beta-access-user:u2")->value());
    // u2 is listed without a name, so the message uses the email where Jo's used the name.
    EXPECT_EQ(
        SolvaneSnackHost::of(&window)->text(),
        QStringLiteral("Couldn't remove kim@plant.test's beta access. Check your connection and try again."));
}

TEST_F(AdminBodies, ImportPhonesShowsADryRunFirstAndWritesOnlyOnImport)
{
    // Set before the sheet exists because the sheet starts its dry run unasked. That run takes the
    // count from 1 to 0 and throws, so the retry gets an answer.
    admin->importFailures = 1;
    QWidget window;
    window.resize(700, 700);
    auto *sheet = new ImportPhonesSheet(container, &window);
    sheet->resize(600, 600);
    window.show();
    const auto button = [&](const char *key) {
        return findByKey<SolvaneButton>(&window, QString::fromLatin1(key));
    };
    ASSERT_TRUE(processUntil([&] { return button("import-phones-retry") != nullptr; }));
    EXPECT_EQ(findByKey<QLabel>(&window, QStringLiteral("import-phones-error"))->text(),
              QStringLiteral("Check your connection and try again."));
    EXPECT_FALSE(button("import-phones-import"));
    button("import-phones-retry")->activate();
    ASSERT_TRUE(processUntil([&] {
        vo::test::drainEvents();
        return button("import-phones-import") != nullptr;
    }));
    EXPECT_EQ(admin->runs, (QList<bool>{true, true})) << "nothing written yet";
    EXPECT_EQ(
        findByKey<SolvaneSettingRow>(&window, ImportPhonesSheet::siteKey(QStringLiteral("north")))->label(),
        QStringLiteral("North Works"));
    EXPECT_EQ(
        findByKey<SolvaneSettingRow>(&window, ImportPhonesSheet::siteKey(QStringLiteral("lost")))->label(),
        QStringLiteral("lost"))
        << "a site the user does not have is named by its slug";
    // Numbers as the Team page shows them, in the dry run and in the result.
    const auto northLines = [&] {
        // The subtitle is one string cut at line separators. Entry 0 is left out of the checks by
        // mid(1); in the dry run entry 1 is the number to import and entry 2 the unmatched one.
        return findByKey<SolvaneSettingRow>(&window, ImportPhonesSheet::siteKey(QStringLiteral("north")))
            ->subtitle()
            .split(QChar(QChar::LineSeparator));
    };
    // Turns no-break spaces into ordinary ones so the expected text can be typed plainly. The list
    // is taken by value, so the caller's lines keep theirs.
    const auto plain = [](QStringList lines) {
        for (QString &l : lines)
            l.replace(QChar(0x00A0), u' ');
        return lines;
    };
    // Only the country code and the last four digits are shown: +447700900111 becomes +44 ••••
    // ••0111.
    EXPECT_EQ(plain(northLines().mid(1)),
              (QStringList{QString::fromUtf8("jo +44 •••• ••0111"),
                           QString::fromUtf8("No matching sign-in: +44 •••• ••0999")}));
    // Where the line has to break, it breaks before the number, not inside it.
    auto *north = findByKey<SolvaneSettingRow>(&window, ImportPhonesSheet::siteKey(QStringLiteral("north")));
    // Takes the raw line, not the plain() one, because the no-break spaces are what the layout has
    // to respect.
    PaintedText narrow = PaintedText::forWidget(north, voType(north).caption, northLines().value(2));
    // Just wide enough for the text up to and including "+44". With an ordinary space after it the
    // line would break there and split the number; kept whole, the number has to move down to a
    // line of its own.
    narrow.layout(textWidth(voType(north).caption, QStringLiteral("No matching sign-in: +44")) + 4);
    EXPECT_TRUE(plain(narrow.lines()).contains(QString::fromUtf8("+44 •••• ••0999")))
        << plain(narrow.lines()).join(u'|').toStdString();
    vo::test::snapshot(&window, QStringLiteral("import_phones_dry_run"));
    button("import-phones-import")->activate();
    ASSERT_TRUE(processUntil([&] {
        vo::test::drainEvents(); // the sheet's earlier bodies go
        return button("import-phones-done") != nullptr;
    }));
    // The last entry is the only run asked to write, and it comes from the press on import.
    EXPECT_EQ(admin->runs, (QList<bool>{true, true, false}));
    EXPECT_TRUE(findByKey<QLabel>(&window, QStringLiteral("import-phones-lead"))
                    ->text()
                    .startsWith(QStringLiteral("Done. ")));
    EXPECT_FALSE(button("import-phones-close")) << "Done is the only action";
    EXPECT_EQ(plain(northLines().mid(1)), QStringList{QString::fromUtf8("jo +44 •••• ••0111")});
}

} // namespace admin_bodies_test
