#pragma once

#include "lib/platform/channels.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace host {

// Keeps the display awake through the desktop's screensaver service on the
// session bus. Methods: "enable" asks the service to hold off the screensaver
// and keeps its cookie; "disable" hands the cookie back. A desktop without
// the service has nothing to inhibit: both answer success and do nothing.
class WakeLockPlugin : public QObject, public platform::Channel {
    Q_OBJECT
public:
    explicit WakeLockPlugin(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QString appName = QStringLiteral("Vorantis"));
    ~WakeLockPlugin() override;
    QString name() const override { return QStringLiteral("wake_lock"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override;

    static constexpr const char *kService = "org.freedesktop.ScreenSaver";
    static constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char *kReason = "Wall-mount display";

    bool isHeld() const { return m_cookie.has_value(); }

private:
    QFuture<platform::ChannelReply> enable();
    QFuture<platform::ChannelReply> disable();
    QDBusMessage methodCall(const QString &method, const QVariantList &args) const;
    void release(uint cookie);

    QDBusConnection m_bus;
    QString m_appName;
    bool m_wanted = false;  // what the application last asked for
    bool m_pending = false; // an Inhibit call is on its way
    std::optional<uint> m_cookie;
};

} // namespace host
