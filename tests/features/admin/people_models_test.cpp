/*
 * Checks the admin models without a window or a network: JSON text or hand-made values go in, and
 * the fields, choices and sentences that come out are compared. The first tests cover the people
 * an administrator can view as, from reading one person to filtering the list and picking recent
 * targets. The rest follow a phone import from its JSON report to the sentence shown for it, to
 * the verdict on an import whose answer was lost, and to the masking of the numbers listed. The
 * tests share no changing state, so they can run in any order.
 */
#include "app/features/admin/import_phones_report.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/features/admin/view_as_section.h"
#include "app/features/admin/view_as_user.h"

#include <QRegularExpression>

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace people_models_test {

using namespace vo;

// Malformed JSON makes parse() throw, so a typing slip in a test's text fails that test instead of
// yielding a person with default fields.
ViewAsUser user(const char *json)
{
    return ViewAsUser::fromJson(boost::json::parse(json));
}

// Three people cover the reading: one with a wrong or odd value in many fields, one with most
// fields missing, and a super admin.
TEST(ViewAsPeople, ReadsEachFieldWithItsFallbacks)
{
    const ViewAsUser full = user(R"({"username":"u1","email":"jo@site.test","name":" Jo ","enabled":null,
        "super_admin":"true","sub":" s-1 ","beta_access":"yes","state":"invited","last_seen":"2026-10-12 08:30",
        "sites":[{"slug":"north","name":"North","role":"manager"},"x",{"slug":"river","name":"River","role":3},
                 {"slug":"harbour","name":"Harbour","role":"bogus"}]})");
    EXPECT_TRUE(full.enabled) << "null is not false";
    EXPECT_FALSE(full.superAdmin) << "the text true is not the boolean";
    EXPECT_FALSE(full.betaAccess) << "a text is unknown beta access";
    EXPECT_EQ(full.sub, QStringLiteral("s-1"));
    EXPECT_EQ(full.state, AccountState::invited);
    // The text has a space in place of the T and names no zone; it is read as UTC.
    EXPECT_EQ(full.lastSeen, QDateTime(QDate(2026, 10, 12), QTime(8, 30), Qt::UTC));
    // Four entries were sent. The bare text "x" is not an object and is dropped without failing
    // the others.
    ASSERT_EQ(full.sites.size(), 3);
    EXPECT_EQ(full.sites.at(0).role, VoRole::manager);
    EXPECT_FALSE(full.sites.at(1).role) << "a non-text role is none";
    EXPECT_EQ(full.sites.at(2).role, VoRole::operatorRole) << "an unknown claim is an operator";
    // Only the first site is spelled out with its role and the rest are counted, so three sites
    // read as one and "+2 sites".
    EXPECT_EQ(full.subtitle(), QStringLiteral("jo@site.test \u00b7 Manager at North \u00b7 +2 sites"));
    EXPECT_EQ(full.stateBadge(), AccountState::invited);

    const ViewAsUser bare =
        user(R"({"email":"kim@site.test","name":"  ","beta_access":false,"enabled":false})");
    // A name made only of blanks counts as no name, and the email stands in for it.
    EXPECT_EQ(bare.displayName(), QStringLiteral("kim@site.test"));
    // A real false is compared as a value here, to keep it apart from the unknown that a text gave
    // above.
    EXPECT_EQ(bare.betaAccess, false);
    EXPECT_EQ(bare.chip(), ViewAsChip::disabled);
    EXPECT_EQ(bare.subtitle(), QStringLiteral("kim@site.test"));
    EXPECT_EQ(bare.rolesLine(), QStringLiteral("No sites \u2014 they can sign in but see nothing"));
    // With no state known there is no presence to add, so the instant passed in makes no
    // difference and the real clock can be used.
    EXPECT_EQ(bare.subtitleAt(QDateTime::currentDateTimeUtc()), bare.subtitle()) << "state unknown";
    EXPECT_EQ(bare.spokenPresence(QDateTime::currentDateTimeUtc()), QString());

    // The one site carries no role. A super admin is named as such at any site, and the roles line
    // speaks of every site instead of listing those sent.
    const ViewAsUser staff =
        user(R"({"email":"sam@x.test","super_admin":true,"sites":[{"slug":"a","name":"A"}]})");
    EXPECT_EQ(staff.chip(), ViewAsChip::superAdmin);
    EXPECT_EQ(staff.roleAt(staff.sites.at(0)), QStringLiteral("Super admin at A"));
    EXPECT_EQ(staff.rolesLine(), QStringLiteral("Super admin \u2014 every site"));
}

