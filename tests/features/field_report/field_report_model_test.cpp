// The report's JSON (what the backend receives and the outbox keeps), its
// lenient reading, the report id, and what the composer says a report holds.

#include "app/features/field_report/field_report.h"
#include "app/features/field_report/report_evidence.h"
#include "lib/json/reader.h"
#include "tests/features/field_report/report_rig.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

// Checks the report's data without a window or a backend: writing it to JSON and reading it back,
// the fallbacks for malformed values, ids and category words, and the sentences that tell the user
// what a report holds. Tests that need a full report take a fresh sample, change the fields in
// question and compare whole values or exact strings, so a new field or a reworded sentence shows
// up here. The larger tables pair a named input with its own check or expected text. No test
// leaves state behind for another, so their order is free.
boost::json::value parsed(const char *text)
{
    return json::parse(std::string_view(text));
}

// boost::json::object iterates in insertion order, so comparing this list checks the order in
// which the keys were written as well as their names.
std::vector<std::string> keysOf(const boost::json::object &o)
{
    std::vector<std::string> keys;
    for (const auto &kv : o)
        keys.emplace_back(kv.key());
    return keys;
}

TEST(FieldReportJson, RoundTripsThroughItsOwnJsonWithTheScreenshot)
{
    const FieldReport report = sampleReport();
    const boost::json::value written = report.toJson();
    // Through text, as the backend and the outbox see it.
    const FieldReport back = FieldReport::fromJson(json::parse(json::serialize(written)));
    EXPECT_EQ(back, report);

    // Nearly everything is left unset here, so absent values must come back as absent. The time
    // ends in 123 milliseconds, which would be lost if it were written in whole seconds.
    FieldReport sparse;
    sparse.reportId = newReportId();
    sparse.capturedAt = QDateTime::fromMSecsSinceEpoch(1781604000123, Qt::UTC);
    sparse.app.platform = QStringLiteral("linux");
    EXPECT_EQ(FieldReport::fromJson(json::parse(json::serialize(sparse.toJson()))), sparse);
}

TEST(FieldReportJson, WritesEveryKeyInOrderWithNullForWhatIsAbsent)
{
    FieldReport report = sampleReport();
    report.slug.reset();
    report.session.role.reset();
    report.page.dashboardUid.reset();
    const boost::json::object o = report.toJson(false);
    // The comparison is exact, so a key that is added, renamed or moved has to be changed here
    // too. The fields reset above still appear, because an absent value is written as null and its
    // key is kept.
    EXPECT_EQ(keysOf(o), (std::vector<std::string>{"reportId", "category", "message", "capturedAt", "slug",
                                                   "app", "session", "page", "trail", "recentFailures",
                                                   "logTail", "screenshotPng"}));
    EXPECT_TRUE(o.at("screenshotPng").is_null()); // left out of the outbox payload
    EXPECT_TRUE(o.at("slug").is_null());
    EXPECT_TRUE(o.at("session").at("role").is_null());
    EXPECT_TRUE(o.at("page").at("dashboardUid").is_null());
    EXPECT_EQ(json::toQString(o.at("capturedAt").as_string()), QStringLiteral("2026-12-16T09:59:30.125Z"));
    EXPECT_EQ(keysOf(o.at("page").at("panels").at(0).as_object()),
              (std::vector<std::string>{"panelId",         "title",       "type",           "onScreen",
                                        "state",           "error",       "fromMs",         "toMs",
                                        "intervalMs",      "seriesCount", "pointCount",     "lastValue",
                                        "minValue",        "maxValue",    "lastText",       "minText",
                                        "maxText",         "unit",        "thresholdState", "servedFromCache",
                                        "cacheAgeSeconds", "queryMs"}));
    // A whole number stays one on the wire.
    EXPECT_TRUE(o.at("app").at("screenWidth").is_int64());
    // Called without an argument, toJson() includes the picture; passing false is what leaves it
    // out.
    EXPECT_TRUE(report.toJson().at("screenshotPng").is_string());

    FieldReport none = sampleReport();
    // A report that has no picture looks the same on the wire as one written without it: the key
    // is there and holds null.
    none.screenshot.reset();
    EXPECT_TRUE(none.toJson().at("screenshotPng").is_null());
}

