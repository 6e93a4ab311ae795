#pragma once

// Over-the-air code patches: a patch service client checks a release track
// for a newer patch of the application code and downloads it; the patch takes
// effect at the next start. This build has no patch service, so the client is
// absent and everything here stays quiet; the controller is written against
// the client so that a real one needs no change.

#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace async {
class TimerHandle;
}

namespace vo {

enum class PatchCheckResult { upToDate, outdated, restartRequired, unavailable, failed };

class PatchUpdaterClient {
public:
    virtual ~PatchUpdaterClient() = default;
    virtual bool isAvailable() const = 0;
    // The running patch, none when no patch is installed.
    virtual QCoro::Task<std::optional<int>> currentPatchNumber() = 0;
    virtual QCoro::Task<PatchCheckResult> checkForUpdate(QString track) = 0;
    virtual QCoro::Task<> update(QString track) = 0;
};

// None on this build.
extern const reactive::Provider<std::shared_ptr<PatchUpdaterClient>> patchUpdaterProvider;

struct PatchStatus {
    bool available = false;
    std::optional<int> patch;
    bool operator==(const PatchStatus &) const = default;
};

extern const reactive::FutureProvider<PatchStatus> patchStatusProvider;

// True once a downloaded patch waits for a restart. Checks 10 s after it is
// built and then every 1800 s, only while a client reports the service available.
class UpdateController final : public reactive::Notifier<bool> {
public:
    bool build() override;
    // Checks the "stable" track, downloads an outdated patch and checks again.
    // Failures are swallowed and leave the state as it was.
    QCoro::Task<> check();

private:
    std::shared_ptr<PatchUpdaterClient> m_client;
    std::shared_ptr<async::TimerHandle> m_first;
    std::shared_ptr<async::TimerHandle> m_periodic;
};

extern const reactive::NotifierProvider<UpdateController> updateReadyProvider;

} // namespace vo
