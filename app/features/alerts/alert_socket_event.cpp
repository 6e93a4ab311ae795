/*
 * Parses one text frame of the alert socket into a typed event. A frame that is malformed,
 * incomplete or of an unknown kind yields no event instead of an error, so the caller can simply
 * ignore it.
 */
#include "app/features/alerts/alert_socket_event.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/json/value_text.h"

namespace vo::alerts {

QString alertSocketKindName(AlertSocketKind kind)
{
    switch (kind) {
    case AlertSocketKind::created:
        return QStringLiteral("created");
    case AlertSocketKind::acknowledged:
        return QStringLiteral("acknowledged");
    case AlertSocketKind::closed:
        // Leaves the switch for the shared return, so a value outside the enum reads "closed" as
        // well.
        break;
    }
    return QStringLiteral("closed");
}

QString AlertSocketEvent::toString() const
{
    return QStringLiteral("AlertSocketEvent(") + alertSocketKindName(kind) + QStringLiteral(", ") + tag() +
           u')';
}

std::optional<AlertSocketEvent> AlertSocketEvent::tryParse(const QString &frame)
{
    const QByteArray utf8 = frame.toUtf8();
    // The view points into `utf8`, which therefore has to be a named local and not a temporary.
    const auto value = json::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!value || !value->is_object())
        return std::nullopt;
    const auto &o = value->get_object();
    // A missing key and a null both come out as empty text, so the checks below treat them alike.
    const auto text = [&](std::string_view key) -> QString {
        const auto *v = o.if_contains(key);
        return v && !v->is_null() ? json::valueText(*v) : QString();
    };
    AlertSocketEvent event;
    event.clientId = text("clientId");
    event.alertId = text("alertId");
    if (event.clientId.isEmpty() || event.alertId.isEmpty())
        return std::nullopt;
    const QString type = text("type");
    if (type == QLatin1String("alert")) {
        event.kind = AlertSocketKind::created;
    } else if (type == QLatin1String("alert_status")) {
        // The status counts only for this type: "acknowledged" and "closed" give events, while
        // "alert_status" with any other status, or none, is dropped.
        const QString status = text("status");
        if (status == QLatin1String("acknowledged"))
            event.kind = AlertSocketKind::acknowledged;
        else if (status == QLatin1String("closed"))
            event.kind = AlertSocketKind::closed;
        else
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Unlike the two ids, a missing summary does not drop the event.
    event.summary = withInertDirections(text("summary"));
    return event;
}

} // namespace vo::alerts
