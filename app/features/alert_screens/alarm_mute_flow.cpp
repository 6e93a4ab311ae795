/*
 * Sends an alarm mute or un-mute and words a failure. Both entry points fix the site, wrap their
 * write in an action and list the affected keys in a MuteCheck, then hand both to applyMute, which
 * runs the gate, the write and, if the outcome is unknown, the read-back. The container is held by
 * reference across the awaits, so it must outlive the task.
 */
#include "app/features/alert_screens/alarm_mute_flow.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alerts/alert_mute_source.h"
#include "lib/reactive/reactive.h"

#include <functional>
#include <memory>

namespace vo::alert_screens {

using alerts::Alert;

namespace {

// What a mute or un-mute whose answer was lost is checked against: the keys it
// set (mute) or lifted (un-mute).
struct MuteCheck {
    QStringList keys;
    bool muting = true;
    QString site;
};

// The user's mutes at the site read back after an answer was lost: none when they cannot be read.
QCoro::Task<std::optional<QSet<QString>>> readMutesBack(std::shared_ptr<alerts::AlertMuteSource> source,
                                                        QString site)
{
    try {
        auto reading = source->activeMutes();
        co_return alerts::muteKeysAt(co_await std::move(reading), site);
    } catch (...) {
        co_return std::nullopt;
    }
}

// The site whose alarms the screens show: a mute holds there alone.
QString alarmSite(reactive::Container &container)
{
    try {
        const std::optional<Site> site = container.read(activeSiteProvider);
        return site ? site->slug : QString();
    } catch (...) {
        return {};
    }
}

// A 502 or 504 came, rather than no answer at all.
bool answeredByServerError(const std::exception_ptr &failure)
{
    // A failure that is no app exception counts as no answer, as does a NetworkException.
    const AppExceptionPtr app = appExceptionOf(failure);
    return app && !dynamic_cast<const NetworkException *>(app.get());
}

// The gate, the action, then the user's mutes read again whatever came of it.
QCoro::Task<std::optional<QString>> applyMute(reactive::Container &container,
                                              std::function<QCoro::Task<>()> action, MuteCheck check)
{
    // Kept past the handler because co_await is not allowed inside a catch block, and the
    // read-back has to await.
    std::exception_ptr failure;
    // Tells a gate refusal from a failed write: after a refusal nothing went out, so there is
    // nothing to read back or refresh.
    bool sent = false;
    try {
        requireActionsAllowed(container.read(actingAsProvider));
        sent = true;
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<QString> readBack;
    if (failure && sent && writeOutcomeUnknown(failure)) {
        auto reading = readMutesBack(container.read(alerts::alertMuteSourceProvider), check.site);
        const std::optional<QSet<QString>> mutes = co_await std::move(reading);
        readBack = alertWriteWordsFor(muteReadBackWords(mutes, check.keys, check.muting),
                                      answeredByServerError(failure));
    }
    if (sent)
        container.invalidate(alerts::myAlertMutesProvider);
    if (!failure)
        co_return std::nullopt;
    co_return readBack.value_or(muteErrorText(failure));
}

} // namespace

const QString &muteReadBackWords(const std::optional<QSet<QString>> &mutes, const QStringList &keys,
                                 bool muting)
{
    if (!mutes)
        return kMuteMayHave;
    int held = 0;
    for (const QString &key : keys)
        held += mutes->contains(key) ? 1 : 0;
    if (muting)
        return held == int(keys.size()) ? kMuteDoneAfterAll : kMuteNotDone;
    if (held == 0)
        return kUnmuteDoneAfterAll;
    // With two keys lifted and one still held, the un-mute was half done, hence the open wording;
    // with both still held, nothing was lifted.
    return held == int(keys.size()) ? kMuteNotDone : kMuteMayHave;
}

QCoro::Task<std::optional<QString>> muteAlarmForMe(reactive::Container &container, MuteRequest asked)
{
    auto source = container.read(alerts::alertMuteSourceProvider);
    // Read once, so the write and the read-back concern the same site even if the active one
    // changes in between.
    const QString site = alarmSite(container);
    // A lambda coroutine reaches its captures through the closure, so the closure has to outlive
    // the task; applyMute keeps it as a by-value parameter until the await ends.
    std::function<QCoro::Task<>()> action = [source, asked, site]() -> QCoro::Task<> {
        auto muting = source->mute(asked.scope, asked.target, asked.until, site);
        co_await std::move(muting);
    };
    MuteCheck check{{alerts::alertMuteKey(asked.scope, asked.target)}, true, site};
    auto applying = applyMute(container, std::move(action), std::move(check));
    co_return co_await std::move(applying);
}

QCoro::Task<std::optional<QString>> liftAlarmMutesForMe(reactive::Container &container, Alert alert)
{
    const reactive::AsyncValue<QSet<QString>> mutes = container.read(alerts::myAlertMutesProvider);
    const QSet<QString> keys = mutes.valueOrNull() ? *mutes.valueOrNull() : QSet<QString>{};
    const auto targets = unmuteTargets(alert, keys);
    auto source = container.read(alerts::alertMuteSourceProvider);
    const QString site = alarmSite(container);
    std::function<QCoro::Task<>()> action = [source, targets, site]() -> QCoro::Task<> {
        // One at a time, in the order of unmuteTargets: a failure on the second stops the loop
        // with the first already lifted.
        for (const auto &[scope, target] : targets) {
            auto removing = source->unmute(scope, target, site);
            co_await std::move(removing);
        }
    };
    MuteCheck check{{}, false, site};
    // Built from the same targets as the action, so the read-back tests exactly the keys it was to
    // lift.
    for (const auto &[scope, target] : targets)
        check.keys << alerts::alertMuteKey(scope, target);
    auto applying = applyMute(container, std::move(action), std::move(check));
    co_return co_await std::move(applying);
}

} // namespace vo::alert_screens
