#pragma once

// One announcement of the site Grafana's dashboard-change channel: a dashboard
// was added, saved or deleted.

#include <QDateTime>
#include <QString>

#include <boost/json/object.hpp>

#include <optional>
#include <stdexcept>

namespace vo {

enum class DashboardChangeAction { added, updated, removed };

// A publication whose fields are missing, mistyped or unknown.
class DashboardChangeFormatError : public std::runtime_error {
public:
    explicit DashboardChangeFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The wire text is the name itself; anything else fails with
// "unknown dashboard change action: <text>".
DashboardChangeAction dashboardChangeActionFromWire(const QString &text);
QString dashboardChangeActionName(DashboardChangeAction action);

struct DashboardChangeEvent {
    DashboardChangeAction action = DashboardChangeAction::updated;
    QString dashboardUid;
    qint64 version = 0;
    QDateTime timestamp; // UTC
    QString title;       // empty when not given

    bool operator==(const DashboardChangeEvent &) const = default;

    // Fails with DashboardChangeFormatError on a missing or mistyped field.
    static DashboardChangeEvent fromJson(const boost::json::object &json);
    // UTF-8 JSON bytes to an event, or none for anything malformed.
    static std::optional<DashboardChangeEvent> tryDecode(const QByteArray &bytes);
};

// "DashboardChangeEvent(updated, <uid>, v<version>)"
QString debugText(const DashboardChangeEvent &event);

} // namespace vo
