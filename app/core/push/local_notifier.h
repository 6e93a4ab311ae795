#pragma once

// Local notifications: shown by this application, replaced by tag, tapped
// back into the application with their payload.

#include "app/core/push/broadcast.h"
#include "lib/platform/channels.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vo {

struct LocalNotification {
    QString title;
    QString body;
    std::optional<QString> payload;
    std::optional<QString> tag;
    bool operator==(const LocalNotification &) const = default;
};

// A notification id from a tag: stable across runs, non-negative, fits a
// signed 32-bit id. Equal tags give equal ids, so a newer one replaces the older.
int localNotificationId(const QString &tagOrTitle);

class LocalNotifier {
public:
    virtual ~LocalNotifier() = default;
    virtual QCoro::Task<> show(LocalNotification notification) = 0;
    // Payloads of tapped notifications; empty payloads are not delivered.
    [[nodiscard]] virtual Subscription listenTaps(std::function<void(const QString &)> fn) = 0;
    // Non-empty tags of the notifications shown now; empty on any failure.
    virtual QCoro::Task<QStringList> activeTags() = 0;
    virtual QCoro::Task<> cancelByTag(QString tag) = 0;
};

class NoopLocalNotifier final : public LocalNotifier {
public:
    QCoro::Task<> show(LocalNotification) override;
    Subscription listenTaps(std::function<void(const QString &)>) override { return {}; }
    QCoro::Task<QStringList> activeTags() override;
    QCoro::Task<> cancelByTag(QString) override;
};

// Over the host's "local_notifications" channel.
class PluginLocalNotifier final : public LocalNotifier, public std::enable_shared_from_this<PluginLocalNotifier> {
public:
    explicit PluginLocalNotifier(std::shared_ptr<platform::Channel> channel);
    ~PluginLocalNotifier() override;

    // Initialises the plug-in and starts listening for taps; false when the
    // plug-in refused, in which case the no-op notifier should stay in place.
    QCoro::Task<bool> initialize();

    QCoro::Task<> show(LocalNotification notification) override;
    Subscription listenTaps(std::function<void(const QString &)> fn) override { return m_taps.listen(std::move(fn)); }
    QCoro::Task<QStringList> activeTags() override;
    QCoro::Task<> cancelByTag(QString tag) override;

private:
    struct Active {
        int id = 0;
        QString tag;
    };
    QCoro::Task<std::optional<QList<Active>>> listActive();
    QCoro::Task<platform::ChannelReply> call(QString method, QVariantList args = {});

    std::shared_ptr<platform::Channel> m_channel;
    Broadcast<QString> m_taps;
};

} // namespace vo
