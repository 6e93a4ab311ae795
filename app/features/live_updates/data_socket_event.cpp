/*
 * Turns one JSON text frame into a typed event, chosen by its "type" member. A frame that breaks a
 * rule yields no event instead of an exception, so the socket can drop it and read on.
 */
#include "app/features/live_updates/data_socket_event.h"

#include "lib/json/reader.h"
#include "lib/json/value_text.h"

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace {

// A member as text; absent or null gives the empty text.
QString textOf(const boost::json::value *v)
{
    return v && !v->is_null() ? json::valueText(*v) : QString();
}

// Strings, booleans and null give nothing; a real number loses its fraction, so 7.9 becomes 7.
std::optional<qint64> wholeNumber(const boost::json::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->as_int64();
    // 9223372036854775808 is one past the largest qint64 and is refused, as the cast would turn it
    // negative.
    if (v->is_uint64())
        return v->as_uint64() > quint64(std::numeric_limits<qint64>::max())
                   ? std::nullopt
                   : std::optional<qint64>(qint64(v->as_uint64()));
    if (v->is_double()) {
        const double d = std::trunc(v->as_double());
        // Beyond the 64-bit range there is no sequence number to keep.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

} // namespace

std::optional<DataSocketEvent> tryParseDataSocketEvent(const QString &textFrame)
{
    // Needs a name of its own: the view passed to the parser points into these bytes.
    const QByteArray utf8 = textFrame.toUtf8();
    auto parsed = json::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto &frame = parsed->as_object();
    const QString type = textOf(frame.if_contains("type"));

    if (type == QLatin1String("data")) {
        const QString key = textOf(frame.if_contains("key"));
        const auto seq = wholeNumber(frame.if_contains("seq"));
        auto *response = frame.if_contains("response");
        // Tests whether seq is present, not its value, so a sequence number of 0 is accepted.
        if (key.isEmpty() || !seq || !response || !response->is_object())
            return std::nullopt;
        // Moved, not copied: a large pushed answer is held once.
        return DataEvent{key, *seq, std::move(response->as_object())};
    }
    if (type == QLatin1String("invalidate")) {
        const auto *keys = frame.if_contains("keys");
        InvalidateEvent event;
        // Absent or null keys still make an event with an empty list, for which DataLiveSync
        // advances the live edge; any other non-array rejects the frame.
        if (keys && !keys->is_null()) {
            if (!keys->is_array())
                return std::nullopt;
            // Null and empty entries are skipped one by one: ["a", null, ""] gives just a.
            for (const auto &k : keys->as_array())
                if (const QString text = textOf(&k); !text.isEmpty())
                    event.keys << text;
        }
        return event;
    }
    if (type == QLatin1String("ping"))
        return PingEvent{};
    return std::nullopt;
}

// Leaves out the response, which can be large. The last return takes whatever the two checks above
// did not match, so a new event type needs its own check or it prints as a ping.
QString debugText(const DataSocketEvent &event)
{
    if (const auto *d = std::get_if<DataEvent>(&event))
        return QStringLiteral("DataEvent(%1, seq=%2)").arg(d->key).arg(d->seq);
    if (const auto *i = std::get_if<InvalidateEvent>(&event))
        return QStringLiteral("InvalidateEvent([%1])").arg(i->keys.join(QStringLiteral(", ")));
    return QStringLiteral("PingEvent()");
}

} // namespace vo