TEST(FieldReportJson, FailedRequestsCountOnlyWhenRepeated)
{
    RecentFailure once{QStringLiteral("GET"), QStringLiteral("/me/fleet"), 503, std::nullopt, 1, 10};
    EXPECT_FALSE(once.toJson().contains("count"));
    EXPECT_TRUE(once.toJson().at("message").is_null());
    // Starting from a count of 1, two repeats give 3.
    const RecentFailure thrice = once.repeated(20).repeated(30);
    EXPECT_EQ(thrice.toJson().at("count").as_int64(), 3);
    EXPECT_EQ(recentFailureFromJson(thrice.toJson()), thrice);
    // A single failure is written without a count, so the reader must take a missing count as 1
    // for this round trip to hold.
    EXPECT_EQ(recentFailureFromJson(once.toJson()), once);
}

// One malformed value each; the rest of the report reads as usual.
TEST(FieldReportJson, ReadsLeniently)
{
    // The check receives the whole report, so a case can also confirm that the values next to the
    // malformed one were still read.
    struct Case {
        const char *name;
        const char *json;
        std::function<void(const FieldReport &)> check;
    };
    const std::vector<Case> cases{
        {"a panel id as text", R"({"page":{"panels":[{"panelId":"12"}]}})",
         [](const FieldReport &r) { EXPECT_EQ(r.page.panels.at(0).panelId, 12); }},
        {"a panel id as a real", R"({"page":{"panels":[{"panelId":12.0}]}})",
         [](const FieldReport &r) { EXPECT_EQ(r.page.panels.at(0).panelId, 12); }},
        {"halves round away from zero", R"({"page":{"panels":[{"panelId":12.5,"seriesCount":-2.5}]}})",
         [](const FieldReport &r) {
             // Rounding halves to the even neighbour would give 12 and -2 here, so this pair of
             // values tells the two ways of rounding apart.
             EXPECT_EQ(r.page.panels.at(0).panelId, 13);
             EXPECT_EQ(r.page.panels.at(0).seriesCount, -3);
         }},
        {"a value that is no number",
         R"({"page":{"panels":[{"lastValue":"n/a","minValue":"3.5","maxValue":true}]}})",
         [](const FieldReport &r) {
             // Text that is no number becomes absent and not 0, which would look like a real
             // reading. Numeric text is accepted, while true is not taken as 1.
             EXPECT_EQ(r.page.panels.at(0).lastValue, std::nullopt);
             EXPECT_EQ(r.page.panels.at(0).minValue, 3.5);
             EXPECT_EQ(r.page.panels.at(0).maxValue, std::nullopt);
         }},
        {"words that are no wire strings",
         R"({"category":"broken","page":{"panels":[{"state":"weird","thresholdState":"bad"}]}})",
         [](const FieldReport &r) {
             // Each field has its own fallback: an unknown category becomes other, an unknown
             // panel state becomes loading, and an unknown threshold state is simply absent.
             EXPECT_EQ(r.category, ReportCategory::other);
             EXPECT_EQ(r.page.panels.at(0).state, ReportPanelState::loading);
             EXPECT_EQ(r.page.panels.at(0).thresholdState, std::nullopt);
         }},
        {"a picture that is no Base64",
         R"({"reportId":"r1","message":"kept","screenshotPng":"%%% not base64"})",
         [](const FieldReport &r) {
             // Only the picture is lost. The id and the message must survive, since a report
             // without its picture is still worth having.
             EXPECT_EQ(r.screenshot, std::nullopt);
             EXPECT_EQ(r.reportId, QStringLiteral("r1"));
             EXPECT_EQ(r.message, QStringLiteral("kept"));
         }},
        {"a time that does not read", R"({"capturedAt":"yesterday"})",
         [](const FieldReport &r) { EXPECT_EQ(r.capturedAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)); }},
        {"an offset time", R"({"capturedAt":"2026-12-16T11:00:00+01:00"})",
         [](const FieldReport &r) {
             // 11:00 at an offset of +01:00 is 10:00 UTC.
             EXPECT_EQ(r.capturedAt, QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC));
         }},
        {"items of the wrong kind",
         R"({"logTail":["a",3,null,"b"],"trail":[{"route":"/"},"x",7],"recentFailures":{}})",
         [](const FieldReport &r) {
             // Items of the wrong kind are skipped and not converted, so 3 does not become "3" and
             // the order of the others is kept. A trail entry without a time gets 0, and an object
             // where a list belongs reads as an empty list.
             EXPECT_EQ(r.logTail, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
             ASSERT_EQ(r.trail.size(), 1u);
             EXPECT_EQ(r.trail[0], (TrailEntry{QStringLiteral("/"), 0}));
             EXPECT_TRUE(r.recentFailures.empty());
         }},
        {"variables with values that are no text",
         R"({"page":{"variables":{"tank":"2","pump":3,"site":null}}})",
         [](const FieldReport &r) {
             // Numbers are not turned into text here, although panel ids given as text are turned
             // into numbers. Only the one pair whose value is text remains.
             EXPECT_EQ(r.page.variables,
                       (QList<QPair<QString, QString>>{{QStringLiteral("tank"), QStringLiteral("2")}}));
         }},
        {"flags that are not exactly true",
         R"({"app":{"wallMount":"true","reduceMotion":1},"session":{"superAdmin":true}})",
         [](const FieldReport &r) {
             // Only the JSON value true counts. The text "true" and the number 1 both read as
             // false.
             EXPECT_FALSE(r.app.wallMount);
             EXPECT_FALSE(r.app.reduceMotion);
             EXPECT_TRUE(r.session.superAdmin);
         }},
        {"parts that are missing", R"({"app":[],"page":"x"})",
         [](const FieldReport &r) {
             // Missing scale factors read as 1, which leaves sizes as they are, where 0 would make
             // any size computed from them vanish.
             EXPECT_EQ(r.app.devicePixelRatio, 1);
             EXPECT_EQ(r.app.textScale, 1);
             EXPECT_EQ(r.page, ReportPage{});
             EXPECT_EQ(r.session, ReportSession{});
         }},
        {"empty optional texts", R"({"slug":"","session":{"siteName":""}})",
         [](const FieldReport &r) {
             // An empty text counts as absent, so code that falls back from a missing name needs
             // to test for one case only.
             EXPECT_EQ(r.slug, std::nullopt);
             EXPECT_EQ(r.session.siteName, std::nullopt);
         }},
        {"no object at all", R"([1,2,3])", [](const FieldReport &r) { EXPECT_EQ(r.reportId, QString()); }},
    };
    // An ASSERT that fails inside a check leaves only that lambda, so the remaining cases still
    // run. The trace adds the case's name to each failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(FieldReport::fromJson(parsed(c.json)));
    }
}

