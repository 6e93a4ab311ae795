#include "app/data/local/solvane_database_provider.h"

#include "app/features/auth/auth_notifier.h"

#include <stdexcept>

namespace vo {

const reactive::Provider<std::optional<QString>> cacheOwnerProvider(
    QStringLiteral("cacheOwnerProvider"), [](reactive::Ref &ref) -> std::optional<QString> {
        const AuthState *state = ref.watch(authProvider).valueOrNull();
        const auto *session = state ? std::get_if<Authenticated>(state) : nullptr;
        if (!session || session->subject.isEmpty())
            return std::nullopt;
        return session->subject;
    });

const reactive::Provider<std::shared_ptr<SolvaneDatabase>> solvaneDatabaseProvider(
    QStringLiteral("solvaneDatabaseProvider"), [](reactive::Ref &ref) {
        const std::optional<QString> owner = ref.watch(cacheOwnerProvider);
        if (!owner)
            throw std::logic_error("the local cache is read only while a user is signed in");
        auto db = std::make_shared<SolvaneDatabase>(ref.watch(solvaneDatabaseDirectoryProvider), *owner);
        ref.onDispose([db] { db->close(); });
        return db;
    });

} // namespace vo
