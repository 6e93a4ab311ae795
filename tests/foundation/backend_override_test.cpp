/*
 * Checks how the --backend argument is read from the command line: which addresses are accepted,
 * in what form they come back, and how a refusal differs from no argument at all. A result carries
 * either a URL or an error text, or neither when the argument is absent.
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
        {"api.example.com", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        // The program's name comes first, as in a real argument list.
        const auto r = vo::parseBackendOverride({QStringLiteral("vorantis"), QStringLiteral("--backend"),
                                                 QString::fromUtf8(c.arg)});
        if (c.expected) {
            ASSERT_TRUE(r.url.has_value()) << c.arg << ": " << r.error.toStdString();
            EXPECT_EQ(r.url->toString().toStdString(), c.expected) << c.arg;
            EXPECT_TRUE(r.error.isEmpty());
        } else {
            EXPECT_FALSE(r.url.has_value()) << c.arg;
            EXPECT_FALSE(r.error.isEmpty()) << c.arg;
        }
    }
}

TEST(BackendOverride, AbsentArgumentIsNoOverrideAndEqualsFormWorks)
{
    // No URL and no error together mean that nothing was asked for, so a caller must look at both.
    EXPECT_FALSE(vo::parseBackendOverride({QStringLiteral("vorantis")}).url.has_value());
    EXPECT_TRUE(vo::parseBackendOverride({QStringLiteral("vorantis")}).error.isEmpty());
    const auto r = vo::parseBackendOverride(
        {QStringLiteral("vorantis"), QStringLiteral("--backend=http://127.0.0.1:9")});
    ASSERT_TRUE(r.url.has_value());
    EXPECT_EQ(r.url->port(), 9);
    // A trailing --backend without a value is refused, not ignored.
    EXPECT_FALSE(vo::parseBackendOverride({QStringLiteral("vorantis"), QStringLiteral("--backend")})
                     .error.isEmpty());
}

} // namespace
