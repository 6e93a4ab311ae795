#pragma once

// Silencing alert pushes to this device until a chosen end. The end is
// written to the backend first and then kept on the device, so the settings
// can say "Muted until …" and offer un-muting without asking the backend. The
// mute belongs to the device and the real person holding it: it is written as
// the real user even while viewing as someone else.

#include "app/core/config/preferences.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace async {
class TimerHandle;
}

namespace vo {

// The mute's end in whole seconds since the epoch; absent when not muted.
inline const PrefKey<qint64> kDeviceMutedUntilPref{"device_muted_until_epoch", 0};

// The stored end, also when it has passed.
class DeviceMuteNotifier final : public reactive::Notifier<std::optional<QDateTime>> {
public:
    std::optional<QDateTime> build() override;
    // Stores the end (whole seconds, the rest dropped), or removes it. Sends nothing.
    void setMutedUntil(std::optional<QDateTime> end);
};
extern const reactive::NotifierProvider<DeviceMuteNotifier> deviceMuteProvider;

// Now, refreshed every 30 s while anybody listens.
class MutedUntilClock final : public reactive::Notifier<QDateTime> {
public:
    ~MutedUntilClock() override;
    QDateTime build() override;

private:
    void start();
    void stop();
    std::shared_ptr<async::TimerHandle> m_tick;
};
extern const reactive::NotifierProvider<MutedUntilClock> mutedUntilClockProvider;

// The end of the mute in force, or none.
extern const reactive::Provider<std::optional<QDateTime>> deviceMutedUntilProvider;

// The end when it lies strictly after now.
std::optional<QDateTime> activeMuteExpiry(const std::optional<QDateTime> &end, const QDateTime &now);

struct MuteOption {
    QString label;
    QDateTime end;
    bool operator==(const MuteOption &) const = default;
};
// "1 day", "3 days", "7 days" and "30 days" from now, as fixed spans.
std::vector<MuteOption> muteOptions(const QDateTime &now);

// "Mar 4, 2:05 PM" in the zone (no year).
QString muteUntilLabel(const QDateTime &end, const QTimeZone &zone);
QString muteUntilLabel(const QDateTime &end);

// 23:59:00 of the day in the zone: the end of a mute picked by date.
QDateTime muteEndOfDay(const QDate &day, const QTimeZone &zone);

// The backend's detail of a 409, else the general text.
QString deviceMuteErrorText(const std::exception_ptr &error);

// Shown when the end chosen has already passed (a date picked for today after 23:59).
inline const QString kMuteEndPassedText = QStringLiteral("That time has already passed. Choose a later one.");

// Writes the end (none: un-mute) to the backend, then, once accepted, to the
// device. A failure, or an end that is not after now, shows a snack bar over
// `context` while it lives and leaves the stored mute as it was.
QCoro::Task<> applyDeviceMute(reactive::Container &container, QWidget *context, std::optional<QDateTime> end);

// Asks for an end in the mute sheet and applies it.
QCoro::Task<> showMuteSheet(reactive::Container &container, QWidget *context);
QCoro::Task<> unmuteNotifications(reactive::Container &container, QWidget *context);

} // namespace vo
