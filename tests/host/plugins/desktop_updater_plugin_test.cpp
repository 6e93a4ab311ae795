/*
 * Tests the update check in two layers: reading a feed document into an offer, and the plug-in
 * that fetches such a document and reports what it found. The reader is called directly with XML
 * built by appcast(). The plug-in is driven through its method channel against a local test
 * server: setFeedURL has to come before checkForUpdates, whose reply says only that the check was
 * accepted, while the outcome arrives later as an event. Version 0.1.0 plays the running program
 * throughout, so the offers are measured against it.
 */
#include "host/plugins/appcast.h"
#include "host/plugins/desktop_updater_plugin.h"
#include "sim/faults/fault_rule.h"
#include "tests/support/event_loop.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using host::AppcastOffer;
using host::DesktopUpdaterPlugin;

// Items are inserted as they are, without escaping, so callers pass finished markup. The channel
// carries a link of its own, which is what an item without a link falls back to.
QByteArray appcast(const QList<QByteArray> &items)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><title>Vorantis</title><link>https://vorantis.io/download</link>";
    for (const QByteArray &item : items)
        xml += "<item>" + item + "</item>";
    return xml + "</channel></rss>";
}

TEST(Appcast, VersionsCompareAsNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    // Parts compare as numbers: 2.10.0 is above 2.9.9 because 10 is more than 9, though text order
    // says otherwise. Missing parts count as 0, so 2.4 equals 2.4.0. A suffix such as -rc1 does
    // not count, and a version without a number ranks below 0.0.1.
    const Case cases[] = {
        {"2.10.0", "2.9.9", 1}, {"2.4", "2.4.0", 0},       {"2.4.1", "2.4", 1},   {"1.0.0", "1.0.1", -1},
        {"3", "2.99", 1},       {"2.4.0-rc1", "2.4.0", 0}, {"beta", "0.0.1", -1}, {"10.0", "9.0", 1},
    };
    for (const Case &c : cases) {
        const int r = host::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so that only its sign matters and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Appcast, OffersOnlyTheNewestVersionAboveTheRunningOne)
{
    const QByteArray older = "<title>0.0.9</title><link>https://vorantis.io/r/0.0.9</link>"
                             "<enclosure url=\"https://vorantis.io/a.deb\" sparkle:version=\"0.0.9\"/>";
    const QByteArray same =
        "<sparkle:version>0.1.0</sparkle:version><link>https://vorantis.io/r/0.1.0</link>";
    // Both version fields are present and 57 would be the higher number, but the offer must carry
    // the short version string, 0.2.0.
    const QByteArray newer = "<sparkle:version>57</sparkle:version>"
                             "<sparkle:shortVersionString>0.2.0</sparkle:shortVersionString>"
                             "<link>https://vorantis.io/r/0.2.0</link>";
    // Here the versions are attributes of the enclosure instead of elements. As numbers 0.10.0 is
    // above 0.2.0, while as text it would lose.
    const QByteArray newest = "<link>https://vorantis.io/r/0.10.0</link>"
                              "<enclosure url=\"https://vorantis.io/b.deb\" sparkle:version=\"60\" "
                              "sparkle:shortVersionString=\"0.10.0\"/>";
    const QByteArray noLink = "<sparkle:version>0.3.0</sparkle:version>";
    struct Case {
        const char *what;
        QByteArray xml;
        std::optional<AppcastOffer> offer;
    };
    const std::vector<Case> cases = {
        {"older only", appcast({older}), std::nullopt},
        {"equal only", appcast({same}), std::nullopt},
        {"newer", appcast({older, newer, same}), AppcastOffer{"0.2.0", QUrl("https://vorantis.io/r/0.2.0")}},
        {"newest wins in any order", appcast({newer, newest, older}),
         AppcastOffer{"0.10.0", QUrl("https://vorantis.io/r/0.10.0")}},
        {"channel link stands in", appcast({noLink}),
         AppcastOffer{"0.3.0", QUrl("https://vorantis.io/download")}},
        {"no items", appcast({}), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto reading = host::readAppcast(c.xml, QStringLiteral("0.1.0"));
        // Having nothing to offer is a valid reading: the error stays empty and the offer has no
        // value.
        EXPECT_TRUE(reading.error.isEmpty()) << c.what;
        EXPECT_EQ(reading.offer, c.offer) << c.what;
    }
}

TEST(Appcast, UnreadableDocumentsAreErrors)
{
    // Broken markup, a well-formed page that is not a feed, and an empty document must all give an
    // error, so that none of them passes for "no update".
    for (const QByteArray &xml : {QByteArray("<rss><channel><item><sparkle:version>9</item>"),
                                  QByteArray("<html><body>Not found</body></html>"), QByteArray(),
                                  QByteArray("<rss><channel><item><title>x</title></item></channel>")}) {
        const auto reading = host::readAppcast(xml, QStringLiteral("0.1.0"));
        EXPECT_FALSE(reading.error.isEmpty()) << xml.constData();
        EXPECT_FALSE(reading.offer);
    }
}

struct Event {
    QString name;
    QVariant payload;
};

// Members are destroyed in reverse order, so the plug-in goes before the server it fetches from.
struct UpdaterPlugin : ::testing::Test {
    vo::test::TestServer server;
    DesktopUpdaterPlugin plugin{QStringLiteral("0.1.0")};
    std::vector<Event> events;

    UpdaterPlugin()
    {
        // The sink only records, so the tests can look at the events after the loop has run.
        plugin.setEventSink([this](const QString &e, const QVariant &p) { events.push_back({e, p}); });
    }

    platform::ChannelReply call(const QString &method, const QVariantMap &args = {})
    {
        // The map travels as a single argument; an empty map sends no argument at all.
        auto f = plugin.invoke(method, args.isEmpty() ? QVariantList{} : QVariantList{args});
        // Replies must be finished when invoke returns, as no event loop runs here.
        EXPECT_TRUE(f.isFinished());
        return f.result();
    }

    // Points the plug-in at a path of the test server and runs one check to its event.
    Event check(const QString &path)
    {
        // Drops the events of earlier checks, so the first one recorded belongs to this check.
        events.clear();
        EXPECT_TRUE(
            call(QStringLiteral("setFeedURL"), {{QStringLiteral("feedURL"), server.url(path).toString()}})
                .ok());
        EXPECT_TRUE(call(QStringLiteral("checkForUpdates"), {{QStringLiteral("inBackground"), true}}).ok());
        EXPECT_TRUE(vo::test::processUntil([&] { return !events.empty(); }));
        // If no event came, an event with an empty name is returned, which fails the caller's
        // comparison without reading from an empty vector.
        return events.empty() ? Event{} : events.front();
    }
};

TEST_F(UpdaterPlugin, ReportsWhatTheFeedOffers)
{
    const QByteArray newer =
        appcast({"<sparkle:version>0.2.0</sparkle:version><link>https://vorantis.io/r</link>"});
    server.route("GET", QStringLiteral("/newer.xml"), [&](const sim::Call &) {
        return sim::Reply{200, newer, "application/rss+xml", {}};
    });
    server.route("GET", QStringLiteral("/equal.xml"), [&](const sim::Call &) {
        return sim::Reply{200, appcast({"<sparkle:version>0.1.0</sparkle:version>"}), "application/xml", {}};
    });
    server.route("GET", QStringLiteral("/broken.xml"), [&](const sim::Call &) {
        return sim::Reply{200, "<rss><channel><item>", "text/xml", {}};
    });
    server.route("GET", QStringLiteral("/moved.xml"), [&](const sim::Call &) {
        sim::Reply r{302, {}, "text/plain", {}};
        // The relative address keeps the redirect on the same host, the case that is followed.
        r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/newer.xml")));
        return r;
    });
    server.route("GET", QStringLiteral("/failing.xml"),
                 [&](const sim::Call &) { return sim::Reply::text(503, "busy"); });

    Event e = check(QStringLiteral("/newer.xml"));
    EXPECT_EQ(e.name, QStringLiteral("updateAvailable"));
    EXPECT_EQ(e.payload.toMap().value(QStringLiteral("version")).toString(), QStringLiteral("0.2.0"));
    EXPECT_EQ(e.payload.toMap().value(QStringLiteral("link")).toString(),
              QStringLiteral("https://vorantis.io/r"));

    EXPECT_EQ(check(QStringLiteral("/moved.xml")).name, QStringLiteral("updateAvailable")); // same host
    EXPECT_EQ(check(QStringLiteral("/equal.xml")).name, QStringLiteral("noUpdate"));
    // A missing feed means that nothing has been published and is no error, unlike the 503 below.
    EXPECT_EQ(check(QStringLiteral("/unpublished.xml")).name, QStringLiteral("noUpdate")); // 404
    EXPECT_EQ(check(QStringLiteral("/broken.xml")).name, QStringLiteral("error"));
    EXPECT_EQ(check(QStringLiteral("/failing.xml")).name, QStringLiteral("error"));
}

TEST_F(UpdaterPlugin, RefusesOversizedFeedsAndRedirectsOffTheHost)
{
    // The padding alone is as large as the limit, so the markup around it takes the feed over. The
    // feed is well formed and its 9.0 is above 0.1.0, which leaves its size as the reason for the
    // error.
    const QByteArray padding(DesktopUpdaterPlugin::kMaxFeedBytes, ' ');
    server.route("GET", QStringLiteral("/huge.xml"), [&](const sim::Call &) {
        return sim::Reply{200, appcast({"<sparkle:version>9.0</sparkle:version>" + padding}), "text/xml", {}};
    });
    server.route("GET", QStringLiteral("/away.xml"), [&](const sim::Call &) {
        sim::Reply r{302, {}, "text/plain", {}};
        r.headers.append(
            qMakePair(QByteArray("Location"), QByteArray("https://elsewhere.example/appcast.xml")));
        return r;
    });
    // These two paths have no route of their own; the server's behaviour for them comes from the
    // fault rules.
    server.faults().add(*sim::parseFaultRule(QStringLiteral("GET /endless.xml endless")).rule);
    server.faults().add(*sim::parseFaultRule(QStringLiteral("GET /endless-head.xml endless_head")).rule);
    for (const QString &path : {QStringLiteral("/huge.xml"), QStringLiteral("/away.xml"), QStringLiteral("/endless.xml"),
                                QStringLiteral("/endless-head.xml")}) {
        const Event e = check(path);
        EXPECT_EQ(e.name, QStringLiteral("error")) << path.toStdString();
        // The error may be reported before the check has wound down, so the next one starts only
        // when the plug-in is idle.
        vo::test::processUntil([&] { return !plugin.isChecking(); });
    }
}

TEST_F(UpdaterPlugin, TakesOnlyHttpsFeedsOrPlainHttpOnThisMachine)
{
    struct Case {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://updates.vorantis.io/linux/production/appcast.xml", true},
        {"http://127.0.0.1:8080/linux/production/appcast.xml", true},
        {"http://localhost/appcast.xml", true},
        {"http://[::1]:9000/appcast.xml", true},
        {"http://updates.vorantis.io/linux/production/appcast.xml", false},
        {"file:///etc/passwd", false},
        {"https://user:pw@updates.vorantis.io/appcast.xml", false},
        {"not a url", false},
    };
    for (const Case &c : cases) {
        const auto reply =
            call(QStringLiteral("setFeedURL"), {{QStringLiteral("feedURL"), QString::fromLatin1(c.url)}});
        EXPECT_EQ(reply.ok(), c.accepted) << c.url;
    }
    // Nothing was fetched from the refused addresses.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdaterPlugin, ScheduledChecksNeverInstall)
{
    EXPECT_FALSE(call(QStringLiteral("checkForUpdates")).ok()); // no feed yet
    EXPECT_TRUE(call(QStringLiteral("setScheduledCheckInterval"), {{QStringLiteral("interval"), 3600}}).ok());
    EXPECT_EQ(plugin.scheduledInterval(), 3600);
    // An interval that is too short is raised to the minimum and still reported as accepted, so 5
    // becomes kMinIntervalSeconds; a negative one is refused.
    EXPECT_TRUE(call(QStringLiteral("setScheduledCheckInterval"), {{QStringLiteral("interval"), 5}}).ok());
    EXPECT_EQ(plugin.scheduledInterval(), DesktopUpdaterPlugin::kMinIntervalSeconds);
    EXPECT_FALSE(call(QStringLiteral("setScheduledCheckInterval"), {{QStringLiteral("interval"), -1}}).ok());
    // The status has to be NotImplemented and not an ordinary failure, which tells the caller that
    // the plug-in has no such method.
    EXPECT_EQ(call(QStringLiteral("installAndRelaunch")).status,
              platform::ChannelReply::Status::NotImplemented);
}

} // namespace
