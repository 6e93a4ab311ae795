/*
 * Checks how DashboardListReads turns a failed read into a retry delay, or into none where asking
 * again would not help. It keeps one run of failures for the site being read: failed() moves along
 * the back-off, succeeded() clears it, and begin() clears it only when the site changes.
 */
#include "app/data/grafana/dashboard_providers.h"
#include "lib/http/transport_error.h"

#include <gtest/gtest.h>

namespace vo {
namespace {

using namespace std::chrono_literals;

// Builds the error as the HTTP layer would deliver it. Without a status the response stays empty,
// as when no answer arrived.
std::exception_ptr listReadError(http::TransportError::Kind kind, std::optional<int> status = std::nullopt,
                                 bool notJson = false)
{
    http::TransportError e(kind, http::Request::get(QUrl(QStringLiteral("dashboards/north-works"))));
    if (status) {
        e.response.emplace();
        e.response->status = *status;
    }
    if (notJson)
        e.inner = std::make_exception_ptr(http::FormatError("not JSON"));
    return std::make_exception_ptr(e);
}

TEST(DashboardListReads, WhatFailedDecidesWhetherTheListIsReadAgain)
{
    using Kind = http::TransportError::Kind;
    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<std::chrono::milliseconds> delay;
        bool failing;
    };
    // Statuses 408 and 429 are retried although they are 4xx, unlike 403 and 404. A cancelled read
    // gives no delay and does not count as a failure either.
    const Case cases[] = {
        {"server error", listReadError(Kind::BadResponse, 503), 1s, true},
        {"no answer", listReadError(Kind::Connection), 1s, true},
        {"time-out", listReadError(Kind::ReceiveTimeout), 1s, true},
        {"answer not JSON", listReadError(Kind::Unknown, 200, true), 1s, true},
        {"too many requests", listReadError(Kind::BadResponse, 429), 1s, true},
        {"request time-out", listReadError(Kind::BadResponse, 408), 1s, true},
        {"unknown site", listReadError(Kind::BadResponse, 404), std::nullopt, true},
        {"forbidden", listReadError(Kind::BadResponse, 403), std::nullopt, true},
        {"a list that cannot be read", std::make_exception_ptr(std::runtime_error("dashboards: expected an array")),
         1s, true},
        {"stopped by the session", listReadError(Kind::Cancelled), std::nullopt, false},
    };
    for (const Case &c : cases) {
        // A new object for each case, so every delay is the first step of the back-off.
        DashboardListReads reads;
        EXPECT_EQ(reads.failed(QStringLiteral("north-works"), c.error), c.delay) << c.name;
        EXPECT_EQ(reads.failingFor(QStringLiteral("north-works")), c.failing) << c.name;
    }
}

TEST(DashboardListReads, FailuresInARowWaitLongerUntilAReadSucceeds)
{
    const QString north = QStringLiteral("north-works");
    const auto down = listReadError(http::TransportError::Kind::BadResponse, 503);
    DashboardListReads reads;
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 7; ++i)
        waits.push_back(*reads.failed(north, down));
    // Five steps, after which the last one repeats: the sixth and seventh failures still wait 30
    // s.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 5s, 15s, 30s, 30s, 30s}));

    // The same site read again keeps its failure and its place in the back-off.
    reads.begin(north);
    EXPECT_TRUE(reads.failingFor(north));
    EXPECT_EQ(reads.failed(north, down), 30s);

    reads.succeeded();
    EXPECT_FALSE(reads.failingFor(north));
    EXPECT_EQ(reads.failed(north, down), 1s);

    // Another site starts afresh: the failure was the other site's.
    reads.failed(north, down);
    // Two failures stand against the first site here, so a back-off carried over would give 5 s
    // instead of 1 s.
    reads.begin(QStringLiteral("river-plant"));
    EXPECT_FALSE(reads.failingFor(north));
    EXPECT_EQ(reads.failed(QStringLiteral("river-plant"), down), 1s);
}

} // namespace
} // namespace vo
