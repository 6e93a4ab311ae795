/*
 * Ties the cache database to the session: the signed-in subject picks the user's file, and
 * disposing of the database provider closes it.
 */
#include "app/data/local/solvane_database_provider.h"

#include "app/core/session/session_providers.h"

#include <stdexcept>

namespace vo {

const reactive::Provider<std::optional<QString>>
    cacheOwnerProvider(QStringLiteral("cacheOwnerProvider"),
                       [](reactive::Ref &ref) -> std::optional<QString> {
                           const Authenticated *session = signedInSessionOf(ref.watch(sessionStateProvider));
                           // An empty subject counts as no owner; otherwise all such sessions
                           // would hash to one shared folder.
                           if (!session || session->subject.isEmpty())
                               return std::nullopt;
                           return session->subject;
                       });

const reactive::Provider<std::shared_ptr<SolvaneDatabase>>
    solvaneDatabaseProvider(QStringLiteral("solvaneDatabaseProvider"), [](reactive::Ref &ref) {
        const std::optional<QString> owner = ref.watch(cacheOwnerProvider);
        if (!owner)
            throw std::logic_error("the local cache is read only while a user is signed in");
        auto db = std::make_shared<SolvaneDatabase>(ref.watch(solvaneDatabaseDirectoryProvider), *owner);
        // The callback's copy keeps db alive until it is closed. Whoever still holds the pointer
        // afterwards gets SqliteClosedError from its statements.
        ref.onDispose([db] { db->close(); });
        return db;
    });

// Defined below the provider that watches it; that lambda reads it when run, not when defined.
const reactive::Provider<QString> solvaneDatabaseDirectoryProvider =
    reactive::Provider<QString>(QStringLiteral("solvaneDatabaseDirectoryProvider"),
                                [](reactive::Ref &) { return SolvaneDatabase::defaultDirectory(); });

} // namespace vo
