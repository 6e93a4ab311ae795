// The on-call board document: which documents are a board at all, what each
// record keeps of ill-typed and incomplete elements, the two shapes that fail
// the read, and the sentences the records offer.

#include "app/features/team/oncall_board.h"
#include "lib/json/reader.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo {
namespace {

// Feeds short JSON documents to OnCallBoard::fromJson and compares the records that come out,
// which pins down by example how tolerant the reading is. The text goes through doc and boardOf,
// and the tests then look at the board's lists, lookups and sentences. A document counts as a
// board only when its unknown is the JSON value false and its site fits the requested one;
// otherwise the result is the plain unknown board. Within a board, incomplete elements drop out
// and ill-typed values take defaults, but a wrong shape for the verdicts or the hand-off times
// throws.
boost::json::value doc(const char *text)
{
    return json::parse(std::string_view(text));
}

// The site id is compared with the clientId of the document. A document without a clientId is
// accepted too, which is why the later tests leave it out.
OnCallBoard boardOf(const char *text, const QString &clientId = QStringLiteral("north-works"))
{
    return OnCallBoard::fromJson(doc(text), clientId);
}

TEST(OnCallBoardModel, OnlyADocumentOfTheRequestedSiteWithUnknownFalseIsABoard)
{
    struct Case {
        const char *name;
        const char *document;
        bool unknown;
    };
    // Missing, null, true and the text false all leave the board unknown. Blanks around the site
    // id are ignored but case is not, so " north-works " matches and North-Works does not. A blank
    // or missing id does not count against the document.
    const Case cases[] = {
        {"empty document", "{}", true},
        {"null body", "null", true},
        {"a list", "[]", true},
        {"unknown missing", R"({"clientId":"north-works"})", true},
        {"unknown true", R"({"clientId":"north-works","unknown":true})", true},
        {"unknown as the text false", R"({"clientId":"north-works","unknown":"false"})", true},
        {"unknown null", R"({"unknown":null})", true},
        {"another site", R"({"clientId":"river-plant","unknown":false})", true},
        {"another site in other case", R"({"clientId":"North-Works","unknown":false})", true},
        {"the site", R"({"clientId":"north-works","unknown":false})", false},
        {"blank client id", R"({"clientId":"   ","unknown":false})", false},
        {"no client id", R"({"unknown":false})", false},
        {"client id with blanks around", R"({"clientId":" north-works ","unknown":false})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OnCallBoard b = boardOf(c.document);
        EXPECT_EQ(b.unknown, c.unknown);
        if (c.unknown) {
            // Compared as a whole, so nothing read from a rejected document may remain on the
            // board.
            EXPECT_EQ(b, OnCallBoard::unknownBoard());
        }
    }
}

TEST(OnCallBoardModel, TopLevelValuesTakeTheirDefaults)
{
    // The text 1714550400 is read as seconds since 1970 and gives 08:00 UTC on 1 May 2024. The
    // 14.9 days are cut to 14, not rounded.
    const OnCallBoard b = boardOf(R"({"unknown":false,"asOf":"1714550400","days":14.9,
        "windowStart":"2024-05-01T08:00:00Z","windowEnd":"2024-05-15T10:00:00+02:00","siteReachable":true,
        "coverage":{"notPaged":["u-demo"," ",7],"verdicts":[]},"chain":{"policies":[{"id":"p1"}]}})");
    EXPECT_EQ(b.asOf, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(b.days, 14);
    EXPECT_EQ(b.windowStart, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    // 10:00 at +02:00 is 08:00 UTC, and QDateTime compares the moments, not the way they were
    // written.
    EXPECT_EQ(b.windowEnd, QDateTime(QDate(2024, 5, 15), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(b.siteReachable, true);
    // The blank entry and the number 7 drop out, leaving one id.
    EXPECT_EQ(b.notPaged, QSet<QString>{QStringLiteral("u-demo")});
    ASSERT_EQ(b.policies.size(), 1u);
    // A policy without a name goes by its id.
    EXPECT_EQ(b.policies[0].name, QStringLiteral("p1"));

    // Here nearly every value has the wrong type and still nothing throws. Note that days as the
    // text 14 gives 0, although asOf above was accepted as digits in a text.
    const OnCallBoard d = boardOf(R"({"unknown":false,"days":"14","asOf":"soon","siteReachable":"yes",
        "coverage":[],"chain":[],"schedules":{},"people":"x"})");
    EXPECT_EQ(d.days, 0);
    EXPECT_EQ(d.asOf, std::nullopt);
    EXPECT_EQ(d.siteReachable, std::nullopt);
    EXPECT_TRUE(d.verdicts.empty() && d.policies.empty() && d.schedules.empty() && d.people.empty());
}

TEST(OnCallBoardModel, AVerdictListOrHandOffTimesOfTheWrongShapeFailTheRead)
{
    // An object, a text or a number in place of these two lists is an error, unlike schedules or
    // people of the wrong type, which the test above expects to come out empty.
    const char *bad[] = {
        R"({"unknown":false,"coverage":{"verdicts":{}}})",
        R"({"unknown":false,"coverage":{"verdicts":"chain_empty"}})",
        R"({"unknown":false,"rotations":[{"id":"r1","nextHandoffTimes":"2024-05-02T08:00:00Z"}]})",
        R"({"unknown":false,"rotations":[{"id":"r1","nextHandoffTimes":3}]})",
    };
    for (const char *d : bad) {
        SCOPED_TRACE(d);
        EXPECT_THROW(boardOf(d), OnCallBoardShapeError);
    }
    // Null and absent are empty lists; a wrong shape under an unknown board is never read.
    EXPECT_NO_THROW(boardOf(R"({"unknown":false,"coverage":{"verdicts":null},"rotations":[{"id":"r1",
        "nextHandoffTimes":null}]})"));
    EXPECT_NO_THROW(boardOf(R"({"unknown":true,"coverage":{"verdicts":{}}})"));
}

TEST(OnCallBoardModel, PeopleKeepOnlyCompleteRecords)
{
    // Seven elements go in and u2, u3 and u6 remain. u1 falls out because its reachable is a text,
    // two others because their id is blank or missing, and "u5" because it is not an object.
    const OnCallBoard b = boardOf(R"({"unknown":false,"coverage":{"notPaged":["u3"]},"people":[
        {"goalertUserId":"u1","reachable":"yes","onCall":true},
        {"goalertUserId":"u2","reachable":true,"onCall":false},
        {"goalertUserId":"u3","label":" Dana ","email":" dana@x.test ","reachable":false,"onCall":true,
         "channels":["sms"," ","", 4,"voice"],"pushState":"no_device","demoAccount":"true"},
        {"goalertUserId":"  ","reachable":true,"onCall":true},
        {"reachable":true,"onCall":true},
        "u5",
        {"goalertUserId":"u6","reachable":true,"onCall":true,"pushState":"Receiving","demoAccount":true,
         "email":"  "}]})");
    ASSERT_EQ(b.people.size(), 3u);
    const BoardPerson &plain = b.people[0];
    EXPECT_EQ(plain.goalertUserId, QStringLiteral("u2"));
    // Without a label the user id stands in, so there is something to show.
    EXPECT_EQ(plain.label, QStringLiteral("u2"));
    EXPECT_EQ(plain.email, std::nullopt);
    EXPECT_TRUE(plain.channels.isEmpty());
    EXPECT_EQ(plain.pushState, std::nullopt);
    EXPECT_FALSE(plain.notPaged);
    const BoardPerson &dana = b.people[1];
    EXPECT_EQ(dana.label, QStringLiteral("Dana"));
    EXPECT_EQ(dana.email, QStringLiteral("dana@x.test"));
    // The blank, the empty text and the number 4 are left out; the order of the others is kept.
    EXPECT_EQ(dana.channels, (QStringList{"sms", "voice"}));
    EXPECT_EQ(dana.pushState, PushState::noDevice);
    // The text true is not the JSON value true, so the person is not a demo account.
    EXPECT_FALSE(dana.demoAccount);
    // This does not come from the person's own record: u3 is listed in notPaged under coverage,
    // and the reader joins the two.
    EXPECT_TRUE(dana.notPaged);
    // A push state that is not recognised leaves the field empty but does not cost the person
    // their place on the board.
    EXPECT_EQ(b.people[2].pushState, std::nullopt);
    EXPECT_TRUE(b.people[2].demoAccount);
    EXPECT_EQ(b.people[2].email, std::nullopt);

