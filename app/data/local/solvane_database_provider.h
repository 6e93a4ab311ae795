#pragma once

#include "app/data/local/solvane_database.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

namespace vo {

// Where the per-user cache folders live; tests point it at a temporary folder.
extern const reactive::Provider<QString> solvaneDatabaseDirectoryProvider;

// The signed-in user whose cache is open; none while nobody is signed in.
extern const reactive::Provider<std::optional<QString>> cacheOwnerProvider;

// The signed-in user's cache database, open while someone watches it and closed
// when the last watcher goes. Fails while nobody is signed in.
extern const reactive::Provider<std::shared_ptr<SolvaneDatabase>> solvaneDatabaseProvider;

} // namespace vo
