#pragma once

// The desktop update prompt's state: checks the feed 10 s after start and then
// every 120 s (besides the updater's own schedule), and follows the updater's
// answers. "Dismiss" puts the prompt off for 15 minutes.

#include "app/features/update/desktop_updater.h"
#include "lib/reactive/providers.h"

#include <chrono>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
}

namespace vo {

// idle: nothing offered; ready: a newer version is offered for installing.
enum class DesktopUpdatePhase { idle, ready };

struct DesktopUpdateState {
    DesktopUpdatePhase phase = DesktopUpdatePhase::idle;
    bool snoozed = false;
    std::optional<DesktopUpdateOffer> offer; // set while ready
    bool operator==(const DesktopUpdateState &) const = default;
};

class DesktopUpdateController final : public reactive::Notifier<DesktopUpdateState> {
public:
    static constexpr std::chrono::seconds kFirstCheck{10};
    static constexpr std::chrono::seconds kCheckEvery{120};
    static constexpr std::chrono::seconds kSnooze{900};

    DesktopUpdateState build() override;
    // Hides the prompt for `duration`; it comes back then if the update is
    // still offered. A second snooze starts the time again.
    void snooze(std::chrono::seconds duration = kSnooze);

private:
    void onAvailable(const DesktopUpdateOffer &offer);
    void onNoUpdate();
    void check();

    const platform::ChannelRegistry *m_registry = nullptr;
    std::shared_ptr<async::TimerHandle> m_first;
    std::shared_ptr<async::TimerHandle> m_periodic;
    std::shared_ptr<async::TimerHandle> m_snooze;
};

extern const reactive::NotifierProvider<DesktopUpdateController> desktopUpdateProvider;

} // namespace vo
