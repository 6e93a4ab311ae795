#pragma once

// The whole client against the stand-in, for the overview's tests: the
// stand-in on a loopback port with its own clock and fault timers, and the
// client, signed in as the demo operator, watching the overview.

#include "app/core/config/preferences.h"
#include "app/core/platform/secure_storage.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/reactive/reactive.h"
#include "sim/server/http_server.h"
#include "tests/support/fake_clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace sim {
class Backend;
}

namespace vo::overview {

struct AlarmBandBody;

inline const QString kStandInSite = QStringLiteral("north-works");
inline const QString kStandInOverview = QStringLiteral("north-works-overview");

class OverviewAgainstTheStandIn : public ::testing::Test {
protected:
    OverviewAgainstTheStandIn();
    ~OverviewAgainstTheStandIn() override;

    // Moves the stand-in's clock to the first moment of the next day at which
    // tank 2 of north-works has stood at 91 % or more for two minutes either
    // side: its reading is in alarm. Not every hour has such a moment; when it
    // lies past the session's hour, the stand-in refuses the tokens and the
    // client refreshes them, as it would after a long sleep.
    void tankTwoBreaching();
    // Signs in (or resumes the session), runs `signedIn`, then watches the overview.
    void startClient(const std::function<void()> &signedIn = {});
    // Lets the work the overview started wind down while its container still
    // exists, then ends the client.
    void stopClient();
    OverviewSnapshotPtr snapshot();
    bool liveAndSettled();
    // What the overview's alarm band (ledger, panel drills on) shows of the alerts and readings now.
    AlarmBandBody ledgerBand();
    // Adds a fault rule to the stand-in ("GET /path delay_ms=…").
    void fault(const char *text);

    vo::test::FakeClock faultTimers;
    QDateTime simNow;
    sim::HttpServer server;
    std::unique_ptr<sim::Backend> backend;
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(dir.filePath("prefs.ini"));
    std::shared_ptr<InMemorySecureStorage> keychain = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<reactive::Container> container;
    std::vector<reactive::Subscription> subs;
    QStringList requests;
};

} // namespace vo::overview
