// The backend's two sockets: a frame of the data socket and one of the alert
// socket (the input is read as either). An event names what it is about (a
// key, a site and an alert), and written back in the wire's form it reads
// back equal; an alert's notification carries its site there and back.

#include "app/core/deep_links/navigation_target.h"
#include "app/features/alerts/alert_socket_event.h"
#include "app/features/live_updates/data_socket_event.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

#include <boost/json.hpp>

namespace {

using vo::fuzz::require;

QString written(const boost::json::object &frame)
{
    return QString::fromUtf8(json::serialize(frame));
}

void checkData(const QString &frame)
{
    const auto event = vo::tryParseDataSocketEvent(frame);
    if (!event)
        return;
    boost::json::object again;
    if (const auto *data = std::get_if<vo::DataEvent>(&*event)) {
        require(!data->key.isEmpty(), "data names its key", frame);
        again = {{"type", "data"},
                 {"key", json::fromQString(data->key)},
                 {"seq", data->seq},
                 {"response", data->response}};
    } else if (const auto *invalidate = std::get_if<vo::InvalidateEvent>(&*event)) {
        boost::json::array keys;
        for (const QString &key : invalidate->keys) {
            require(!key.isEmpty(), "an invalidation names its keys", frame);
            keys.push_back(json::fromQString(key));
        }
        again = {{"type", "invalidate"}, {"keys", std::move(keys)}};
    } else {
        again = {{"type", "ping"}};
    }
    const QString text = written(again);
    require(vo::tryParseDataSocketEvent(text) == event, "a data frame written reads back equal", text);
    (void)vo::debugText(*event);
}

void checkAlert(const QString &frame)
{
    using vo::alerts::AlertSocketEvent;
    using vo::alerts::AlertSocketKind;
    const auto event = AlertSocketEvent::tryParse(frame);
    if (!event)
        return;
    require(!event->clientId.isEmpty() && !event->alertId.isEmpty(), "an alert names its site and id", frame);
    require(event->tag() == event->clientId + u':' + event->alertId, "the tag is site and id", frame);
    boost::json::object again{{"clientId", json::fromQString(event->clientId)},
                              {"alertId", json::fromQString(event->alertId)},
                              {"summary", json::fromQString(event->summary)}};
    if (event->kind == AlertSocketKind::created) {
        again["type"] = "alert";
    } else {
        again["type"] = "alert_status";
        again["status"] = event->kind == AlertSocketKind::acknowledged ? "acknowledged" : "closed";
    }
    const QString text = written(again);
    require(AlertSocketEvent::tryParse(text) == event, "an alert frame written reads back equal", text);
    (void)event->toString();

    // The local notification of a new alert opens the alerts of its site.
    const vo::NavigationTarget target{event->clientId, QStringLiteral("/alerts")};
    require(vo::decodeAppLinkTarget(vo::encodeAppLinkTarget(target)) == target,
            "the notification carries the alert's site", event->clientId);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QString frame = vo::fuzz::utf8(vo::fuzz::bytes(data, size));
    checkData(frame);
    checkAlert(frame);
    return 0;
}