    // u3 and u6 are on call; u2 is kept as a person but is not.
    EXPECT_EQ(b.onCallNow().size(), 2u);
    EXPECT_EQ(b.person(QStringLiteral("u3"))->label, QStringLiteral("Dana"));
    // An unknown id gives a null pointer, so callers have to test the result before using it.
    EXPECT_EQ(b.person(QStringLiteral("nobody")), nullptr);
    // u2 precedes u3 in the document, yet with u2 passed in, u3 stands at the front.
    EXPECT_EQ(b.pickerPeople({QStringLiteral("u2")}).front().goalertUserId, QStringLiteral("u3"));
}

TEST(OnCallBoardModel, ChainsKeepTheirStepsTargetsAndDeletes)
{
    const OnCallBoard b = boardOf(R"({"unknown":false,"chain":{"policies":[
        {"id":"p1","name":"","repeat":2.7,"live":true,"fingerprint":" f+/= ","fixture":1,"steps":[
            {"id":"s1","stepNumber":9,"delayMinutes":5,"targets":[{"label":"Night","kind":"schedule","id":"sc1"},
              {"kind":"user","id":"u1"},{"label":"Dana","kind":"user","id":"u1","opaque":false,"notPaged":true}],
             "reaches":["Dana"," "]},
            {"delayMinutes":5},
            {"id":"s2","delayMinutes":"5","reachesNobody":true,"pagesNobody":false}],
         "deletable":{"ok":false,"blockedBy":[{"kind":"service","name":"Main line"},{"kind":"service"}]}},
        {"id":"p2","deletable":{"blockedBy":[]}},
        {"name":"no id"}]}})");
    ASSERT_EQ(b.policies.size(), 2u);
    const ChainPolicy &p = b.policies[0];
    EXPECT_EQ(p.name, QStringLiteral("p1"));
    // 2.7 is cut to 2. Next to it, fixture given as the number 1 does not count as true, and the
    // fingerprint loses only the blanks around it.
    EXPECT_EQ(p.repeat, 2);
    EXPECT_TRUE(p.live);
    EXPECT_FALSE(p.fixture);
    EXPECT_EQ(p.fingerprint, QStringLiteral("f+/="));
    // The step without an id drops out, so s2 becomes the second step although it is third in the
    // document.
    ASSERT_EQ(p.steps.size(), 2u);
    const ChainStep &first = p.steps[0];
    EXPECT_EQ(first.delayMinutes, 5);
    // The target without a label is dropped, which leaves the schedule and the labelled user.
    ASSERT_EQ(first.targets.size(), 2u);
    // A missing opaque counts as true and only an explicit false clears it, whereas a missing
    // notPaged stays empty so that it can be told from false.
    EXPECT_TRUE(first.targets[0].opaque);
    EXPECT_EQ(first.targets[0].notPaged, std::nullopt);
    EXPECT_FALSE(first.targets[1].opaque);
    EXPECT_EQ(first.targets[1].notPaged, true);
    EXPECT_EQ(first.reaches, QStringList{"Dana"});
    EXPECT_FALSE(first.reachesNobody);
    // Missing pagesNobody stays empty while missing reachesNobody is false; the second step shows
    // that an explicit false for pagesNobody is kept as false.
    EXPECT_EQ(first.pagesNobody, std::nullopt);
    const ChainStep &second = p.steps[1];
    // The delay given as the text 5 is not converted. It stays unknown and does not turn into 0,
    // which would mean no wait.
    EXPECT_EQ(second.delayMinutes, std::nullopt);
    EXPECT_TRUE(second.reachesNobody);
    EXPECT_EQ(second.pagesNobody, false);
    ASSERT_TRUE(p.deletable);
    EXPECT_FALSE(p.deletable->ok);
    // The second blocker has no name and is left out.
    ASSERT_EQ(p.deletable->blockedBy.size(), 1u);
    EXPECT_EQ(p.deletable->blockedBy[0].name, QStringLiteral("Main line"));
    // Without "ok" there is no delete information at all.
    EXPECT_EQ(b.policies[1].deletable, std::nullopt);
}

