#pragma once

#include "lib/async/clock.h"
#include "lib/platform/channels.h"

#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QMainWindow;

namespace host {

// Incoming https app links. The first link comes from the command line; later
// ones arrive from a second start of the program, which hands its link to the
// running instance over a per-user local socket and exits. The socket lives
// in a directory only the user can enter, and each side checks that the
// other runs as the same user before a link goes either way: links carry
// reset codes and invitations. A connection that has not sent its line
// within kLineWait is dropped, and at most kMostWaiting wait at once.
// Methods: "getInitialLink" → text or null. Event: "link" with the link text.
class AppLinksPlugin : public QObject, public platform::Channel {
    Q_OBJECT
public:
    // The waits for a line run on `timers` (Qt's timers when null).
    AppLinksPlugin(QStringList arguments, QMainWindow *window, async::TimerSource *timers = nullptr);
    QString name() const override { return QStringLiteral("app_links"); }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &args) override;

    // Starts listening as the single instance under serverName. Returns false
    // when another instance already listens there, when something that is not
    // this user's answers there, or without a name.
    bool listen(const QString &serverName);
    // The https link among the program's arguments, or an empty text.
    static QString linkFromArguments(const QStringList &arguments);
    // Hands a link (or an empty text: just come to the front) to a running
    // instance. True when one of this user's took it.
    static bool forwardToRunningInstance(const QString &serverName, const QString &link);
    // The socket in the user's runtime directory, else in a directory of the
    // user's own under the temporary directory; empty when neither can be
    // trusted (there is then no single instance).
    static QString defaultServerName();
    // The socket path inside `directory`, made (mode 0700) when missing; empty
    // unless it is a real directory of this user that nobody else may enter.
    static QString socketPathIn(const QString &directory);

    // What the running instance does with the line a second start sent (its
    // newline included): the text to hand on ("": only come to the front), or
    // none when the bytes are not one whole line of at most kMaxLinkBytes or
    // the line is not an app link.
    static std::optional<QString> linkFromLine(const QByteArray &bytes);
    // Why the running instance would not take `link` from a second start, or
    // an empty text when it would: the second start says so and fails instead
    // of handing over a link that is then dropped without a word.
    static QString refusalOf(const QString &link);
    static constexpr int kMaxLinkBytes = 8192;
    // A second start writes its line as soon as it has connected.
    static constexpr std::chrono::seconds kLineWait{5};
    static constexpr int kMostWaiting = 8;

    // The user id of the process at the other end of a connected socket.
    static std::optional<uid_t> peerUid(const QLocalSocket &socket);

private:
    void take(QLocalSocket *socket);
    void deliver(const QString &link);

    QString m_initial;
    QPointer<QMainWindow> m_window;
    async::TimerSource *m_timers;
    QLocalServer m_server;
    int m_waiting = 0;
};

} // namespace host
