#pragma once

#include <QStringList>
#include <QUrl>

#include <optional>

namespace vo {

// The backend named on the command line with --backend URL (or --backend=URL).
// Only https, or plain http towards a loopback address, is accepted: a token
// must never travel in the clear to another machine.
struct BackendOverride {
    std::optional<QUrl> url;
    QString error; // non-empty when the argument was given but refused
};

BackendOverride parseBackendOverride(const QStringList &arguments);

// True for localhost, 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host);

} // namespace vo
