/*
 * Turns the end of a request into a verdict on the backend, and a run of verdicts into a count of
 * recoveries. The first test hands ready-made exceptions to the classification on its own. The
 * second plays strings of outcomes into the notifier behind a provider and compares the published
 * count, the failing flag and what a listener heard. The outcome enum is all that joins the two
 * halves.
 */
#include "app/core/network/backend_recovery.h"

#include "lib/http/transport_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vo {
namespace {

using Kind = http::TransportError::Kind;

// Each call uses the same request, so only the kind, the status and the settled flag can sway the
// verdict. A response is attached only when a status is given, which keeps the rows for refused
// and timed-out requests free of one.
std::exception_ptr ended(Kind kind, std::optional<int> status = std::nullopt, bool settled = false)
{
    http::TransportError e(kind, http::Request::get(QUrl(QStringLiteral("/dashboards/north-works"))));
    if (status) {
        http::Response r;
        r.status = *status;
        e.response = r;
    }
    e.settled = settled;
    return std::make_exception_ptr(e);
}

TEST(BackendRecovery, WhatTheEndOfARequestSaysAboutTheBackend)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        BackendOutcome outcome;
    };
    using O = BackendOutcome;
    // A 404 or 409 shows a server that is up, while 500 and 503 count against it. The 401 row is a
    // client error too, but its settled flag turns the verdict from answered to unknown.
    const Case cases[] = {
        {"a success", nullptr, O::answered},
        {"a client error is an answer", ended(Kind::BadResponse, 404), O::answered},
        {"a conflict is an answer", ended(Kind::BadResponse, 409), O::answered},
        {"a server error", ended(Kind::BadResponse, 503), O::failed},
        {"a 500", ended(Kind::BadResponse, 500), O::failed},
        {"refused or dropped", ended(Kind::Connection), O::failed},
        {"no answer in time", ended(Kind::ReceiveTimeout), O::failed},
        {"no connection in time", ended(Kind::ConnectTimeout), O::failed},
        {"a time-out with a status", ended(Kind::ReceiveTimeout, 504), O::failed},
        {"cancelled", ended(Kind::Cancelled), O::unknown},
        {"stopped by the session", ended(Kind::Cancelled, std::nullopt, true), O::unknown},
        {"the 401 a forced sign-out settled", ended(Kind::BadResponse, 401, true), O::unknown},
        {"not a transport failure", std::make_exception_ptr(std::runtime_error("parse")), O::unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backendOutcomeOf(c.error), c.outcome) << c.name;
}

// Only an answer after a failure is a recovery, once per failing spell.
TEST(BackendRecovery, AnAnswerAfterAFailureIsOneRecovery)
{
    struct Case {
        const char *outcomes; // a answered, f failed, u unknown
        int recoveries;
        bool failingAfter;
    };
    // In "afaf" the first answer has no failure before it and counts nothing, the next one closes
    // a spell for one recovery, and the last failure leaves the flag set. In "fua" the unknown
    // outcome does not end the spell, so the answer after it still counts.
    const Case cases[] = {
        {"aaa", 0, false},  {"f", 0, true},    {"fa", 1, false},  {"ffaa", 1, false},
        {"fafa", 2, false}, {"fuuf", 0, true}, {"fua", 1, false}, {"afaf", 1, true},
    };
    for (const Case &c : cases) {
        reactive::Container container;
        int heard = 0;
        auto sub = container.listen(backendRecoveryProvider, [&](int) { ++heard; });
        BackendRecovery &recovery = container.notifier(backendRecoveryProvider);
        for (const char *o = c.outcomes; *o; ++o)
            recovery.note(*o == 'a'   ? BackendOutcome::answered
                          : *o == 'f' ? BackendOutcome::failed
                                      : BackendOutcome::unknown);
        container.flush();
        EXPECT_EQ(container.read(backendRecoveryProvider), c.recoveries) << c.outcomes;
        EXPECT_EQ(recovery.failing(), c.failingAfter) << c.outcomes;
        // Only whether the listener was called is compared, not how often, so the test does not
        // depend on how many changes one flush folds together.
        EXPECT_EQ(heard > 0, c.recoveries > 0) << c.outcomes;
    }
}

} // namespace
} // namespace vo
