#pragma once

// What the crash-reporting server receives: events with their exception
// chain and breadcrumb trail, packed in its envelope format.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <vector>

namespace crash {

struct Dsn;

enum class Level { fatal, error, warning, info, debug };

// "fatal", "error", "warning", "info", "debug".
QString levelName(Level level);

struct Breadcrumb {
    QDateTime timestamp; // UTC
    Level level = Level::info;
    QString category;
    QString message;

    bool operator==(const Breadcrumb &) const = default;
};

struct ExceptionValue {
    QString type;
    QString value;
    // Function names, outermost caller first; empty when there is no trace.
    QStringList frames;

    bool operator==(const ExceptionValue &) const = default;
};

struct Event {
    QString eventId;     // 32 lowercase hexadecimal digits
    QDateTime timestamp; // UTC
    Level level = Level::error;
    QString platform = QStringLiteral("native");
    QString environment;
    QString release;
    // The chain of exceptions, the cause first and the one caught last.
    std::vector<ExceptionValue> exceptions;
    // Oldest first.
    std::vector<Breadcrumb> breadcrumbs;
    // Named context objects ("os", "app", …).
    boost::json::object contexts;
};

struct SdkInfo {
    QString name;
    QString version;
};

// A fresh event id.
QString newEventId();

// Instants as the server reads them: "2026-03-14T09:30:00.000Z".
QString isoTimestamp(const QDateTime &time);

// The event's JSON payload.
boost::json::object eventPayload(const Event &event, const SdkInfo &sdk);

// One envelope holding the event: the envelope header, the item header and the payload, one line each.
QByteArray encodeEnvelope(const Event &event, const Dsn &dsn, const SdkInfo &sdk, const QDateTime &sentAt);

// The value of the X-Sentry-Auth header for a client of that name.
QByteArray authHeader(const Dsn &dsn, const SdkInfo &sdk);

} // namespace crash
