// The stand-in's GoAlert pages its alert search as GoAlert does: a cursor is
// a place in the search's order and carries the search itself, so alerts that
// change between pages hide nothing and a later page keeps the first filters.

#include "sim/alerts/alert_peers.h"
#include "tests/sim/sim_harness.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

namespace json = boost::json;
using Status = sim::GoAlertIncident::Status;

// Names the same site as the path in kGraphQl. The tests write incidents into this site's book and
// read them back over HTTP, so the two must change together.
const QString kSite = QStringLiteral("north-works");
const QString kGraphQl = QStringLiteral("/goalert/north-works/graphql");
const char *kSearch =
    "query Search($input: AlertSearchOptions) {\n"
    "  alerts(input: $input) { nodes { alertID status } pageInfo { endCursor hasNextPage } }\n"
    "}";

struct Page {
    QList<qint64> ids;
    // Stays unset when the response's endCursor is not a string, as on an empty page.
    std::optional<QString> endCursor;
    bool hasNextPage = false;
};

class StandInGoAlert : public ::testing::Test {
protected:
    SimHarness sim;
    QByteArray token;

    // A fatal failure here keeps the test body from running, so no test goes on without a token.
    void SetUp() override
    {
        token = sim.signIn(QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("Operator-demo-1"))
                    .idToken;
        ASSERT_FALSE(token.isEmpty());
    }

    // Hands out a reference into the running backend's own book, so what a test changes here needs
    // no request to take effect.
    sim::AlertBook::SiteBook &book() { return *sim.backend().alerts().book().site(kSite); }

    // Incidents that no Grafana rule raised, as GoAlert's other integrations open them.
    void open(int n)
    {
        // Ids rise while creation times fall: incident 249 has the highest id yet is 249 seconds
        // older than incident 0. A search ordered by newest creation time would therefore fail the
        // check for descending ids.
        for (int k = 0; k < n; ++k) {
            sim::GoAlertIncident i;
            // Taking the id from the book's own counter keeps it clear of the incidents already
            // there.
            i.id = book().nextIncidentId++;
            i.summary = QStringLiteral("Sensor %1 offline").arg(k);
            i.createdAtMs = sim.now.toMSecsSinceEpoch() - k * 1000;
            book().incidents.push_back(i);
        }
    }

    QSet<qint64> openIds()
    {
        QSet<qint64> out;
        for (const auto &i : book().incidents)
            if (i.status != Status::closed)
                out.insert(i.id);
        return out;
    }

    SimResponse search(json::object input)
    {
        return sim.postJson(kGraphQl, {{"query", kSearch}, {"variables", {{"input", std::move(input)}}}},
                            token);
    }

    Page page(json::object input)
    {
        const SimResponse r = search(std::move(input));
        Page p;
        EXPECT_EQ(r.status, 200);
        // A refused search also comes back with status 200, so only the absence of "errors" shows
        // that it worked.
        EXPECT_FALSE(r.json().as_object().contains("errors")) << r.body.toStdString();
        const auto &alerts = r.json().at("data").at("alerts");
        for (const auto &n : alerts.at("nodes").as_array())
            p.ids << n.at("alertID").as_int64();
        const auto &info = alerts.at("pageInfo");
        if (info.at("endCursor").is_string())
            p.endCursor = QString::fromStdString(std::string(info.at("endCursor").as_string()));
        p.hasNextPage = info.at("hasNextPage").as_bool();
        return p;
    }

    // The assertions in here leave only this helper when they fail; the calling test carries on.
    void acknowledge(qint64 id)
    {
        const SimResponse r = sim.postJson(
            kGraphQl,
            {{"query", "mutation($input: UpdateAlertsInput!) { updateAlerts(input: $input) { alertID } }"},
             {"variables", {{"input", {{"alertIDs", {id}}, {"newStatus", "StatusAcknowledged"}}}}}},
            token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        ASSERT_FALSE(r.json().as_object().contains("errors")) << r.body.toStdString();
    }
};

TEST_F(StandInGoAlert, PagesCarryOnWhereTheLastEndedWhateverChangesBetweenThem)
{
    open(250);
    const QSet<qint64> expected = openIds();
    // More than the 250 just added, so the book also held open incidents from the start, and the
    // expected set has to include them.
    ASSERT_GT(expected.size(), 250);

    Page p = page({{"filterByStatus", {"StatusUnacknowledged", "StatusAcknowledged"}}, {"first", 100}});
    ASSERT_EQ(p.ids.size(), 100);
    // GoAlert's default order: unacknowledged first, newest id first.
    EXPECT_TRUE(std::is_sorted(p.ids.begin(), p.ids.end(), std::greater<>()));
    // A list, not a set, so that an alert delivered twice can be counted later.
    QList<qint64> seen = p.ids;
    // An alert already read is acknowledged: it moves behind the cursor's
    // place and comes again, and no alert of the next page slips forward.
    const qint64 moved = p.ids.front();
    acknowledge(moved);
    int pages = 1;
    while (p.hasNextPage) {
        ASSERT_TRUE(p.endCursor);
        // Counts the pages and also ends the loop if a cursor never moves on.
        ASSERT_LT(++pages, 10);
        // The cursor carries the search: these filters are not read.
        p = page(
            {{"filterByStatus", {"StatusClosed"}}, {"first", 100}, {"after", p.endCursor->toStdString()}});
        seen += p.ids;
    }
    // Holds for 251 to 299 open alerts: with the moved one read twice that makes 252 to 300 rows,
    // at 100 a page.
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(p.endCursor) << "GoAlert gives the last node's cursor on the last page too";

    EXPECT_EQ(QSet<qint64>(seen.begin(), seen.end()), expected);
    EXPECT_EQ(seen.count(moved), 2);
    // Together with the two checks above, this proves that nothing was missed and that the moved
    // alert is the only repeat.
    EXPECT_EQ(seen.size(), expected.size() + 1);
}

TEST_F(StandInGoAlert, RefusesWhatGoAlertRefuses)
{
    // 0 and 1001 are the nearest values outside the accepted range of 1 to 1000.
    const struct {
        const char *name;
        json::object input;
        const char *error; // empty: an empty page
    } cases[] = {
        {"first below one", {{"first", 0}}, "input.first: must be between 1 and 1000"},
        {"first above a thousand", {{"first", 1001}}, "input.first: must be between 1 and 1000"},
        {"a cursor that is no base64", {{"after", "not a cursor!"}}, "parse cursor"},
        {"a cursor that is no JSON", {{"after", "b2Zmc2V0OjEwMA=="}}, "parse cursor"},
        {"a cursor of no place", {{"after", "e30="}}, "parse cursor"},
        {"nothing found", {{"search", "no such alert"}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SimResponse r = search(c.input);
        ASSERT_EQ(r.status, 200);
        if (*c.error) {
            EXPECT_TRUE(r.json().at("data").is_null());
            EXPECT_NE(r.body.indexOf(c.error), -1) << r.body.toStdString();
        } else {
            // Sends the same search a second time, now through the helper that also expects no
            // errors.
            const Page p = page(c.input);
            EXPECT_TRUE(p.ids.isEmpty());
            EXPECT_FALSE(p.endCursor);
            EXPECT_FALSE(p.hasNextPage);
        }
    }
}

} // namespace
} // namespace vo::test