TEST(OnCallBoardModel, RotationsAndSchedulesKeepWhatParses)
{
    const OnCallBoard b = boardOf(R"({"unknown":false,
        "rotations":[{"id":"r1","cadence":"weekly","shiftLength":3,"timeZone":"Europe/London",
            "participants":[{"goalertUserId":"u1","position":0,"label":"Ann"},{"goalertUserId":"u2"},
                            {"goalertUserId":"u1","position":2}],
            "activeParticipant":{},
            "nextHandoffTimes":["2024-05-02T08:00:00Z","not a date",1714550400,"2024-05-09T09:00:00+01:00"]},
          {"id":"r2","cadence":"fortnightly","activeParticipant":{"goalertUserId":"u2","position":1}}],
        "schedules":[{"id":"sc1","temporaryBlockCount":1.5,"targets":[
            {"id":"u1","kind":"user","rules":[{"weekdays":[]},{"weekdays":["mon","wed","fri"],"allDay":true},
                                              "not an object"]},
            {"id":"r1","kind":"rotation","label":"Week rota"},{"kind":"user"}],
          "shifts":[{"goalertUserId":"u1","start":"2024-05-01T22:00:00Z","end":"2024-05-02T06:00:00Z",
                     "truncated":true},
                    {"goalertUserId":"u1","start":"2024-05-01T22:00:00Z"},
                    {"goalertUserId":"","start":"2024-05-01T22:00:00Z","end":"2024-05-02T06:00:00Z"}],
          "covers":[{"id":"c1","intent":"replace","start":"2024-05-01T22:00:00Z","end":"2024-05-02T06:00:00Z",
                     "addUserId":"u2","removeUserId":"u1"},
                    {"id":"c2","start":"2024-05-01T22:00:00Z","end":"2024-05-02T06:00:00Z","addUserId":" "},
                    {"start":"2024-05-01T22:00:00Z","end":"2024-05-02T06:00:00Z"},
                    {"id":"c4","start":"2024-05-01T22:00:00Z"}]}]})");
    ASSERT_EQ(b.rotations.size(), 2u);
    const BoardRotation &r = b.rotations[0];
    EXPECT_EQ(r.cadence, RotationCadence::weekly);
    // u2 has no position and drops out. u1 stands in the list twice, at 0 and at 2, and both
    // places are kept, so a user id does not identify a place in the rotation.
    ASSERT_EQ(r.participants.size(), 2u);
    EXPECT_EQ(r.participants[1].position, 2);
    EXPECT_EQ(r.participants[1].label, QStringLiteral("u1"));
    // An empty object names nobody, so there is no active participant.
    EXPECT_EQ(r.activeParticipant, std::nullopt);
    // Two of the four entries remain. A bare number is not taken as a time here, even though it is
    // the same figure that asOf accepts as a text.
    ASSERT_EQ(r.nextHandoffTimes.size(), 2u);
    EXPECT_EQ(r.nextHandoffTimes[1], QDateTime(QDate(2024, 5, 9), QTime(8, 0), QTimeZone::utc()));
    // An unfamiliar cadence leaves the enum empty but keeps the word, which describeCadence can
    // still show.
    EXPECT_EQ(b.rotations[1].cadence, std::nullopt);
    EXPECT_EQ(b.rotations[1].cadenceText, QStringLiteral("fortnightly"));
    EXPECT_EQ(b.rotations[1].activeParticipant->position, 1);

    ASSERT_EQ(b.schedules.size(), 1u);
    const BoardSchedule &s = b.schedules[0];
    EXPECT_EQ(s.temporaryBlockCount, 1);
    // Targets are split by kind. The third one is also a user but has no id, so only one person is
    // left.
    EXPECT_EQ(s.people().size(), 1u);
    EXPECT_EQ(s.rotations().front().label, QStringLiteral("Week rota"));
    const std::vector<ScheduleTarget> people = s.people(); // a copy: people() builds the list
    const ScheduleTarget &member = people.front();
    ASSERT_EQ(member.rules.size(), 2u);
    // An empty list of weekdays makes a rule that never fires. The member still fires through the
    // second rule, and the entry that is not an object is gone.
    EXPECT_TRUE(member.rules[0].neverFires);
    EXPECT_FALSE(member.rules[1].neverFires);
    EXPECT_TRUE(member.everFires());
    // A shift needs a user id and both ends: the second has no end and the third an empty id.
    ASSERT_EQ(s.shifts.size(), 1u);
    EXPECT_TRUE(s.shifts[0].truncated);
    EXPECT_FALSE(s.shifts[0].startsBeforeWindow);
    // The addresses are compared, so the lookup has to return a pointer into the board's own list.
    // That pointer is good only while the board exists.
    EXPECT_EQ(b.schedule(QStringLiteral("sc1")), &b.schedules[0]);
    // Covers need an id and both ends; a blank person is none.
    ASSERT_TRUE(s.covers);
    ASSERT_EQ(s.covers->size(), 2u);
    EXPECT_EQ((*s.covers)[0], (BoardCover{"c1", QDateTime(QDate(2024, 5, 1), QTime(22, 0), QTimeZone::utc()),
                                          QDateTime(QDate(2024, 5, 2), QTime(6, 0), QTimeZone::utc()),
                                          QStringLiteral("u2"), QStringLiteral("u1")}));
    EXPECT_EQ((*s.covers)[1].addUserId, std::nullopt);
    // A board that lists no covers says nothing of them, not that there are none.
    EXPECT_EQ(boardOf(R"({"unknown":false,"schedules":[{"id":"sc1"}]})").schedules[0].covers, std::nullopt);
}

