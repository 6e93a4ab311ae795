/*
 * Keeps the end of this device's alert mute, works out whether it is still in force, and runs the
 * flows that set or clear it. The mute sheet and un-muting both end in applyDeviceMute, which
 * writes to the backend first and to the preference only after that succeeded. For reading, the
 * stored end and a ticking clock meet in deviceMutedUntilProvider, so an expired mute drops out at
 * a tick although its end stays stored.
 */
#include "app/features/settings/sections/device_mute.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/app_exception.h"
#include "app/core/push/push_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/settings/sections/mute_sheet.h"
#include "lib/async/clock.h"
#include "lib/http/transport_error.h"

#include <QPointer>

namespace vo {

namespace {

constexpr std::chrono::seconds kClockTick{30};

} // namespace

std::optional<QDateTime> DeviceMuteNotifier::build()
{
    const std::shared_ptr<Preferences> prefs = ref().watch(sharedPreferencesProvider);
    // A missing key is what means "not muted", so it is tested before the read: a stored 0 would
    // come back as the start of 1970.
    if (!prefs->contains(kDeviceMutedUntilPref))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(prefs->get(kDeviceMutedUntilPref), QTimeZone::utc());
}

void DeviceMuteNotifier::setMutedUntil(std::optional<QDateTime> end)
{
    const std::shared_ptr<Preferences> prefs = ref().read(sharedPreferencesProvider);
    if (!end) {
        prefs->remove(kDeviceMutedUntilPref);
        setState(std::nullopt);
        return;
    }
    // Integer division drops the milliseconds: 1,700,000,000,999 ms is kept as 1,700,000,000 s.
    // The state below is rebuilt from these seconds, so it equals what build() reads back later.
    const qint64 seconds = end->toMSecsSinceEpoch() / 1000;
    prefs->set(kDeviceMutedUntilPref, seconds);
    setState(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
}

const reactive::NotifierProvider<DeviceMuteNotifier> deviceMuteProvider =
    reactive::NotifierProvider<DeviceMuteNotifier>(QStringLiteral("deviceMuteProvider"));

MutedUntilClock::~MutedUntilClock()
{
    stop();
}

// Gives the present time at once and lets the timer replace it from then on. Watching the clock
// provider means a replaced clock builds this again, and start() then drops the earlier timer.
QDateTime MutedUntilClock::build()
{
    reactive::Ref &r = ref();
    const FreshnessClock clock = r.watch(freshnessClockProvider);
    start();
    // The tick runs only while there are listeners: it stops when the last one leaves and starts
    // again when one returns.
    r.onCancel([this] { stop(); });
    r.onResume([this] { start(); });
    r.onDispose([this] { stop(); });
    return clock();
}

void MutedUntilClock::start()
{
    // Cancelling first keeps a single timer when start() follows an earlier start(), as on a
    // rebuild.
    stop();
    // A weak reference, so the timer's callback does not keep the notifier alive. It is tested
    // before mounted(), which must not be called on a notifier that is gone.
    const std::weak_ptr<void> self = hold();
    m_tick = ref().read(appTimersProvider)->periodic(kClockTick, [this, self] {
        if (!self.lock() || !mounted())
            return;
        setState(ref().read(freshnessClockProvider)());
    });
}

void MutedUntilClock::stop()
{
    if (m_tick)
        m_tick->cancel();
    m_tick.reset();
}

const reactive::NotifierProvider<MutedUntilClock> mutedUntilClockProvider =
    reactive::NotifierProvider<MutedUntilClock>(QStringLiteral("mutedUntilClockProvider"));

const reactive::Provider<std::optional<QDateTime>> deviceMutedUntilProvider =
    reactive::Provider<std::optional<QDateTime>>(
        QStringLiteral("deviceMutedUntilProvider"), [](reactive::Ref &ref) {
            // Watching the clock recomputes this at each tick, so a mute can show for up to about
            // 30 s past its end: with ticks at 12:00:10 and 12:00:40, one ending at 12:00:20 goes
            // at the second.
            return activeMuteExpiry(ref.watch(deviceMuteProvider), ref.watch(mutedUntilClockProvider));
        });

std::optional<QDateTime> activeMuteExpiry(const std::optional<QDateTime> &end, const QDateTime &now)
{
    // An end equal to now counts as over, the same boundary at which applyDeviceMute refuses one.
    if (end && *end > now)
        return end;
    return std::nullopt;
}

std::vector<MuteOption> muteOptions(const QDateTime &now)
{
    return {
        {QStringLiteral("1 day"), now.addSecs(86'400)},
        {QStringLiteral("3 days"), now.addSecs(259'200)},
        {QStringLiteral("7 days"), now.addSecs(604'800)},
        {QStringLiteral("30 days"), now.addSecs(2'592'000)},
    };
}

QString muteUntilLabel(const QDateTime &end, const QTimeZone &zone)
{
    // The date is taken after the move to the zone: 02:00 UTC on March 5 is still the evening of
    // March 4 in New York.
    return SolvaneFormats::monthDay(end.toTimeZone(zone).date()) + QStringLiteral(", ") +
           SolvaneFormats::clockTime(end, zone);
}

QString muteUntilLabel(const QDateTime &end)
{
    return muteUntilLabel(end, SolvaneFormats::localZone());
}

QDateTime muteEndOfDay(const QDate &day, const QTimeZone &zone)
{
    return QDateTime(day, QTime(23, 59, 0), zone).toUTC();
}

QString deviceMuteErrorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the stored exception's type is found. A null pointer, another status,
        // a blank detail and any other exception all fall through to the general text.
        if (error)
            std::rethrow_exception(error);
    } catch (const http::TransportError &e) {
        if (e.status() == 409) {
            if (const std::optional<QString> detail = orbendErrorDetail(e.response);
                detail && !detail->trimmed().isEmpty())
                return *detail;
        }
    } catch (...) {
    }
    return QStringLiteral("Couldn't update the mute. Please try again.");
}

QCoro::Task<> applyDeviceMute(reactive::Container &container, QWidget *context, std::optional<QDateTime> end)
{
    // The widget may be destroyed while the request is awaited; the pointer then turns null and
    // the message is skipped. The container is held by reference, so it must outlive the task.
    QPointer<QWidget> anchor(context);
    // An end already behind us would look like a mute while silencing nothing.
    if (end && *end <= container.read(freshnessClockProvider)()) {
        if (anchor)
            showSnackBar(anchor, kMuteEndPassedText);
        co_return;
    }
    const std::shared_ptr<DeviceRegistrar> registrar = container.read(deviceRegistrarProvider);
    std::exception_ptr failure;
    try {
        co_await registrar->setMutedUntil(end);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (anchor)
            showSnackBar(anchor, deviceMuteErrorText(failure));
        co_return;
    }
    // Stored even when the widget is gone, because the backend has already accepted the new end.
    container.notifier(deviceMuteProvider).setMutedUntil(end);
}

QCoro::Task<> showMuteSheet(reactive::Container &container, QWidget *context)
{
    QPointer<QWidget> anchor(context);
    // The sheet works from this one reading. applyDeviceMute reads the clock again, so an end that
    // passed while the sheet stood open is refused there.
    const QDateTime now = container.read(freshnessClockProvider)();
    ModalBuilder builder = [now](QWidget *parent) -> QWidget * { return new MuteSheetBody(now, parent); };
    const std::optional<QDateTime> end = co_await showAdaptiveModal<QDateTime>(context, std::move(builder));
    if (!end || !anchor)
        co_return;
    QWidget *target = anchor.data();
    std::optional<QDateTime> chosen = end;
    co_await applyDeviceMute(container, target, std::move(chosen));
}

QCoro::Task<> unmuteNotifications(reactive::Container &container, QWidget *context)
{
    // No end skips the check against the clock and clears the mute on the backend, then on the
    // device.
    std::optional<QDateTime> none;
    co_await applyDeviceMute(container, context, std::move(none));
}

} // namespace vo
