/*
 * Turns the raw arguments into one CommandLine: run, help, version or refused, with the text to
 * print for the last three. Parsing is only a check here: the backend address and the link are
 * accepted but not returned, so the caller picks the link out of the same arguments itself.
 */
#include "host/command_line.h"

#include "host/app_identity.h"

#include <QCommandLineParser>

namespace host {

namespace {

QString helpText()
{
    return QStringLiteral("Usage: vorantis [OPTION]... [LINK]\n"
                          "Watch plant instruments, respond to alarms and organise who is on call.\n"
                          "\n"
                          "      --backend URL  use the backend at URL instead of the built-in one\n"
                          "                     (https, or plain http towards this machine only)\n"
                          "  -h, --help         show this help and exit\n"
                          "  -v, --version      show the name and version and exit\n"
                          "\n"
                          "LINK is an https link of the application, such as an alert, a dashboard or\n"
                          "an invitation; while Vorantis runs, it opens in the running window.\n"
                          "\n"
                          "Exit status: 0 when the window was closed, 64 for a command line that\n"
                          "cannot be taken, 2 when the application cannot start.\n");
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Declared with a value name, so that the parser takes the next argument as its value and
    // fails when there is none.
    const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("URL"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({backend, help, version});
    parser.addPositionalArgument(QStringLiteral("link"), QString(), QStringLiteral("[LINK]"));
    // parse() reports a failure instead of printing and exiting as process() would; it comes
    // first, so an unknown option beside --help is still refused.
    if (!parser.parse(arguments))
        return {CommandLine::Action::refused, parser.errorText()};
    if (parser.isSet(help))
        return {CommandLine::Action::help, helpText()};
    // Reached only without --help, which wins when both are given.
    if (parser.isSet(version))
        return {CommandLine::Action::version,
                QStringLiteral("Vorantis %1\n").arg(QString::fromLatin1(kVersion))};
    return {};
}

} // namespace host