TEST(ViewAsPeople, TheFilterLeavesOutTheAdministratorAndCapsAtFifty)
{
    // Of the 120 people the odd ones have a name and the even ones only an email, so a query on
    // "Pat" can reach no more than half of them.
    QList<ViewAsUser> people;
    for (int i = 0; i < 120; ++i) {
        ViewAsUser u;
        u.username = QStringLiteral("u%1").arg(i);
        u.email = QStringLiteral("person%1@plant.test").arg(i);
        u.name = i % 2 ? std::optional<QString>(QStringLiteral("Pat %1").arg(i)) : std::nullopt;
        people << u;
    }
    // Upper case on purpose: the cases below pass the administrator's own email in lower case, and
    // this person must still be left out.
    people[3].email = QStringLiteral("ME@plant.test");
    struct Case {
        const char *query;
        const char *ownEmail;
        const char *ownUser;
        int rows;
        int total;
    };
    // The total is taken after the administrator is left out and before the cap: 120 less one by
    // email and one by user name is 118, of which 50 are shown. A query of blanks filters nothing.
    // "person10" finds number 10 and numbers 100 to 109, which makes 11.
    const Case cases[] = {
        {"", "", "", 50, 120},        {"   ", "me@plant.test", "", 50, 119},
        {"", "", "u7", 50, 119},      {"", "me@plant.test", "u7", 50, 118},
        {"PAT 1", "", "", 16, 16}, // 1, 11 to 19 and 101 to 119, odd ones only: by name, any case
        {"person10", "", "", 11, 11}, {"nobody", "", "", 0, 0},
    };
    for (const Case &c : cases) {
        const ViewAsMatches m =
            filterViewAsUsers(people, QString::fromLatin1(c.query), QString::fromLatin1(c.ownEmail),
                              QString::fromLatin1(c.ownUser));
        EXPECT_EQ(m.rows.size(), c.rows) << c.query << "/" << c.ownEmail << "/" << c.ownUser;
        EXPECT_EQ(m.total, c.total) << c.query << "/" << c.ownEmail << "/" << c.ownUser;
    }
    // With neither an own email nor a user name given nobody is left out, which gives the 120 in
    // the sentence below.
    const ViewAsMatches all = filterViewAsUsers(people, {}, {}, {});
    EXPECT_EQ(viewAsCapText(all), QStringLiteral("Showing 50 of 120 \u2014 keep typing"));
    EXPECT_EQ(viewAsNoMatch(QStringLiteral("zed")), QStringLiteral("No one matches 'zed'"));
}

