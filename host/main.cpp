// The host program: starts the toolkit, opens the main window, registers the
// Linux platform plug-ins and hands over to the application library.

#include "host/app_identity.h"
#include "host/app_loader.h"
#include "host/command_line.h"
#include "host/main_window.h"
#include "host/plugins/app_links_plugin.h"
#include "host/plugin_registrant.h"
#include "host/quit_signals.h"
#include "host/startup_mark.h"
#include "lib/platform/channels.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char **argv)
{
    // The command line is answered before the toolkit needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const host::CommandLine command = host::readCommandLine(arguments);
    switch (command.action) {
    case host::CommandLine::Action::help:
    case host::CommandLine::Action::version:
        std::fputs(qPrintable(command.text), stdout);
        return 0;
    case host::CommandLine::Action::refused:
        std::fprintf(stderr, "vorantis: %s\nTry 'vorantis --help' for more information.\n",
                     qPrintable(command.text));
        return host::kUsageExit;
    case host::CommandLine::Action::run:
        break;
    }
    const QString link = host::AppLinksPlugin::linkFromArguments(arguments);
    if (const QString refusal = host::AppLinksPlugin::refusalOf(link); !refusal.isEmpty()) {
        std::fprintf(stderr, "vorantis: %s\n", qPrintable(refusal));
        return host::kUsageExit;
    }

    QApplication::setApplicationName(QStringLiteral("Vorantis"));
    QApplication::setOrganizationName(QStringLiteral("Vorantis"));
    QApplication::setApplicationVersion(QString::fromLatin1(host::kVersion));
    // The window's application id: the dock groups it under the desktop entry.
    QApplication::setDesktopFileName(QString::fromLatin1(host::kDesktopId));
    QApplication app(argc, argv);
    // The installed icon of the same id, for window managers that show the
    // window's own icon rather than its launcher's.
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(host::kDesktopId)));
    host::StartupMark::installIfAsked();
    // Closing the main window quits the application; so do SIGTERM, SIGINT and
    // SIGHUP, through the event loop, so that everything open is closed properly.
    app.setQuitOnLastWindowClosed(true);
    host::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &host::QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });

    // One instance per user: a second start hands its link to the first and ends.
    if (qEnvironmentVariableIsEmpty("VO_MULTI_INSTANCE")
        && host::AppLinksPlugin::forwardToRunningInstance(host::AppLinksPlugin::defaultServerName(), link))
        return 0;

    // The registry outlives the window: the application's widgets let go of
    // its channels as they are destroyed with the window.
    platform::ChannelRegistry registry;
    host::MainAppWindow window;
    host::registerGeneratedPlugins(registry, window, app.arguments());

    QString error;
    const platform::AppEntryPoint entry = host::loadAppLibrary(&error);
    if (!entry) {
        std::fprintf(stderr, "vorantis: %s\n", qPrintable(error));
        if (qEnvironmentVariableIsEmpty("VO_HEADLESS"))
            QMessageBox::critical(nullptr, QStringLiteral("Vorantis"),
                                  QStringLiteral("Vorantis cannot start.\n\n%1").arg(error));
        return 2;
    }

    platform::HostContext context{&registry, &window, app.arguments()};
    const int rc = entry(&context);
    if (rc != 0)
        return rc;
    window.show();
    return app.exec();
}
