#pragma once

// What the backend's data socket tells the client: fresh data for one cache
// key, keys whose data changed without new frames, or a keep-alive ping.

#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <optional>
#include <variant>

namespace vo {

struct DataEvent {
    QString key; // never empty
    qint64 seq = 0;
    boost::json::object response; // one Grafana query response
    bool operator==(const DataEvent &) const = default;
};

struct InvalidateEvent {
    QStringList keys; // no empty entries
    bool operator==(const InvalidateEvent &) const = default;
};

struct PingEvent {
    bool operator==(const PingEvent &) const = default;
};

using DataSocketEvent = std::variant<DataEvent, InvalidateEvent, PingEvent>;

// One frame to an event, or none for anything malformed or unknown. Only text
// frames are read.
std::optional<DataSocketEvent> tryParseDataSocketEvent(const QString &textFrame);

// "DataEvent(key, seq=n)", "InvalidateEvent([a, b])", "PingEvent()".
QString debugText(const DataSocketEvent &event);

} // namespace vo
