#pragma once

#include "host/plugins/appcast.h"
#include "lib/platform/channels.h"

#include "lib/http/connection.h"
#include "lib/http/wire.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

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
    bool isChecking() const { return m_checking; }

private:
    void startCheck();
    // One request of the check (the first, or one after a redirect).
    void ask(const QUrl &url);
    void readable();
    void closed();
    void answered();
    void end();
    void fail(const QString &message);

    QString m_runningVersion;
    QUrl m_feed;
    // The check in progress: the feed is read by the client's own transport,
    // which gives up a head or a body past its limit at once.
    bool m_checking = false;
    QUrl m_target;
    int m_redirects = 0;
    std::unique_ptr<http::Connection> m_connection;
    std::unique_ptr<QObject> m_listening;
    QByteArray m_request;
    QByteArray m_in;
    std::optional<http::wire::HeadReader> m_headReader;
    std::optional<http::wire::ResponseHead> m_head;
    http::wire::BodyReader m_bodyReader;
    QByteArray m_body;
    QTimer m_deadline;
    QTimer m_schedule;
};

} // namespace host
