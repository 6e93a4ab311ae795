#pragma once

#include <QString>
#include <QStringList>

namespace host {

// What the program's arguments ask for, read before the toolkit starts: the
// answers to --help and --version, and the refusal of an option misspelt or
// left without its value, need no display and touch none of the user's files.
struct CommandLine {
    enum class Action { run, help, version, refused };
    Action action = Action::run;
    // What to print: the help, the version line, or why the line was refused.
    QString text;
};

CommandLine readCommandLine(const QStringList &arguments);

// The exit status of a command line the program cannot take (EX_USAGE).
inline constexpr int kUsageExit = 64;

} // namespace host