TEST(ViewAsPeople, RecentTargetsOncePerPersonAtMostFive)
{
    QList<RecentTarget> recent;
    // Nine entries for seven people. The repeats of "a" fall away, each person keeps the place of
    // their first entry, and the cap of five then cuts f and g.
    for (const char *name : {"a", "b", "a", "c", "a", "d", "e", "f", "g"}) {
        RecentTarget t = RecentTarget::fromJson(boost::json::parse(std::string(R"({"username":")") + name +
                                                                   R"(","email":")" + name +
                                                                   R"(@x.test","started_at":"bad"})"));
        recent << t;
    }
    const QList<RecentTarget> shown = recentTargetsToShow(recent);
    QStringList names;
    for (const RecentTarget &t : shown)
        names << t.username;
    EXPECT_EQ(names, (QStringList{"a", "b", "c", "d", "e"}));
    // An unreadable start time does not drop the target; its time comes out as zero milliseconds.
    EXPECT_EQ(shown.first().startedAt.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(shown.first().site);
}

TEST(ImportPhones, ReadsTheAnswerAndWordsIt)
{
    // Each site carries its own kind of bad value. The fraction 2.9 is cut to 2, the text "3" is
    // no number and counts as 0, and of the four unmapped entries only the one text that is not
    // blank survives, trimmed.
    const auto report = ImportPhonesReport::fromJson(boost::json::parse(R"({"clients":{
        "north":{"imported":2.9,"skipped_existing":1,"unmapped":["  ", 4, " night@x.test ", null],
                 "would_import":null,"numbers":["+447700900111"]},
        "river":{"imported":"3","numbers":["a","b"]},
        "harbour":{"error":{"code":"upstream_unavailable"}},
        "bad":"not an object",
        "demo":{"error":"   "}}})"));
    EXPECT_TRUE(report.dryRun) << "a missing dry_run counts as a dry run";
    // Five entries give four sites, because "bad" is not an object and is skipped.
    ASSERT_EQ(report.sites.size(), 4);
    EXPECT_EQ(report.sites.at(0).imported, 2);
    EXPECT_EQ(report.sites.at(0).unmapped, QStringList{QStringLiteral("night@x.test")});
    EXPECT_TRUE(report.sites.at(0).numbers.isEmpty()) << "would_import wins, even when null";
    EXPECT_EQ(report.sites.at(1).imported, 0);
    // This site has no would_import at all, so the older-style list under numbers is used.
    EXPECT_EQ(report.sites.at(1).numbers.size(), 2);
    // An error may be an object with a code, as here, or a plain text, as in some of the leads
    // below.
    EXPECT_EQ(report.sites.at(2).error, QStringLiteral("upstream_unavailable"));
    // A blank error text is no error, so this site counts as checked.
    EXPECT_FALSE(report.sites.at(3).error);
    EXPECT_EQ(report.totalImported(), 2);
    // The flag picks the wording: true gives "to import" for a dry run.
    EXPECT_EQ(importPhonesCounts(report.sites.at(0), true),
              QStringLiteral("2 to import \u00b7 1 already set \u00b7 1 not matched"));

    struct Lead {
        const char *json;
        const char *lead;
    };
    // The lead depends on three things: whether it was a dry run, the sum of the imported counts,
    // and how many sites reported an error. For example, a count of 2 at one site with errors at
    // two others gives "2 numbers" and "2 sites could not be checked", whichever form the errors
    // take. One number or one site takes the singular.
    const Lead leads[] = {
        {R"({"dry_run":true,"clients":{}})",
         "Nothing to import: everyone with a verified on-call number already has one."},
        {R"({"clients":{"a":{"imported":1}}})",
         "Nothing has been written yet. 1 number would be imported. Existing numbers are left as they are."},
        {R"({"clients":{"a":{"imported":7}}})",
         "Nothing has been written yet. 7 numbers would be imported. Existing numbers are left as they are."},
        {R"({"dry_run":false,"clients":{"a":{"imported":3}}})",
         "Done. 3 numbers imported. Existing numbers were left as they were."},
        {R"({"dry_run":false})", "Done. No new numbers were needed."},
        // A site that could not be checked may hold numbers: nothing is said of everyone.
        {R"({"clients":{"a":{"imported":0},"b":{"error":"upstream_unavailable"}}})",
         "Nothing to import from the sites that were checked. 1 site could not be checked."},
        {R"({"clients":{"a":{"imported":2},"b":{"error":"x"},"c":{"error":{"code":"y"}}}})",
         "Nothing has been written yet. 2 numbers would be imported. Existing numbers are left as they are. "
         "2 sites could not be checked."},
        {R"({"clients":{"b":{"error":"upstream_unavailable"}}})",
         "No site could be checked, so nothing can be imported yet."},
        {R"({"dry_run":false,"clients":{"a":{},"b":{"error":"x"}}})",
         "Done. The sites that were checked needed no new numbers. 1 site could not be checked."},
        {R"({"dry_run":false,"clients":{"a":{"imported":1},"b":{"error":"x"}}})",
         "Done. 1 number imported. Existing numbers were left as they were. 1 site could not be checked."},
    };
    for (const Lead &l : leads)
        EXPECT_EQ(importPhonesLead(ImportPhonesReport::fromJson(boost::json::parse(l.json))),
                  QString::fromUtf8(l.lead));

    EXPECT_EQ(
        importPhonesSiteError(QStringLiteral("upstream_unavailable")),
        QStringLiteral(
            "Couldn't check this site. The site's on-call service didn't answer. Try again in a minute."));
    // A code with no wording of its own is left out, so the reader never sees the raw identifier.
    EXPECT_EQ(importPhonesSiteError(QStringLiteral("goalert_timeout")),
              QStringLiteral("Couldn't check this site. Try again in a minute."));
    // Text that reads as a sentence is passed on, with a full stop added where it has no closing
    // mark; the question below keeps its own mark and gains none.
    EXPECT_EQ(importPhonesSiteError(QStringLiteral("The token was refused")),
              QStringLiteral("Couldn't check this site. The token was refused."));
    EXPECT_EQ(importPhonesSiteError(QStringLiteral("Is it down?")),
              QStringLiteral("Couldn't check this site. Is it down?"));
}

