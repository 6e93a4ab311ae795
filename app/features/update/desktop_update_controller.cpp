/*
 * Turns timed checks and the updater's events into the state behind the update prompt. build binds
 * the callbacks and starts a first and a repeating timer; check only asks, and the answer arrives
 * later through onAvailable or onNoUpdate. Snoozing keeps the offer and sets a flag that a third
 * timer clears. Disposal undoes the binding and all three timers.
 */
#include "app/features/update/desktop_update_controller.h"

#include "app/core/config/config_providers.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

// Leaves the handle null, so cancelling twice or before any timer was started does nothing.
void cancel(std::shared_ptr<async::TimerHandle> &timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

} // namespace

DesktopUpdateState DesktopUpdateController::build()
{
    m_registry = ref().watch(desktopUpdaterChannelsProvider);
    async::TimerSource *timers = ref().watch(appTimersProvider);
    // Held weakly, so the callbacks can notice that the controller has gone without keeping it
    // alive themselves.
    std::weak_ptr<void> weak = hold();
    // Every callback checks that this controller is still there.
    auto alive = [this, weak] { return !weak.expired() && mounted(); };

    bindDesktopUpdate(m_registry, {
                                      [this, alive](const DesktopUpdateOffer &offer) {
                                          if (alive())
                                              onAvailable(offer);
                                      },
                                      [this, alive] {
                                          if (alive())
                                              onNoUpdate();
                                      },
                                      [] {
                                          // A failed check changes nothing: an offer stays offered.
                                      },
                                  });
    auto run = [this, alive] {
        if (alive())
            check();
    };
    m_first = timers->singleShot(kFirstCheck, run);
    m_periodic = timers->periodic(kCheckEvery, run);
    // Keeps its own copy of the registry pointer, so it unbinds exactly the one bound above.
    ref().onDispose([this, registry = m_registry] {
        unbindDesktopUpdate(registry);
        cancel(m_snooze);
        cancel(m_periodic);
        cancel(m_first);
    });
    return DesktopUpdateState{};
}

void DesktopUpdateController::check()
{
    async::spawn(desktopCheckForUpdates(m_registry), QStringLiteral("desktop-update-check"));
}

void DesktopUpdateController::onAvailable(const DesktopUpdateOffer &offer)
{
    // With the default times, checks at 120 s intervals fall about seven times within a 900 s
    // snooze, so repeated offers are the normal case here.
    const DesktopUpdateState &current = state();
    // The same offer, seen again by a later check, leaves a snooze alone; a
    // newer one ends it.
    if (current.phase == DesktopUpdatePhase::ready && current.offer == offer)
        return;
    cancel(m_snooze);
    setState({DesktopUpdatePhase::ready, false, offer});
}

void DesktopUpdateController::onNoUpdate()
{
    // The feed no longer offers anything newer: the prompt goes.
    cancel(m_snooze);
    // Resets phase, flag and offer together, so no offer is left behind in the idle phase.
    setState(DesktopUpdateState{});
}

void DesktopUpdateController::snooze(std::chrono::seconds duration)
{
    if (state().phase != DesktopUpdatePhase::ready)
        return;
    // Snoozing at 0 s and again at 600 s for 900 s ends at 1500 s; the first timer, if left
    // running, would bring the prompt back at 900 s.
    cancel(m_snooze);
    DesktopUpdateState next = state();
    next.snoozed = true;
    setState(next);
    std::weak_ptr<void> weak = hold();
    m_snooze = ref().read(appTimersProvider)->singleShot(duration, [this, weak] {
        // The offer may have been withdrawn since the timer was set, so the phase is tested again
        // before the flag is cleared.
        if (weak.expired() || !mounted() || state().phase != DesktopUpdatePhase::ready)
            return;
        DesktopUpdateState back = state();
        back.snoozed = false;
        setState(back);
    });
}

const reactive::NotifierProvider<DesktopUpdateController> desktopUpdateProvider =
    reactive::NotifierProvider<DesktopUpdateController>(QStringLiteral("desktopUpdateProvider")).keepAlive();

} // namespace vo
