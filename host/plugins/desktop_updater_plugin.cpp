#include "host/plugins/desktop_updater_plugin.h"

#include "lib/http/origin.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariantMap>

namespace host {

namespace {

using platform::ChannelReply;

constexpr int kTransferTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QVariantMap firstMap(const QVariantList &args)
{
    return args.value(0).toMap();
}

} // namespace

DesktopUpdaterPlugin::DesktopUpdaterPlugin(QString runningVersion, QObject *parent)
    : QObject(parent), m_runningVersion(std::move(runningVersion))
{
    m_nam.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    connect(&m_schedule, &QTimer::timeout, this, [this] { startCheck(); });
}

bool DesktopUpdaterPlugin::isAcceptableFeed(const QUrl &url)
{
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
        m_feed = url;
        return ready(ChannelReply::success());
    }
    if (method == QLatin1String("setScheduledCheckInterval")) {
        bool ok = false;
        const qlonglong seconds = firstMap(args).value(QStringLiteral("interval")).toLongLong(&ok);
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
        startCheck();
        return ready(ChannelReply::success());
    }
    return ready(ChannelReply::notImplemented(method));
}

void DesktopUpdaterPlugin::startCheck()
{
    if (m_feed.isEmpty() || m_reply)
        return; // one check at a time
    QNetworkRequest request(m_feed);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vorantis/") + m_runningVersion);
    m_body.clear();
    m_abortReason.clear();
    QNetworkReply *reply = m_nam.get(request);
    // Qt's network thread reads no further ahead than this: a feed that never
    // ends is stopped at its limit with no more of it in memory.
    reply->setReadBufferSize(64 * 1024);
    m_reply = reply;
    const QUrl origin = m_feed;
    connect(reply, &QNetworkReply::redirected, this, [this, reply, origin](const QUrl &target) {
        const QUrl next = reply->url().resolved(target);
        if (http::sameOrigin(next, origin)) {
            emit reply->redirectAllowed();
            return;
        }
        m_abortReason = QStringLiteral("the update feed redirected away from the update host");
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxFeedBytes) {
            m_abortReason = QStringLiteral("the update feed is too large");
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_body += reply->readAll();
        if (m_body.size() > kMaxFeedBytes) {
            m_abortReason = QStringLiteral("the update feed is too large");
            m_body.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void DesktopUpdaterPlugin::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    if (!m_abortReason.isEmpty()) {
        fail(m_abortReason);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No feed for this platform yet: nothing is offered.
    if (status == 404) {
        sendEvent(QStringLiteral("noUpdate"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        fail(status ? QStringLiteral("the update host answered %1").arg(status) : reply->errorString());
        return;
    }
    m_body += reply->readAll();
    if (m_body.size() > kMaxFeedBytes) {
        fail(QStringLiteral("the update feed is too large"));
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
    sendEvent(QStringLiteral("error"), message);
}

} // namespace host

#include "moc_desktop_updater_plugin.cpp"