// After an import whose answer was lost, the dry run read again tells what
// came of it: the numbers it was to copy gone from the list (done), all still
// there (not done), or what cannot be told from it.
TEST(ImportPhones, ADryRunReadAfterALostImportTellsWhatItCameTo)
{
    const auto report = [](const char *json) { return ImportPhonesReport::fromJson(boost::json::parse(json)); };
    // Only north and river have numbers to copy, three in all. Harbour could not be checked and
    // demo had nothing, so neither has a say in the verdict: the first case below is done although
    // harbour still fails and demo is absent.
    const ImportPhonesReport preview = report(R"({"dry_run":true,"clients":{
        "north":{"imported":2,"would_import":["jo +447700900111","sam +447700900222"]},
        "river":{"imported":1,"would_import":["kim +447700900333"]},
        "harbour":{"error":{"code":"upstream_unavailable"}},
        "demo":{"imported":0}}})");
    struct Case {
        const char *name;
        const char *readBack;
        ImportPhonesSeen seen;
    };
    // Entries are compared, not just counts. In the second case north still has one number to
    // import, but lee was not in the preview, so jo and sam are in and the import is done. When
    // only sam is left of the two, part of it went in and the verdict is cannotTell. Where the
    // answer has no lists, the counts decide.
    const Case cases[] = {
        {"every number in",
         R"({"clients":{"north":{"imported":0,"skipped_existing":2,"would_import":[]},
                        "river":{"imported":0,"would_import":[]},"harbour":{"error":"upstream_unavailable"}}})",
         ImportPhonesSeen::done},
        {"in, and someone new to import meanwhile",
         R"({"clients":{"north":{"imported":1,"would_import":["lee +447700900444"]},
                        "river":{"imported":0,"would_import":[]}}})",
         ImportPhonesSeen::done},
        {"every number still to import",
         R"({"clients":{"north":{"imported":2,"would_import":["jo +447700900111","sam +447700900222"]},
                        "river":{"imported":1,"would_import":["kim +447700900333"]}}})",
         ImportPhonesSeen::notDone},
        {"one site in, the other not",
         R"({"clients":{"north":{"imported":0,"would_import":[]},
                        "river":{"imported":1,"would_import":["kim +447700900333"]}}})",
         ImportPhonesSeen::cannotTell},
        {"part of a site in",
         R"({"clients":{"north":{"imported":1,"would_import":["sam +447700900222"]},
                        "river":{"imported":0,"would_import":[]}}})",
         ImportPhonesSeen::cannotTell},
        {"a site that answered before cannot be checked now",
         R"({"clients":{"north":{"imported":0,"would_import":[]},"river":{"error":"upstream_unavailable"}}})",
         ImportPhonesSeen::cannotTell},
        {"a site missing from the answer", R"({"clients":{"north":{"imported":0,"would_import":[]}}})",
         ImportPhonesSeen::cannotTell},
        {"counts only, none left", R"({"clients":{"north":{"imported":0},"river":{"imported":0}}})",
         ImportPhonesSeen::done},
        {"counts only, as many left", R"({"clients":{"north":{"imported":2},"river":{"imported":1}}})",
         ImportPhonesSeen::notDone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importPhonesSeen(preview, report(c.readBack)), c.seen) << c.name;

    // The answer itself was lost, so the report of a made import is the preview with its dry run
    // flag turned off. The sites stay as they were, which is where the 2 + 1 = 3 numbers and the
    // one unchecked site in the lead come from.
    const ImportPhonesReport made = importPhonesMade(preview);
    EXPECT_FALSE(made.dryRun);
    EXPECT_EQ(made.sites, preview.sites);
    EXPECT_EQ(importPhonesLead(made),
              QStringLiteral("Done. 3 numbers imported. Existing numbers were left as they "
                             "were. 1 site could not be checked."));
}

