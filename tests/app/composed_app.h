#pragma once

// The overrides that start the whole client against a stand-in at `base`, as
// start-up composes them: configuration, preferences, the cache directory (and
// the field-report outbox beside it), a dark appearance without motion (unless
// `reduceMotion` is false), the session over `keychain`, and the features'
// bindings.

#include "app/core/platform/secure_storage.h"
#include "app/core/config/preferences.h"
#include "app/data/grafana/dashboard_providers.h"
#include "lib/reactive/reactive.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace vo::test {

std::vector<reactive::Override> composedAppOverrides(const QUrl &base, std::shared_ptr<Preferences> prefs,
                                                     const QString &cacheDir,
                                                     std::shared_ptr<SecureStorage> keychain,
                                                     bool reduceMotion = true);

// Adds the sources start-up binds beside the features: the sites' health
// from the backend and the alerts of each site's alert manager and GoAlert.
void addStartupSources(std::vector<reactive::Override> &overrides);

// Lets the stored session settle, then signs the stand-in's demo operator in
// unless a session was resumed.
void signInDemoOperator(reactive::Container &container);

// Waits until the local cache holds a copy of the dashboard (it is written
// after the live answer); false when none comes within the wait.
bool waitUntilCached(reactive::Container &container, const DashboardKey &key);

// Lets the work the client started wind down while its container still
// exists, then ends the client.
void endClient(std::unique_ptr<reactive::Container> &container);

} // namespace vo::test
