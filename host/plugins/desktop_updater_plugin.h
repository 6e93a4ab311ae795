#pragma once

#include "host/plugins/appcast.h"
#include "lib/platform/channels.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

namespace host {

// Desktop updates on Linux: reads the update feed and tells the application
// when a version newer than the running one is offered. It never downloads or
// installs anything; the user updates through the system's package tools.
//
// Methods: "setFeedURL" {"feedURL"} (https, or http to this machine only),
// "setScheduledCheckInterval" {"interval": seconds}, "checkForUpdates"
// {"inBackground"} (answers at once; the outcome comes as an event),
// "installAndRelaunch" (not implemented). Events: "updateAvailable"
// {"version", "link"}, "noUpdate", "error" with a message.
class DesktopUpdaterPlugin : public QObject, public platform::Channel {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    static constexpr int kMinIntervalSeconds = 60;

    explicit DesktopUpdaterPlugin(QString runningVersion, QObject *parent = nullptr);
    QString name() const override { return QStringLiteral("desktop_updater"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override;

    // https with a host, or http to a loopback address.
    static bool isAcceptableFeed(const QUrl &url);

    QUrl feedUrl() const { return m_feed; }
    // The scheduled check's interval in seconds; 0 when none is scheduled.
    int scheduledInterval() const { return m_schedule.isActive() ? m_schedule.interval() / 1000 : 0; }
    bool isChecking() const { return !m_reply.isNull(); }

private:
    void startCheck();
    void finish(QNetworkReply *reply);
    void fail(const QString &message);

    QString m_runningVersion;
    QUrl m_feed;
    QNetworkAccessManager m_nam;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QString m_abortReason;
    QTimer m_schedule;
};

} // namespace host