TEST(OnCallBoardModel, VerdictsTellBlockingFromWarningsAndKeepUnknownCodes)
{
    const OnCallBoard b = boardOf(R"({"unknown":false,"coverage":{"verdicts":[
        {"code":"chain_empty","severity":"error","subjects":[{"kind":"policy","id":"p1","label":"Main"}],
         "fix":{"intent":"escalation.addStep","target":"p1"}},
        {"code":"schedule_empty","severity":"warning","fix":"schedule.addPerson"},
        {"code":"rota_on_holiday","subjects":[{"kind":"rotation","label":"Boilers"}]},
        {"code":"   ","severity":"warning"},
        {"severity":"warning"}]}})");
    // The verdicts with a blank or missing code are dropped; an unfamiliar code is kept.
    ASSERT_EQ(b.verdicts.size(), 3u);
    EXPECT_EQ(b.verdicts[0].code, CoverageCode::chainEmpty);
    EXPECT_TRUE(b.verdicts[0].blocking);
    EXPECT_EQ(b.verdicts[0].fixIntent, QStringLiteral("escalation.addStep"));
    EXPECT_EQ(b.verdicts[0].subject(QStringLiteral("policy"))->label, QStringLiteral("Main"));
    // A subject kind that is not there gives an empty result, so the value must not be used
    // without a test.
    EXPECT_EQ(b.verdicts[0].subject(QStringLiteral("person")), std::nullopt);
    EXPECT_FALSE(b.verdicts[1].blocking);
    // The suggested remedy has to be an object; given as a plain text it yields neither intent nor
    // target.
    EXPECT_TRUE(b.verdicts[1].fixIntent.isEmpty() && b.verdicts[1].fixTarget.isEmpty());
    EXPECT_EQ(b.verdicts[2].code, CoverageCode::unrecognised);
    EXPECT_EQ(b.verdicts[2].codeText, QStringLiteral("rota_on_holiday"));
    // This verdict has no severity and still blocks. Of the three, only the one marked warning
    // does not.
    EXPECT_TRUE(b.verdicts[2].blocking);
}

