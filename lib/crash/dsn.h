#pragma once

// The address of a crash-reporting server project, as its DSN gives it:
// https://<public key>@<host>[:port][/<path>]/<project number>

#include <QString>
#include <QUrl>

#include <optional>

namespace crash {

struct Dsn {
    QString scheme;    // "https" ("http" only towards this machine)
    QString publicKey; // 32 hexadecimal digits
    QString host;
    int port = -1;
    QString pathPrefix; // "" or "/some/path", before the project number
    QString projectId;  // decimal digits

    // <scheme>://<host>[:port]<prefix>/api/<project>/envelope/
    QUrl envelopeUrl() const;
    // The DSN in its canonical text form (it holds only the public key).
    QString text() const;

    bool operator==(const Dsn &) const = default;
};

struct DsnParse {
    std::optional<Dsn> dsn;
    // Why the text is not a usable DSN; empty when it is. Never repeats the text.
    QString error;
};

// Reads a DSN. Anything but the form above (another scheme, a missing or
// malformed key, a secret key, no project number, a query) is refused with a reason.
DsnParse parseDsn(const QString &text);

} // namespace crash
