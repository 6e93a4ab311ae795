#include "lib/crash/breadcrumb_ring.h"
#include "lib/crash/client.h"
#include "lib/crash/dsn.h"
#include "lib/crash/event.h"

#include <QRegularExpression>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

const QDateTime kAt(QDate(2026, 3, 14), QTime(9, 30, 5, 250), Qt::UTC);

crash::Dsn testDsn()
{
    return *crash::parseDsn(QStringLiteral("https://0123456789abcdef0123456789abcdef@crash.example.com/42"))
                .dsn;
}

json::value parseLine(const QByteArray &line)
{
    return json::parse(std::string_view(line.constData(), static_cast<size_t>(line.size())));
}

} // namespace

TEST(CrashEnvelope, HoldsTheHeaderAnItemHeaderWithTheExactLengthAndTheEvent)
{
    crash::Event event;
    event.eventId = crash::newEventId();
    event.timestamp = kAt;
    event.environment = QStringLiteral("production");
    event.release = QStringLiteral("vorantis@0.1.0");
    event.exceptions = {{QStringLiteral("vo::NetworkException"), QStringLiteral("No network connection"), {}},
                        {QStringLiteral("std::runtime_error"),
                         QStringLiteral("grüße – failed"),
                         {QStringLiteral("main"), QStringLiteral("load")}}};
    event.breadcrumbs = {
        {kAt.addSecs(-2), crash::Level::warning, QStringLiteral("talker"), QStringLiteral("first")},
        {kAt.addSecs(-1), crash::Level::debug, QStringLiteral("talker"), QStringLiteral("second")}};
    event.contexts = {{"os", {{"name", "Linux"}}}};

    const QByteArray envelope = crash::encodeEnvelope(event, testDsn(), {"test.sdk", "2.0"}, kAt.addSecs(1));
    ASSERT_TRUE(envelope.endsWith('\n'));
    const QList<QByteArray> lines = envelope.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 3);

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(event.eventId).hasMatch());
    const json::object header = parseLine(lines[0]).as_object();
    EXPECT_EQ(header.at("event_id").as_string(), event.eventId.toStdString());
    EXPECT_EQ(header.at("sent_at").as_string(), "2026-03-14T09:30:06.250Z");
    EXPECT_EQ(header.at("dsn").as_string(), testDsn().text().toStdString());

    const json::object item = parseLine(lines[1]).as_object();
    EXPECT_EQ(item.at("type").as_string(), "event");
    EXPECT_EQ(item.at("length").to_number<qint64>(), lines[2].size())
        << "length counts bytes, not characters";

    const json::object payload = parseLine(lines[2]).as_object();
    EXPECT_EQ(payload.at("event_id").as_string(), event.eventId.toStdString());
    EXPECT_EQ(payload.at("timestamp").as_string(), "2026-03-14T09:30:05.250Z");
    EXPECT_EQ(payload.at("platform").as_string(), "native");
    EXPECT_EQ(payload.at("level").as_string(), "error");
    EXPECT_EQ(payload.at("environment").as_string(), "production");
    EXPECT_EQ(payload.at("release").as_string(), "vorantis@0.1.0");
    const json::array &values = payload.at("exception").at("values").as_array();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].at("type").as_string(), "vo::NetworkException");
    EXPECT_FALSE(values[0].as_object().contains("stacktrace"));
    EXPECT_EQ(values[1].at("value").as_string(), "grüße – failed");
    EXPECT_EQ(values[1].at("stacktrace").at("frames").as_array()[1].at("function").as_string(), "load");
    const json::array &crumbs = payload.at("breadcrumbs").at("values").as_array();
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0].as_object(), (json::object{{"timestamp", "2026-03-14T09:30:03.250Z"},
                                                   {"level", "warning"},
                                                   {"category", "talker"},
                                                   {"message", "first"}}));
    EXPECT_EQ(crumbs[1].at("level").as_string(), "debug");
    EXPECT_EQ(payload.at("contexts").at("os").at("name").as_string(), "Linux");
    EXPECT_EQ(payload.at("sdk").at("name").as_string(), "test.sdk");
}

TEST(CrashEnvelope, AuthHeaderNamesVersionKeyAndClient)
{
    EXPECT_EQ(
        crash::authHeader(testDsn(), {"test.sdk", "2.0"}),
        "Sentry sentry_version=7, sentry_key=0123456789abcdef0123456789abcdef, sentry_client=test.sdk/2.0");
}

TEST(CrashBreadcrumbRing, KeepsTheNewestUpToItsCapacity)
{
    crash::BreadcrumbRing ring;
    EXPECT_EQ(ring.capacity(), 100u);
    for (int i = 0; i < 250; ++i)
        ring.add({kAt.addSecs(i), crash::Level::info, QStringLiteral("talker"), QString::number(i)});
    const auto items = ring.items();
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items.front().message, QStringLiteral("150"));
    EXPECT_EQ(items.back().message, QStringLiteral("249"));

    crash::BreadcrumbRing none(0);
    none.add({kAt, crash::Level::info, {}, QStringLiteral("x")});
    EXPECT_EQ(none.size(), 0u);
}

TEST(CrashRateLimits, TheServersWaitIsReadFromItsHeaders)
{
    using namespace std::chrono_literals;
    using Limit = std::optional<std::chrono::seconds>;
    struct Case {
        const char *name;
        int status;
        std::optional<QByteArray> limits;
        std::optional<QByteArray> retryAfter;
        Limit wait;
    };
    const Case cases[] = {
        {"accepted", 200, std::nullopt, std::nullopt, std::nullopt},
        {"refused", 500, std::nullopt, QByteArray("30"), std::nullopt},
        {"429 with Retry-After", 429, std::nullopt, QByteArray("30"), 30s},
        {"429 without", 429, std::nullopt, std::nullopt, 60s},
        {"429 with an unreadable value", 429, std::nullopt, QByteArray("soon"), 60s},
        {"all categories", 200, QByteArray("120::organization"), std::nullopt, 120s},
        {"errors among others", 429, QByteArray("10:transaction:key, 90:error;default:project"),
         QByteArray("5"), 90s},
        {"other categories only", 200, QByteArray("300:transaction;session:key"), std::nullopt, std::nullopt},
        {"other categories, 429", 429, QByteArray("300:transaction:key"), QByteArray("7"), 7s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crash::retryAfterOf(c.status, c.limits, c.retryAfter), c.wait);
    }
}
