/*
 * Checks an update feed over HTTP and reports the outcome as an event. A check starts from
 * invoke() or the schedule timer, passes through startCheck() to ask(), and then follows the
 * socket: readable() parses the head and gathers the body, closed() handles the end of the
 * connection, and answered() follows a redirect or reads the feed. At most one check runs at a
 * time, marked by m_checking, and its connection, buffers and parsers are members renewed for each
 * request. Failures go through fail(), which ends the check before it sends the error.
 */
#include "host/plugins/desktop_updater_plugin.h"

#include "lib/http/origin.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QVariantMap>

namespace host {

namespace {

using platform::ChannelReply;

// The limit for a whole check, redirects included, since the deadline is started in startCheck()
// and not in ask().
constexpr int kTransferTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The named arguments travel as one map in the first position. If it is missing, the result is an
// empty map, so a lookup gives an invalid value that the callers' own checks reject.
QVariantMap firstMap(const QVariantList &args)
{
    return args.value(0).toMap();
}

} // namespace

DesktopUpdaterPlugin::DesktopUpdaterPlugin(QString runningVersion, QObject *parent)
    : QObject(parent), m_runningVersion(std::move(runningVersion))
{
    // This timer repeats, so the first scheduled check comes one full interval after it is set,
    // not at once.
    connect(&m_schedule, &QTimer::timeout, this, [this] { startCheck(); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the update host did not answer in time")); });
}

bool DesktopUpdaterPlugin::isAcceptableFeed(const QUrl &url)
{
    // A URL with a user name or password in it is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QFuture<ChannelReply> DesktopUpdaterPlugin::invoke(const QString &method, const QVariantList &args)
{
    if (method == QLatin1String("setFeedURL")) {
        const QUrl url(firstMap(args).value(QStringLiteral("feedURL")).toString(), QUrl::StrictMode);
        if (!isAcceptableFeed(url))
            return ready(ChannelReply::error(QStringLiteral("bad-feed"),
                                             QStringLiteral("the update feed must be https")));
        // Reached only by an accepted address; a refused one leaves the earlier feed in place.
        m_feed = url;
        return ready(ChannelReply::success());
    }
    if (method == QLatin1String("setScheduledCheckInterval")) {
        bool ok = false;
        const qlonglong seconds = firstMap(args).value(QStringLiteral("interval")).toLongLong(&ok);
        // The upper bound of seven days also keeps the milliseconds within an int: 604800 s become
        // 604800000 ms. At the lower end, 10 s is accepted but runs as 60 s. A refused value
        // leaves the current schedule as it was.
        if (!ok || seconds <= 0 || seconds > 7 * 24 * 3600)
            return ready(ChannelReply::error(QStringLiteral("bad-interval"),
                                             QStringLiteral("the interval is a number of seconds")));
        // Never hammer the update host, whatever the caller asks.
        m_schedule.start(int(std::max<qlonglong>(seconds, kMinIntervalSeconds)) * 1000);
        return ready(ChannelReply::success());
    }
    if (method == QLatin1String("checkForUpdates")) {
        if (m_feed.isEmpty())
            return ready(
                ChannelReply::error(QStringLiteral("no-feed"), QStringLiteral("no update feed is set")));
        // Success only says that the request was taken. If a check is already running, no second
        // one starts and the running one's event serves both.
        startCheck();
        return ready(ChannelReply::success());
    }
    return ready(ChannelReply::notImplemented(method));
}

void DesktopUpdaterPlugin::startCheck()
{
    // A timer tick may come before a feed is set or while a slow check runs; both are dropped
    // without an event.
    if (m_feed.isEmpty() || m_checking)
        return; // one check at a time
    m_checking = true;
    m_redirects = 0;
    m_deadline.start(kTransferTimeoutMs);
    ask(m_feed);
}

void DesktopUpdaterPlugin::ask(const QUrl &url)
{
    m_target = url;
    const http::wire::Fields fields{
        {"Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8"},
        {"User-Agent", "Vorantis/" + m_runningVersion.toUtf8()}};
    // One request a connection: the head says so, after the fields.
    m_request = http::wire::requestHead("GET", url, fields, 0, false);
    // The head ends with an empty line, so the field goes in before the last two bytes (CR LF);
    // appended after them, it would be taken for a body.
    m_request.insert(m_request.size() - 2, "Connection: close\r\n");
    m_in.clear();
    m_body.clear();
    m_headReader.emplace();
    m_head.reset();
    // The context object of all the socket's connections below: destroying it cuts them together,
    // while the socket still exists.
    m_listening = std::make_unique<QObject>();
    m_connection = std::make_unique<http::Connection>(url);
    QAbstractSocket *socket = m_connection->socket();
    // With TLS this runs on connected and again on encrypted. The request goes out at the first
    // signal at which the connection is ready, and taking it out of m_request keeps a later signal
    // from sending it twice.
    const auto write = [this] {
        if (m_connection->isReady() && !m_request.isEmpty())
            m_connection->socket()->write(std::exchange(m_request, {}));
    };
    connect(socket, &QAbstractSocket::connected, m_listening.get(), write);
    if (m_connection->isTls())
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, m_listening.get(), write);
    connect(socket, &QIODevice::readyRead, m_listening.get(), [this] { readable(); });
    connect(socket, &QAbstractSocket::disconnected, m_listening.get(), [this] { closed(); });
    connect(socket, &QAbstractSocket::errorOccurred, m_listening.get(), [this] { closed(); });
}

void DesktopUpdaterPlugin::readable()
{
    m_in += m_connection->socket()->readAll();
    if (!m_head) {
        switch (m_headReader->read(m_in)) {
        case http::wire::Progress::More:
            return;
        case http::wire::Progress::Bad:
            fail(m_headReader->tooLong() ? QStringLiteral("the update host's answer has a head too long")
                                         : QStringLiteral("the update host's answer is not HTTP"));
            return;
        case http::wire::Progress::Done:
            break;
        }
        m_head = m_headReader->head();
        if (m_head->status < 200) { // an interim answer: the real one follows
            m_head.reset();
            m_headReader.emplace();
            // The bytes already buffered may hold the final answer's head, and no further
            // readyRead need come for them, so parsing goes on at once with a fresh head reader.
            readable();
            return;
        }
        if (m_bodyReader.frame(*m_head, "GET") == http::wire::Progress::Bad) {
            fail(m_bodyReader.error());
            return;
        }
        // A declared length over the limit ends the check before the body is gathered. The count
        // in the callback below covers what really arrives, whatever was declared.
        if (m_bodyReader.length() > kMaxFeedBytes) {
            fail(QStringLiteral("the update feed is too large"));
            return;
        }
    }
    bool tooLarge = false;
    const http::wire::Progress progress = m_bodyReader.read(m_in, [this, &tooLarge](QByteArrayView piece) {
        // Tested before appending, so m_body never passes 1048576 bytes: with 1048000 held, a
        // piece of 600 is refused, while one of 576 just fits. Returning false tells the reader to
        // stop.
        tooLarge = m_body.size() + piece.size() > kMaxFeedBytes;
        if (!tooLarge)
            m_body.append(piece);
        return !tooLarge;
    });
    if (tooLarge)
        fail(QStringLiteral("the update feed is too large"));
    else if (progress == http::wire::Progress::Bad)
        fail(m_bodyReader.error());
    else if (progress == http::wire::Progress::Done)
        answered();
}

void DesktopUpdaterPlugin::closed()
{
    if (!m_checking)
        return;
    if (m_connection->socket()->bytesAvailable() > 0) {
        readable();
        if (!m_checking || !m_connection)
            return;
    }
    // A body sent without a length ends where the connection does, so the close itself may
    // complete the answer; the body reader decides. Without a head, or with a body cut short, the
    // check fails.
    if (m_head && m_bodyReader.closed() == http::wire::Progress::Done)
        answered();
    else
        fail(m_connection->socket()->error() == QAbstractSocket::RemoteHostClosedError
                 ? QStringLiteral("the update host closed the connection before answering")
                 : m_connection->socket()->errorString());
}

// Puts the check back to idle; calling it again when idle changes nothing. m_listening goes before
// m_connection, so that signals from a socket being torn down cannot reach closed(). m_body stays,
// because answered() still has to read it.
void DesktopUpdaterPlugin::end()
{
    m_checking = false;
    m_deadline.stop();
    m_listening.reset();
    m_connection.reset();
    m_in.clear();
}

void DesktopUpdaterPlugin::answered()
{
    const int status = m_head->status;
    const std::optional<QByteArray> location = http::wire::fieldValue(m_head->headers, "Location");
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location) {
        // A relative Location is resolved against the URL just asked, but the origin is compared
        // with the feed itself, so a chain of redirects cannot drift to another host step by step.
        // A redirect status without a Location falls through to the status error below.
        const QUrl next = m_target.resolved(QUrl::fromEncoded(location->trimmed()));
        if (!http::sameOrigin(next, m_feed)) {
            fail(QStringLiteral("the update feed redirected away from the update host"));
            return;
        }
        // Five redirects are followed; the sixth fails the check.
        if (++m_redirects > kMaxRedirects) {
            fail(QStringLiteral("the update feed redirected too often"));
            return;
        }
        // Only the connection is dropped here, not the check: without end(), m_checking stays set
        // and the deadline keeps running across the redirect.
        m_listening.reset();
        m_connection.reset();
        ask(next);
        return;
    }
    // Ended before any event goes out, so isChecking() is already false for whoever receives it
    // and a new check may start.
    end();
    // No feed for this platform yet: nothing is offered.
    if (status == 404) {
        sendEvent(QStringLiteral("noUpdate"));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("the update host answered %1").arg(status));
        return;
    }
    const AppcastReading reading = readAppcast(m_body, m_runningVersion);
    m_body.clear();
    if (!reading.error.isEmpty()) {
        fail(reading.error);
        return;
    }
    if (!reading.offer) {
        sendEvent(QStringLiteral("noUpdate"));
        return;
    }
    sendEvent(QStringLiteral("updateAvailable"),
              QVariantMap{{QStringLiteral("version"), reading.offer->version},
                          {QStringLiteral("link"), reading.offer->link.toString(QUrl::FullyEncoded)}});
}

void DesktopUpdaterPlugin::fail(const QString &message)
{
    end();
    m_body.clear();
    sendEvent(QStringLiteral("error"), message);
}

} // namespace host

#include "moc_desktop_updater_plugin.cpp"
