#pragma once

#include "lib/platform/channels.h"

#include <QLocalServer>
#include <QObject>
#include <QPointer>

class QMainWindow;

namespace host {

// Incoming https app links. The first link comes from the command line; later
// ones arrive from a second start of the program, which hands its link to the
// running instance over a per-user local socket and exits.
// Methods: "getInitialLink" → text or null. Event: "link" with the link text.
class AppLinksPlugin : public QObject, public platform::Channel {
    Q_OBJECT
public:
    AppLinksPlugin(QStringList arguments, QMainWindow *window);
    QString name() const override { return QStringLiteral("app_links"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override;

    // Starts listening as the single instance under serverName. Returns false
    // when another instance already listens there.
    bool listen(const QString &serverName);
    // The https link among the program's arguments, or an empty text.
    static QString linkFromArguments(const QStringList &arguments);
    // Hands a link (or an empty text: just come to the front) to a running
    // instance. True when one took it.
    static bool forwardToRunningInstance(const QString &serverName, const QString &link);
    static QString defaultServerName();

private:
    void deliver(const QString &link);

    QString m_initial;
    QPointer<QMainWindow> m_window;
    QLocalServer m_server;
};

} // namespace host
