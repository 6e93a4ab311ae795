#pragma once

// The receiving end of a native app's sign-in in the system browser: a
// one-shot HTTP listener on a free port of 127.0.0.1 to which the identity
// provider sends the browser back (a loopback redirect for native apps).

#include "lib/async/cancellation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace oidc {

// What the listener makes of the bytes a connection sent so far.
struct RedirectHead {
    enum class Verdict {
        incomplete, // the head has not ended: wait for more
        tooLarge,   // 431: no head ends within kMaxBytes
        bad,        // 400: not a GET of a path
        notFound,   // 404: another path (a favicon, a probe)
        foreign,    // 400: the callback, with another sign-in's state
        redirect,   // the callback of the sign-in in progress
    };
    static constexpr qsizetype kMaxBytes = 16 * 1024;

    Verdict verdict = Verdict::incomplete;
    QUrl url; // the callback's full URL, for a redirect

    // `port` is the listener's, `state` the one expected (any when empty).
    static RedirectHead read(const QByteArray &bytes, quint16 port, const QString &state);
};

class LoopbackRedirect final : public QObject {

public:
    explicit LoopbackRedirect(QObject *parent = nullptr);
    ~LoopbackRedirect() override;

    // Listens on a free port of 127.0.0.1; false when none could be had.
    bool listen();
    // "http://127.0.0.1:<port>/callback" once listening.
    QString redirectUri() const;
    // The state of the sign-in this listener waits for. Any local process can
    // call the listener: a callback carrying another state gets an error page
    // and the wait goes on.
    void expectState(QString state);

    // The first GET of the callback path with the expected state, as the full
    // URL with its query. Other requests (a favicon, a probe) get 404 and are
    // ignored. The listener closes once the redirect has arrived. Throws async::Cancelled
    // when cancel fires first.
    QCoro::Task<QUrl> waitForRedirect(async::CancellationToken cancel = {});

    void close();

private:
    struct Pending;
    void onConnection();
    void onReadable(QTcpSocket *socket);

    QTcpServer *m_server;
    std::shared_ptr<Pending> m_pending;
    QString m_state;
};

} // namespace oidc
