/*
 * Holds one screensaver inhibition for the application and turns two named channel calls into
 * D-Bus requests. Enabling sends an asynchronous Inhibit and stores the cookie from the answer;
 * disabling sends that cookie back. As the answer arrives later on the event loop, the wish
 * (m_wanted), the call in flight (m_pending) and the held lock (m_cookie) are tracked apart, and
 * the Inhibit handler brings them together. The returned futures are settled by the reply
 * handlers, or are ready at once when no call is needed.
 */
#include "host/plugins/wake_lock_plugin.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>

#include <memory>

namespace host {

namespace {

using platform::ChannelReply;

// Nobody on the bus offers the service: this desktop has no screensaver to hold off.
bool serviceAbsent(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::UnknownObject ||
           error.type() == QDBusError::UnknownInterface;
}

// Expects a promise that has been started; the result goes in before finish(), since a finished
// promise accepts no more.
void settle(const std::shared_ptr<QPromise<ChannelReply>> &promise, ChannelReply reply)
{
    promise->addResult(std::move(reply));
    promise->finish();
}

} // namespace

WakeLockPlugin::WakeLockPlugin(QDBusConnection bus, QString appName)
    : m_bus(std::move(bus)), m_appName(std::move(appName))
{}

WakeLockPlugin::~WakeLockPlugin()
{
    // The service also drops a lock when its holder leaves the bus; handing it
    // back here covers a host that outlives this plug-in.
    if (m_cookie)
        release(*m_cookie);
}

QFuture<ChannelReply> WakeLockPlugin::invoke(const QString &method, const QVariantList &)
{
    if (method == QLatin1String("enable"))
        return enable();
    if (method == QLatin1String("disable"))
        return disable();
    return ready(ChannelReply::notImplemented(method));
}

QDBusMessage WakeLockPlugin::methodCall(const QString &method, const QVariantList &args) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService), method);
    call.setArguments(args);
    return call;
}

QFuture<ChannelReply> WakeLockPlugin::enable()
{
    m_wanted = true;
    // One Inhibit at most is in flight or held. With enable, disable, enable before the answer
    // arrives, only the first sends a call, and its handler then finds m_wanted true and keeps the
    // cookie. The later callers get success without waiting for that outcome.
    if (m_cookie || m_pending || !m_bus.isConnected())
        return ready(ChannelReply::success());
    m_pending = true;
    auto promise = std::make_shared<QPromise<ChannelReply>>();
    promise->start();
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(methodCall(QStringLiteral("Inhibit"), {m_appName, QString::fromLatin1(kReason)})),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, promise](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Cleared before the error check, so that a failed call does not keep a later enable()
        // from trying again.
        m_pending = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            settle(promise,
                   serviceAbsent(reply.error())
                       ? ChannelReply::success()
                       : ChannelReply::error(QStringLiteral("inhibit-failed"), reply.error().message()));
            return;
        }
        const uint cookie = reply.value();
        // Disabled while the call was on its way: hand the lock straight back.
        if (m_wanted)
            m_cookie = cookie;
        else
            release(cookie);
        settle(promise, ChannelReply::success());
    });
    return promise->future();
}

QFuture<ChannelReply> WakeLockPlugin::disable()
{
    m_wanted = false;
    if (!m_cookie)
        return ready(ChannelReply::success()); // nothing held, or the pending Inhibit hands it back
    const uint cookie = *m_cookie;
    // Forgotten before the call goes out, so a second disable() or the destructor cannot return
    // the same cookie twice. A failed UnInhibit does not bring it back.
    m_cookie.reset();
    auto promise = std::make_shared<QPromise<ChannelReply>>();
    promise->start();
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(methodCall(QStringLiteral("UnInhibit"), {cookie})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<> reply = *w;
        settle(promise, reply.isError() && !serviceAbsent(reply.error())
                            ? ChannelReply::error(QStringLiteral("uninhibit-failed"), reply.error().message())
                            : ChannelReply::success());
    });
    return promise->future();
}

void WakeLockPlugin::release(uint cookie)
{
    // Sent without waiting for a reply: the destructor and the late Inhibit answer have no caller
    // to report a failure to.
    m_bus.send(methodCall(QStringLiteral("UnInhibit"), {cookie}));
}

} // namespace host

#include "moc_wake_lock_plugin.cpp"
