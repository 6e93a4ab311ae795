#pragma once

// Desktop notifications shown by the application itself (alerts that arrive
// while it runs). The platform implementation talks to the host's
// "local_notifications" channel; the no-op one stands in when that channel is
// missing or failed to start.

#include "lib/platform/channels.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vo {

class LocalNotifier : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<> show(QString title, QString body, std::optional<QString> payload = std::nullopt,
                               std::optional<QString> tag = std::nullopt) = 0;
    // The non-empty tags of the notifications shown now; empty on any failure.
    virtual QCoro::Task<QStringList> activeTags() = 0;
    // Removes the notification of this tag and any other that carries it.
    virtual QCoro::Task<> cancelByTag(QString tag) = 0;

signals:
    // The payload of a tapped notification; never empty.
    void taps(const QString &payload);
};

class NoopLocalNotifier final : public LocalNotifier {
    Q_OBJECT
public:
    QCoro::Task<> show(QString, QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<QStringList> activeTags() override { co_return QStringList{}; }
    QCoro::Task<> cancelByTag(QString) override { co_return; }
};

// The id a notification is shown under: a hash of its tag, or of its title
// when it has none, so that a newer notification of one tag replaces the older.
int localNotificationId(const QString &tagOrTitle);

class PluginLocalNotifier final : public LocalNotifier {
    Q_OBJECT
public:
    explicit PluginLocalNotifier(const platform::ChannelRegistry *registry);
    ~PluginLocalNotifier() override;

    // Starts the plug-in and takes its taps. Throws when the plug-in is missing or fails.
    QCoro::Task<> initialize();

    QCoro::Task<> show(QString title, QString body, std::optional<QString> payload,
                       std::optional<QString> tag) override;
    QCoro::Task<QStringList> activeTags() override;
    QCoro::Task<> cancelByTag(QString tag) override;

private:
    const platform::ChannelRegistry *m_registry;
};

// Kept for the run; start-up replaces it with the platform notifier once that initialised.
extern const reactive::Provider<std::shared_ptr<LocalNotifier>> localNotifierProvider;

} // namespace vo
