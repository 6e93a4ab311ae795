#pragma once

// The whole client against the in-process stand-in, both on one fake clock,
// as the features' end-to-end tests drive it: the theme and fonts of the
// client, its own preferences and cache, the session kept listened to, every
// answer of the stand-in noted as "METHOD path status", and the window of
// 1280 × 800 once a user signs in. A test fixture derives from it and from
// ::testing::Test.

#include "app/design_system/theme/ui_context.h"
#include "lib/reactive/reactive.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vo {
class SolvaneApp;
}

namespace vo::test {

struct ComposedClientUi {
    ScopedUiContext ui;
    ComposedClientUi();
};

class ComposedClient {
public:
    // `extra` overrides go after the composed ones and the fake clock's. By
    // default the fake clock starts at the time the test runs; a test whose
    // demo data depend on the time of day (who is on shift) starts it at a
    // fixed instant, and the client then reads that clock too.
    explicit ComposedClient(std::vector<reactive::Override> extra = {},
                            std::optional<QDateTime> start = std::nullopt);
    ~ComposedClient();
    ComposedClient(const ComposedClient &) = delete;
    ComposedClient &operator=(const ComposedClient &) = delete;

    // Signs in with a password, then opens the window; false when it does not reach "/".
    bool openSignedIn(const char *email, const char *password);

    ComposedClientUi ui;
    // Lasting: a request still in flight when the client ends may start its
    // retry wait in the next test.
    FakeClock &clock;
    // Seeded at the clock's start: the demo's "tomorrow" is the test's.
    SimHarness sim;
    QTemporaryDir dir;
    std::unique_ptr<reactive::Container> container;
    reactive::Subscription session;
    std::unique_ptr<SolvaneApp> app;
    QStringList requests; // "POST /me/reports 201"
};

} // namespace vo::test