TEST(FieldReportJson, ReadsReceiptsAndStatusRows)
{
    EXPECT_EQ(ReportReceipt::fromJson(parsed("{}")), ReportReceipt{});
    const ReportReceipt r = ReportReceipt::fromJson(parsed(
        R"({"reportId":"abc","taskNumber":"1042","humanId":"FR-1042","slackPosted":true,"duplicate":"yes"})"));
    // The task number arrives as text and is still read as 1042, while "yes" is not the value true
    // and so leaves the duplicate flag false.
    EXPECT_EQ(r, (ReportReceipt{QStringLiteral("abc"), 1042, QStringLiteral("FR-1042"), true, false}));

    const ReportStatus s = ReportStatus::fromJson(parsed(
        R"({"reportId":"abc","category":"wont_load","message":"blank","statusName":"Done","statusCategory":"done","createdAt":"2026-12-14T10:00:00.000Z"})"));
    EXPECT_EQ(s.category, ReportCategory::wontLoad);
    EXPECT_EQ(s.humanId, std::nullopt);
    EXPECT_EQ(s.createdAt, QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(ReportStatus::fromJson(s.toJson()), s);
    // Even a null document gives a usable value: the creation time falls back to the epoch and is
    // not left invalid.
    EXPECT_EQ(ReportStatus::fromJson(parsed("null")).createdAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

TEST(FieldReportId, IsARandomUuidInLowerCase)
{
    // The fixed 4 is the version digit of a random UUID, and the group after it must start with 8,
    // 9, a or b, which marks the variant. The pattern is anchored at both ends, so braces or upper
    // case letters fail.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newReportId();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so 200 entries mean that no id was given twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(FieldReportCategories, CarryTheirWireStringsAndLabels)
{
    // The wire word is checked in both directions, because reports already stored or sent contain
    // it. The label is only shown and is never read back.
    for (auto [c, wire, label] : {std::tuple{ReportCategory::wrongReading, "wrong_reading", "Wrong reading"},
                                  std::tuple{ReportCategory::wontLoad, "wont_load", "Won't load"},
                                  std::tuple{ReportCategory::other, "other", "Other"}}) {
        EXPECT_EQ(reportCategoryWire(c), QLatin1String(wire));
        EXPECT_EQ(reportCategoryLabel(c), QLatin1String(label));
        EXPECT_EQ(reportCategoryFromWire(QLatin1String(wire)), c);
    }
    // An empty word takes the same fallback as an unknown one.
    EXPECT_EQ(reportCategoryFromWire(QString()), ReportCategory::other);
}

// ---- evidence ----------------------------------------------------------------

ReportPanel panelOf(ReportPanelState state, qint64 points)
{
    // Only the two values these cases vary are set; the rest keep their defaults.
    ReportPanel p;
    p.state = state;
    p.pointCount = points;
    return p;
}

TEST(ReportEvidence, NamesWhatTheReportCarries)
{
    struct Case {
        const char *name;
        std::function<void(FieldReport &)> shape;
        QString summary;
    };
    const std::vector<Case> cases{
        {"three panels that delivered",
         [](FieldReport &r) {
             // The readings add up to 1000 + 200 + 4 = 1,204. A panel without data still counts as
             // one of the three and is not reported as not loading.
             r.page.panels = {panelOf(ReportPanelState::ok, 1000), panelOf(ReportPanelState::ok, 200),
                              panelOf(ReportPanelState::nodata, 4)};
         },
         QStringLiteral(
             "A picture of exactly what you are looking at · 3 panels · 1,204 readings · 2 screens · 1 "
             "failed request · 1 line")},
        {"one of them failing",
         [](FieldReport &r) {
             // The readings would again add up to 1000 + 0 + 204 = 1,204, but with a panel in
             // error the sentence gives the number not loading in their place.
             r.page.panels = {panelOf(ReportPanelState::ok, 1000), panelOf(ReportPanelState::error, 0),
                              panelOf(ReportPanelState::ok, 204)};
             // Cutting the trail from two entries to one also checks the singular "1 screen".
             r.trail.resize(1);
             r.recentFailures.clear();
         },
         QStringLiteral(
             "A picture of exactly what you are looking at · 3 panels · 1 not loading · 1 screen · 1 line")},
        {"a page without a dashboard", [](FieldReport &r) { r.page.panels.clear(); },
         QStringLiteral(
             "A picture of exactly what you are looking at · 2 screens · 1 failed request · 1 line")},
        {"a picture alone",
         [](FieldReport &r) {
             // Parts with nothing to count are left out of the sentence and not shown as "0
             // panels" or "0 screens".
             r.page.panels.clear();
             r.trail.clear();
             r.recentFailures.clear();
             r.logTail.clear();
         },
         QStringLiteral("A picture of exactly what you are looking at")},
        {"nothing at all", [](FieldReport &r) { r = FieldReport{}; }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sample for each case, so what one case clears is there again for the next.
        FieldReport r = sampleReport();
        c.shape(r);
        EXPECT_EQ(evidenceSummary(r), c.summary);
        // The list has five items whatever the report holds. What is absent stays in the list,
        // marked as empty, and only the summary leaves it out.
        EXPECT_EQ(evidenceFor(r).size(), 5u);
    }
    EXPECT_TRUE(evidenceFor(FieldReport{})[1].empty);
}

TEST(ReportEvidence, GroupsThousands)
{
    // 999 and 1000 stand on either side of the first comma, and the negative value shows that none
    // follows the minus sign. The smallest qint64 has no positive counterpart in that type, so
    // making it positive first would overflow.
    for (auto [n, text] : {std::pair<qint64, const char *>{0, "0"},
                           {999, "999"},
                           {1000, "1,000"},
                           {1234567, "1,234,567"},
                           {-1234567, "-1,234,567"},
                           {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"}})
        EXPECT_EQ(thousands(n), QLatin1String(text));
}

TEST(ReportEvidence, SaysWhereEveryReportCameFrom)
{
    FieldReport r = sampleReport();
    EXPECT_EQ(alwaysIncludedLine(r),
              QStringLiteral("Where you were (North Works Water Treatment · Tanks), the time "
                             "window, and this app build."));
    // Each name has its own fallback: without a site name the slug is used, and without a
    // dashboard title the route is.
    r.page.dashboardTitle.reset();
    r.session.siteName.reset();
    EXPECT_EQ(alwaysIncludedLine(r),
              QStringLiteral("Where you were (north-works · /dashboards/d/north-works-tanks), "
                             "the time window, and this app build."));
    // With neither a site name nor a slug, the route stands alone, without the dot that would
    // separate the two.
    r.slug.reset();
    r.page.route = QStringLiteral("/settings/help");
    EXPECT_EQ(alwaysIncludedLine(r),
              QStringLiteral("Where you were (/settings/help), the time window, and this app build."));
}

} // namespace
} // namespace vo::test
