#include "lib/crash/dsn.h"

#include <gtest/gtest.h>

namespace {

constexpr auto kDsnKey = "0123456789abcdef0123456789abcdef";

QString dsnWith(const QString &pattern)
{
    return QString(pattern).replace(QStringLiteral("KEY"), QLatin1String(kDsnKey));
}

} // namespace

TEST(CrashDsn, AcceptsTheServersFormAndNamesItsEnvelopeEndpoint)
{
    struct Case {
        const char *dsn;
        const char *host;
        int port;
        const char *project;
        const char *endpoint;
    };
    const Case cases[] = {
        {"https://KEY@o1.ingest.example.com/42", "o1.ingest.example.com", -1, "42",
         "https://o1.ingest.example.com/api/42/envelope/"},
        {"https://KEY@crash.example.com:8443/7", "crash.example.com", 8443, "7",
         "https://crash.example.com:8443/api/7/envelope/"},
        {"https://KEY@example.com/reports/eu/1234", "example.com", -1, "1234",
         "https://example.com/reports/eu/api/1234/envelope/"},
        {"  https://KEY@example.com/5\n", "example.com", -1, "5", "https://example.com/api/5/envelope/"},
        {"HTTPS://KEY@Example.COM/5", "example.com", -1, "5", "https://example.com/api/5/envelope/"},
        // Plain http only towards this machine (a local server for development).
        {"http://KEY@127.0.0.1:9000/3", "127.0.0.1", 9000, "3", "http://127.0.0.1:9000/api/3/envelope/"},
        {"http://KEY@localhost/3", "localhost", -1, "3", "http://localhost/api/3/envelope/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dsn);
        const crash::DsnParse parsed = crash::parseDsn(dsnWith(QString::fromUtf8(c.dsn)));
        ASSERT_TRUE(parsed.dsn) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.error.isEmpty());
        EXPECT_EQ(parsed.dsn->publicKey, QLatin1String(kDsnKey));
        EXPECT_EQ(parsed.dsn->host, QLatin1String(c.host));
        EXPECT_EQ(parsed.dsn->port, c.port);
        EXPECT_EQ(parsed.dsn->projectId, QLatin1String(c.project));
        EXPECT_EQ(parsed.dsn->envelopeUrl().toString(), QLatin1String(c.endpoint));
        // The canonical text reads back to the same DSN.
        EXPECT_EQ(crash::parseDsn(parsed.dsn->text()).dsn, parsed.dsn);
    }
}

TEST(CrashDsn, RefusesEverythingElseWithAReasonThatDoesNotRepeatIt)
{
    const char *cases[] = {
        "",
        "   ",
        "not a dsn",
        "KEY@example.com/42",
        "http://KEY@example.com/42", // plain http to another machine
        "ftp://KEY@example.com/42",
        "https://example.com/42",                                      // no key
        "https://0123456789abcdef@example.com/42",                     // short key
        "https://0123456789abcdef0123456789abcdeg@example.com/42",     // not hexadecimal
        "https://KEY:0123456789abcdef0123456789abcdef@example.com/42", // a secret key
        "https://KEY@/42",
        "https://KEY@example.com",
        "https://KEY@example.com/",
        "https://KEY@example.com/42/",
        "https://KEY@example.com/project",
        "https://KEY@example.com/-42",
        "https://KEY@example.com/42?x=1",
        "https://KEY@example.com/42#frag",
        "https://KEY@example.com/../42",
        "https://KEY@example.com/a%2Fb/42",
        "https://KEY@example.com/1234567890123456789012", // not a project number
    };
    for (const char *raw : cases) {
        const QString text = dsnWith(QString::fromUtf8(raw));
        SCOPED_TRACE(raw);
        const crash::DsnParse parsed = crash::parseDsn(text);
        EXPECT_FALSE(parsed.dsn);
        EXPECT_FALSE(parsed.error.isEmpty());
        EXPECT_FALSE(parsed.error.contains(QLatin1String(kDsnKey)));
    }
}
