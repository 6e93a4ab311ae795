/*
 * Polls a patch updater and exposes whether it asks for a restart. When a client is available, the
 * controller's build starts an early one-shot timer and a repeating one; each firing spawns a
 * check, which may update and then sets the state. The status provider reads the patch number
 * separately, through the same client provider.
 */
#include "app/core/update/patch_updates.h"

#include "app/core/config/config_providers.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QPointer>

namespace vo {

namespace {
const QString kTrack = QStringLiteral("stable");
constexpr std::chrono::seconds kFirstCheck(10);
constexpr std::chrono::seconds kCheckEvery(1800);
} // namespace

const reactive::Provider<std::shared_ptr<PatchUpdaterClient>> patchUpdaterProvider =
    reactive::Provider<std::shared_ptr<PatchUpdaterClient>>(
        QStringLiteral("patchUpdaterProvider"),
        [](reactive::Ref &) { return std::shared_ptr<PatchUpdaterClient>(); });

const reactive::FutureProvider<PatchStatus> patchStatusProvider = reactive::FutureProvider<PatchStatus>(
    QStringLiteral("patchStatusProvider"), [](reactive::Ref &ref) -> QCoro::Task<PatchStatus> {
        std::shared_ptr<PatchUpdaterClient> client = ref.watch(patchUpdaterProvider);
        if (!client || !client->isAvailable())
            co_return PatchStatus{};
        try {
            co_return PatchStatus{true, co_await client->currentPatchNumber()};
        } catch (...) {
            // A failed read costs only the patch number: the first field stays true.
            co_return PatchStatus{true, std::nullopt};
        }
    });

bool UpdateController::build()
{
    m_client = ref().watch(patchUpdaterProvider);
    // Captures the members' addresses, not their values: the timers are assigned further down,
    // after this callback is registered.
    ref().onDispose([first = &m_first, periodic = &m_periodic] {
        if (*first)
            (*first)->cancel();
        if (*periodic)
            (*periodic)->cancel();
    });
    if (m_client && m_client->isAvailable()) {
        async::TimerSource *timers = ref().watch(appTimersProvider);
        // Weak, so that the pending timers don't keep the controller alive; a firing after it is
        // gone does nothing.
        std::weak_ptr<void> weak = hold();
        auto run = [this, weak] {
            if (auto alive = weak.lock(); alive && mounted())
                async::spawn(check(), QStringLiteral("patch-check"));
        };
        m_first = timers->singleShot(kFirstCheck, run);
        m_periodic = timers->periodic(kCheckEvery, run);
    }
    return false;
}

QCoro::Task<> UpdateController::check()
{
    auto hold = this->hold();
    // A local copy keeps the client alive across the waits, even if a rebuild replaces the member.
    std::shared_ptr<PatchUpdaterClient> client = m_client;
    if (!client || !client->isAvailable())
        co_return;
    try {
        PatchCheckResult result = co_await client->checkForUpdate(kTrack);
        if (result == PatchCheckResult::outdated) {
            co_await client->update(kTrack);
            // Asked again because the state follows the result after the update: still outdated
            // gives false, and a later firing retries.
            result = co_await client->checkForUpdate(kTrack);
        }
        if (mounted())
            setState(result == PatchCheckResult::restartRequired);
    } catch (...) {
        // A failed check changes nothing; the next one tries again.
    }
}

const reactive::NotifierProvider<UpdateController> updateReadyProvider =
    reactive::NotifierProvider<UpdateController>(QStringLiteral("updateReadyProvider")).keepAlive();

} // namespace vo
