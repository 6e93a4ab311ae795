/*
 * Turns a plug-in name into a channel object and defines the small channels that need little code.
 * makePlugin() compares the name and builds a new object; the larger plug-ins come from their own
 * headers. Calls then arrive through invoke(), which compares the method name and, in the classes
 * defined here, answers at once through ready(), with notImplemented for a method it does not
 * know. Of these classes only the window channel keeps state, a guarded pointer to the main
 * window.
 */
#include "host/plugins/basic_plugins.h"

#include "host/plugins/app_links_plugin.h"
#include "host/plugins/desktop_updater_plugin.h"
#include "host/plugins/local_notifications_plugin.h"
#include "host/plugins/wake_lock_plugin.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMainWindow>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

namespace host {

namespace {

using platform::ChannelReply;

// Version and build number of the running program.
class PackageInfoPlugin : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("package_info"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        // Name and version are read from QCoreApplication at each call, so they are whatever the
        // program has set there by then; the package name and build number are fixed texts.
        if (method == QLatin1String("getAll"))
            return ready(ChannelReply::success(QVariantMap{
                {QStringLiteral("appName"), QCoreApplication::applicationName()},
                {QStringLiteral("packageName"), QStringLiteral("vorantis")},
                {QStringLiteral("version"), QCoreApplication::applicationVersion()},
                {QStringLiteral("buildNumber"), QStringLiteral("1")},
            }));
        return ready(ChannelReply::notImplemented(method));
    }
};

// Model, system and name of this computer.
class DeviceInfoPlugin : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("device_info"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        // "model" carries the display name of the operating system, "osRelease" the kernel's
        // version and "osVersion" the system's own. "systemGUID" is empty when Qt finds no machine
        // id.
        if (method == QLatin1String("getInfo"))
            return ready(ChannelReply::success(QVariantMap{
                {QStringLiteral("computerName"), QSysInfo::machineHostName()},
                {QStringLiteral("model"), QSysInfo::prettyProductName()},
                {QStringLiteral("osRelease"), QSysInfo::kernelVersion()},
                {QStringLiteral("osVersion"), QSysInfo::productVersion()},
                {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
                {QStringLiteral("systemGUID"), QString::fromLatin1(QSysInfo::machineUniqueId())},
            }));
        return ready(ChannelReply::notImplemented(method));
    }
};

// Opens links in the desktop's handlers. Only web and mail links are opened.
class UrlLauncherPlugin : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("url_launcher"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        if (method != QLatin1String("launch"))
            return ready(ChannelReply::notImplemented(method));
        // Strict parsing turns a malformed link into an invalid URL instead of repairing it. A
        // missing argument gives an empty URL, which is invalid too, so both end as "bad-url"
        // below. A file: link parses well but fails the scheme test.
        const QUrl url(args.value(0).toString(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")
                               && scheme != QLatin1String("mailto")))
            return ready(ChannelReply::error(QStringLiteral("bad-url"),
                                             QStringLiteral("refused to open this link")));
        // Success means that the desktop took the link, not that the page or the mail window
        // really opened.
        return ready(QDesktopServices::openUrl(url)
                         ? ChannelReply::success(true)
                         : ChannelReply::error(QStringLiteral("launch-failed"),
                                               QStringLiteral("no application opened the link")));
    }
};

// Share on a desktop without a share sheet: the text goes to the clipboard.
class SharePlugin : public platform::Channel {
public:
    QString name() const override { return QStringLiteral("share"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &args) override
    {
        if (method != QLatin1String("share"))
            return ready(ChannelReply::notImplemented(method));
        // This replaces what the clipboard held; a missing argument counts as empty text. The
        // answer is "copied" rather than true, so the caller can tell that the text went no
        // further than the clipboard.
        QApplication::clipboard()->setText(args.value(0).toString());
        return ready(ChannelReply::success(QStringLiteral("copied")));
    }
};

// Brings the main window before the user on "activate". The window is not owned here.
class WindowToFrontPlugin : public platform::Channel {
public:
    explicit WindowToFrontPlugin(QMainWindow &w) : m_window(&w) {}
    QString name() const override { return QStringLiteral("window_to_front"); }
    QFuture<ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        if (method != QLatin1String("activate"))
            return ready(ChannelReply::notImplemented(method));
        if (m_window) {
            // Raising and activating do not bring back a minimised window, so it is shown first.
            // The window manager may still decline to give it the focus.
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
        // A window that is already gone is not an error: the call then does nothing and succeeds.
        return ready(ChannelReply::success());
    }

private:
    // Becomes null by itself when the window is destroyed, since the channel is held by shared
    // pointers and may outlive it.
    QPointer<QMainWindow> m_window;
};

} // namespace

// Names are matched exactly, case included. Nothing is cached: each call builds a fresh plug-in,
// so asking twice for one name gives two independent channels.
std::shared_ptr<platform::Channel> makePlugin(const QString &name, QMainWindow &window,
                                              const QStringList &arguments)
{
    if (name == QLatin1String("app_links")) {
        auto links = std::make_shared<AppLinksPlugin>(arguments, &window);
        // Listening starts before the channel is handed out, so the caller has no second step to
        // remember.
        links->listen(AppLinksPlugin::defaultServerName());
        return links;
    }
    // The version is copied in now, unlike in PackageInfoPlugin, so the application version must
    // be set before this call; the updater compares the feed with this value for its whole life.
    if (name == QLatin1String("desktop_updater"))
        return std::make_shared<DesktopUpdaterPlugin>(QCoreApplication::applicationVersion());
    if (name == QLatin1String("package_info"))
        return std::make_shared<PackageInfoPlugin>();
    if (name == QLatin1String("device_info"))
        return std::make_shared<DeviceInfoPlugin>();
    if (name == QLatin1String("url_launcher"))
        return std::make_shared<UrlLauncherPlugin>();
    if (name == QLatin1String("share"))
        return std::make_shared<SharePlugin>();
    if (name == QLatin1String("local_notifications"))
        return std::make_shared<LocalNotificationsPlugin>();
    if (name == QLatin1String("wake_lock"))
        return std::make_shared<WakeLockPlugin>();
    if (name == QLatin1String("window_to_front"))
        return std::make_shared<WindowToFrontPlugin>(window);
    // The caller must test for null before using the result.
    return nullptr;
}

} // namespace host
