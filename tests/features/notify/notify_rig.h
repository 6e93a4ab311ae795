#pragma once

// What the routing screens' tests share: the stand-in with its fault delays
// on a fake clock, the backend client signed in as one demo user, and a
// container that binds them (sites, push, device count) over a themed window.

#include "app/core/config/preferences.h"
#include "app/core/sites/site.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/reactive/reactive.h"
#include "tests/sim/sim_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_push_service.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vo::test {

inline constexpr const char *kManager = "manager@demo.vorantis.test";
inline constexpr const char *kOperator = "operator@demo.vorantis.test";
inline constexpr const char *kAdmin = "admin@demo.vorantis.test";
inline constexpr const char *kDemo = "demo@vorantis.test";

inline const Site kNorthWorks{QStringLiteral("North Works Water Treatment"), QStringLiteral("north-works")};
inline const Site kRiverPlant{QStringLiteral("River Plant Boiler House"), QStringLiteral("river-plant")};
inline const Site kHarbour{QStringLiteral("Harbour Fuel Depot"), QStringLiteral("harbour-depot")};
inline const Site kDemoPlant{QStringLiteral("Demo Plant"), QStringLiteral("demo")};

struct NotifyUi {
    ScopedUiContext ui;
    NotifyUi();
};

struct NotifyRig {
    NotifyUi theme;
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)};
    SimHarness sim{7, &clock};
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    std::unique_ptr<reactive::Container> container;
    QStringList requests; // "PUT /me/notify/north-works/methods/<id>/rules 200"
    QWidget window;
    QByteArray idToken;

    NotifyRig();
    ~NotifyRig();
    // Signs `email` in to the stand-in and builds the container with these
    // alerting sites and active site; `more` adds or replaces overrides.
    void start(const char *email, SiteList alerting, std::optional<Site> active,
               std::vector<reactive::Override> more = {});
    void fault(const char *rule);
    int sent(const QString &prefix) const;
    // Puts the widget into the window and lets it settle.
    void show(QWidget *widget, int width = 720);

    QWidget *part(const QString &key);
    QString text(const QString &key); // a label's or a row's text, empty when there is none
    // Clicks the part and lets what it started settle; false when it is not there.
    bool tap(const QString &key);
    bool enabled(const QString &key);
    // Types into the line edit keyed so, replacing what it held.
    bool type(const QString &key, const QString &text);
    // Lets replies come back and fake time pass, a quarter second at a time, until pred holds.
    bool runUntil(const std::function<bool()> &pred, int steps = 80);
    void settle();
    QString snackText();
    // The last code the stand-in "sent" to the destination (an address or a +… number).
    QString mailedCode(const QString &to);
};

} // namespace vo::test