TEST(OnCallBoardModel, SentencesOfRulesHoursChannelsCadencesAndBlockers)
{
    // The parsed document is gone once this expression ends, so a rule must not keep references
    // into it. A text that is not a JSON object makes get_object throw.
    const auto rule = [](const char *text) { return ScheduleRule::fromJson(doc(text).get_object()); };
    EXPECT_EQ(rule(R"({"weekdays":[]})").describe(), QStringLiteral("Never \u2014 no days selected"));
    // Seven listed days are summed up as every day, and 07:00 and 19:00 become twelve-hour times.
    EXPECT_EQ(rule(R"({"weekdays":["mon","tue","wed","thu","fri","sat","sun"],"allDay":false,"start":"07:00",
                      "end":"19:00"})")
                  .describe(),
              QStringLiteral("7:00 AM\u20137:00 PM, every day"));
    // The days keep the order of the document, so Friday comes before Monday.
    EXPECT_EQ(rule(R"({"weekdays":["fri","mon"],"allDay":true})").describe(),
              QStringLiteral("All day, Fri, Mon"));
    // A rule may say it never fires although it lists days.
    EXPECT_EQ(rule(R"({"weekdays":["mon"],"neverFires":true})").describe(),
              QStringLiteral("Never \u2014 no days selected"));

    ScheduleTarget member;
    // No rules at all gives a different sentence from a rule without days.
    EXPECT_EQ(member.describeHours(),
              QStringLiteral("On the schedule, but no hours set \u2014 never on call"));
    // The second rule runs past midnight and has no allDay. It is described from 10:00 PM to 6:00
    // AM under Monday alone, the day it lists.
    member.rules = {rule(R"({"weekdays":["sat"],"allDay":true})"),
                    rule(R"({"weekdays":["mon"],"start":"22:00","end":"06:00"})")};
    EXPECT_EQ(member.describeHours(), QStringLiteral("All day, Sat \u00B7 10:00 PM\u20136:00 AM, Mon"));

    BoardPerson p;
    EXPECT_EQ(p.describeChannels(), std::nullopt);
    // Channel names are matched whatever their case, so SMS reads like sms.
    p.channels = {QStringLiteral("SMS")};
    EXPECT_EQ(p.describeChannels(), QStringLiteral("text message"));
    p.channels = {QStringLiteral("voice"), QStringLiteral("email")};
    EXPECT_EQ(p.describeChannels(), QStringLiteral("phone call and email"));
    p.channels = {QStringLiteral("sms"), QStringLiteral("voice"), QStringLiteral("push")};
    EXPECT_EQ(p.describeChannels(), QStringLiteral("text message, phone call and this app"));
    p.channels = {QStringLiteral("pager")};
    // A channel without a wording of its own is shown by its own word.
    EXPECT_EQ(p.describeChannels(), QStringLiteral("pager"));
    EXPECT_EQ(oncall::channelLabel(QStringLiteral("Slack_DM")), QStringLiteral("Slack"));
    EXPECT_EQ(oncall::channelLabel(QStringLiteral("webhook")), QStringLiteral("this app"));

    BoardRotation r;
    r.cadence = RotationCadence::weekly;
    EXPECT_EQ(r.describeCadence(), QStringLiteral("Weekly"));
    r.shiftLength = 1;
    EXPECT_EQ(r.describeCadence(), QStringLiteral("Weekly"));
    r.shiftLength = 3;
    EXPECT_EQ(r.describeCadence(), QStringLiteral("Every 3 weeks"));
    // Once the enum is empty the original word is shown, and only when that is empty too does the
    // general text appear.
    r.cadence.reset();
    r.cadenceText = QStringLiteral("fortnightly");
    EXPECT_EQ(r.describeCadence(), QStringLiteral("fortnightly"));
    r.cadenceText.clear();
    EXPECT_EQ(r.describeCadence(), QStringLiteral("Unknown cadence"));

    // For a policy the last value ends the sentence, as in "at step 2", and is left out when
    // empty; for a service the x is not shown. A kind without its own sentence, such as team, gets
    // the general one.
    const std::pair<DeleteBlocker, const char *> blockers[] = {
        {{"policy", "p1", "Night", "step 2"}, "The Night escalation policy still pages it at step 2."},
        {{"policy", "p1", "Night", ""}, "The Night escalation policy still pages it."},
        {{"schedule", "s1", "Weekend", ""}, "The Weekend schedule still includes this rotation."},
        {{"service", "v1", "Main line", "x"}, "The Main line service still uses this policy."},
        {{"team", "t1", "Ops", ""}, "Ops still depends on this."},
    };
    for (const auto &[b, sentence] : blockers)
        EXPECT_EQ(b.sentence(), QString::fromLatin1(sentence));

    EXPECT_EQ(weekdayShort(QStringLiteral("mon")), QStringLiteral("Mon"));
    // Only the short form is recognised; a full day name comes back unchanged.
    EXPECT_EQ(weekdayShort(QStringLiteral("monday")), QStringLiteral("monday"));
}

} // namespace
} // namespace vo
