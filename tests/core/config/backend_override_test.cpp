/*
 * Tests reading the backend address from the command line. The parser returns either a URL or an
 * error text, and neither when the argument is absent. One table runs addresses through the
 * two-argument form, and the second test covers the equals form, repeats and a missing value.
 */
#include "app/core/config/backend_override.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *arg;
    const char *expected; // accepted URL, or nullptr when refused
};

TEST(BackendOverride, AcceptsHttpsAndLoopbackHttpOnly)
{
    // Plain http is accepted only for loopback: localhost, ::1 and all of 127.x.x.x, but not a DNS
    // name that merely starts with 127.0.0.1. A trailing slash is dropped. Dot segments are
    // refused even when percent-encoded, while "v1..2" passes because the dots are only part of a
    // name.
    const Case cases[] = {
        {"https://api.example.com", "https://api.example.com"},
        {"https://api.example.com/", "https://api.example.com"},
        {"https://api.example.com:8443/v1/", "https://api.example.com:8443/v1"},
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000"},
        {"http://127.8.9.10:4000", "http://127.8.9.10:4000"},
        {"http://localhost:4000", "http://localhost:4000"},
        {"http://[::1]:4000", "http://[::1]:4000"},
        {"http://api.example.com", nullptr},
        {"http://192.168.1.4:4000", nullptr},
        {"http://127.0.0.1.example.com", nullptr},
        {"ftp://api.example.com", nullptr},
        {"https://user:pw@api.example.com", nullptr},
        {"https://api.example.com/?x=1", nullptr},
        {"https://api.example.com/v1/../admin", nullptr},
        {"https://api.example.com/..", nullptr},
        {"https://api.example.com/v1/%2E%2E/admin", nullptr},
        {"http://127.0.0.1:4000/./v1", nullptr},
        {"https://api.example.com/v1..2/", "https://api.example.com/v1..2"},
        {"api.example.com", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const auto r = vo::parseBackendOverride({QStringLiteral("vorantis"), QStringLiteral("--backend"),
                                                 QString::fromUtf8(c.arg)});
        if (c.expected) {
            // Stops the test here on failure, since the next check dereferences the URL.
            ASSERT_TRUE(r.url.has_value()) << c.arg << ": " << r.error.toStdString();
            EXPECT_EQ(r.url->toString().toStdString(), c.expected) << c.arg;
            EXPECT_TRUE(r.error.isEmpty());
        } else {
            EXPECT_FALSE(r.url.has_value()) << c.arg;
            // A refusal must carry a reason, so it can be told apart from an absent argument,
            // which leaves both fields empty.
            EXPECT_FALSE(r.error.isEmpty()) << c.arg;
        }
    }
}

TEST(BackendOverride, AbsentArgumentIsNoOverrideAndEqualsFormWorks)
{
    EXPECT_FALSE(vo::parseBackendOverride({QStringLiteral("vorantis")}).url.has_value());
    // No argument is the normal start and must not be reported as an error.
    EXPECT_TRUE(vo::parseBackendOverride({QStringLiteral("vorantis")}).error.isEmpty());
    const auto r = vo::parseBackendOverride(
        {QStringLiteral("vorantis"), QStringLiteral("--backend=http://127.0.0.1:9")});
    ASSERT_TRUE(r.url.has_value());
    EXPECT_EQ(r.url->port(), 9);
    // Given twice, in either form, it is refused rather than the last one winning.
    const QStringList twice[] = {
        {QStringLiteral("--backend"), QStringLiteral("https://a.example.com"), QStringLiteral("--backend"),
         QStringLiteral("https://b.example.com")},
        {QStringLiteral("--backend=https://a.example.com"), QStringLiteral("--backend"),
         QStringLiteral("https://a.example.com")},
    };
    for (const QStringList &arguments : twice) {
        // The program name goes first, as in a real argument list.
        const auto r = vo::parseBackendOverride(QStringList{QStringLiteral("vorantis")} + arguments);
        EXPECT_FALSE(r.url.has_value()) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("given 2 times"))) << r.error.toStdString();
    }
    // A trailing --backend without a value is refused, not ignored.
    EXPECT_FALSE(vo::parseBackendOverride({QStringLiteral("vorantis"), QStringLiteral("--backend")})
                     .error.isEmpty());
}

} // namespace