// The import lists people's whole numbers; the sheet shows them the way the
// Team page shows a member's number, "+44 •••• ••0123".
TEST(ImportPhones, MasksEveryPhoneNumberInAnEntry)
{
    struct Case {
        const char *entry;
        const char *shown;
    };
    const Case cases[] = {
        {"jo@plant.test +447700900111", "jo@plant.test +44 •••• ••0111"},
        {"+447700900111", "+44 •••• ••0111"},
        {"kim +44 7700 900111", "kim +44 •••• ••0111"},
        {"sam +1 (555) 555-0142", "sam +15 •••• ••0142"},
        {"lee 07700 900111", "lee •••• ••0111"},
        {"two +447700900111, +33612345678", "two +44 •••• ••0111, +33 •••• ••5678"},
        {"night.shift@north-works.example", "night.shift@north-works.example"},
        {"pump12345678@plant.test", "pump12345678@plant.test"},
        {"shift 2, ext. 4411", "shift 2, ext. 4411"},
        {"", ""},
        // a local number of seven digits, a "+" right after a word, other
        // separators between the groups
        {"555 0123", "•••• ••0123"},
        {"desk 555-0123, 555.0124", "desk •••• ••0123, •••• ••0124"},
        {"x+447700900123", "x+44 •••• ••0123"},
        {"tel:+447700900123", "tel:+44 •••• ••0123"},
        {"+447700900123ext", "+44 •••• ••0123ext"},
        {"+44/7700/900123", "+44 •••• ••0123"},
        {"+44\u00a07700\u00a0900123", "+44 •••• ••0123"},
        {"+44\u20117700\u2013900123", "+44 •••• ••0123"},
        {"+44 (0) 7700 900123", "+44 •••• ••0123"},
        {"kim+447700900123@plant.test", "kim+447700900123@plant.test"},
        {"/team/4477009001/x", "/team/4477009001/x"},
        {"room 12-34", "room 12-34"},
    };
    for (const Case &c : cases) {
        // Shown as written here, with spaces inside a mask that never break.
        QString shown = QString::fromUtf8(c.shown);
        // Matches the masked part up to the last four digits, with or without the plus and two
        // digits before it.
        static const QRegularExpression mask(QStringLiteral("(\\+\\d\\d )?\u2022{4} \u2022{2}"));
        // The matches run over a copy because shown is changed inside the loop. Each space gives
        // way to exactly one no-break space, so the lengths stay equal and positions found in the
        // copy still fit.
        for (auto it = mask.globalMatch(QString(shown)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            shown.replace(m.capturedStart(), m.capturedLength(), m.captured().replace(u' ', QChar(0x00A0)));
        }
        EXPECT_EQ(maskPhoneNumbers(QString::fromUtf8(c.entry)), shown) << c.entry;
    }
}

} // namespace people_models_test
