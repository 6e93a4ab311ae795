/*
 * Turns an event into the bytes posted to the server. encodeEnvelope() writes a header line and an
 * item line, then the payload that eventPayload() builds. Optional parts that are empty are left
 * out rather than sent as empty values. Nothing here fills in a missing id or time, so the caller
 * must complete the event first.
 */
#include "lib/crash/event.h"

#include "lib/crash/dsn.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <QUuid>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace crash {

namespace json = boost::json;
using ::json::fromQString;

namespace {

// The serializer escapes line breaks inside strings, so the object stays on one line and the
// newline added here is the only one.
QByteArray line(const json::object &object)
{
    const std::string text = json::serialize(object);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size())) + '\n';
}

} // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::fatal:
        return QStringLiteral("fatal");
    case Level::error:
        return QStringLiteral("error");
    case Level::warning:
        return QStringLiteral("warning");
    case Level::info:
        return QStringLiteral("info");
    case Level::debug:
        return QStringLiteral("debug");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("error");
}

QString newEventId()
{
    // Id128 gives the 32 digits without the braces and dashes of the usual form.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString isoTimestamp(const QDateTime &time)
{
    return wiretime::isoMillisUtc(time);
}

json::object eventPayload(const Event &event, const SdkInfo &sdk)
{
    json::object o;
    o["event_id"] = fromQString(event.eventId);
    o["timestamp"] = fromQString(isoTimestamp(event.timestamp));
    o["platform"] = fromQString(event.platform);
    o["level"] = fromQString(levelName(event.level));
    if (!event.environment.isEmpty())
        o["environment"] = fromQString(event.environment);
    if (!event.release.isEmpty())
        o["release"] = fromQString(event.release);

    json::array values;
    // The chain and its frames are written in the order given, since their order carries the
    // meaning.
    for (const ExceptionValue &e : event.exceptions) {
        json::object v;
        v["type"] = fromQString(e.type);
        v["value"] = fromQString(e.value);
        if (!e.frames.isEmpty()) {
            json::array frames;
            for (const QString &f : e.frames)
                frames.push_back(json::object{{"function", fromQString(f)}});
            v["stacktrace"] = json::object{{"frames", std::move(frames)}};
        }
        values.push_back(std::move(v));
    }
    if (!values.empty())
        o["exception"] = json::object{{"values", std::move(values)}};

    json::array crumbs;
    for (const Breadcrumb &b : event.breadcrumbs) {
        json::object c;
        c["timestamp"] = fromQString(isoTimestamp(b.timestamp));
        c["level"] = fromQString(levelName(b.level));
        if (!b.category.isEmpty())
            c["category"] = fromQString(b.category);
        c["message"] = fromQString(b.message);
        crumbs.push_back(std::move(c));
    }
    if (!crumbs.empty())
        o["breadcrumbs"] = json::object{{"values", std::move(crumbs)}};

    if (!event.contexts.empty())
        o["contexts"] = event.contexts;
    o["sdk"] = json::object{{"name", fromQString(sdk.name)}, {"version", fromQString(sdk.version)}};
    return o;
}

QByteArray encodeEnvelope(const Event &event, const Dsn &dsn, const SdkInfo &sdk, const QDateTime &sentAt)
{
    json::object header;
    header["event_id"] = fromQString(event.eventId);
    header["dsn"] = fromQString(dsn.text());
    header["sent_at"] = fromQString(isoTimestamp(sentAt));
    header["sdk"] = json::object{{"name", fromQString(sdk.name)}, {"version", fromQString(sdk.version)}};

    // Serialized before the item header is filled in, because that header must state its size.
    const std::string payload = json::serialize(eventPayload(event, sdk));
    json::object item;
    item["type"] = "event";
    item["content_type"] = "application/json";
    // Counts UTF-8 bytes, not characters, and leaves out the final newline: {"a":"é"} counts 10,
    // not 9.
    item["length"] = payload.size();

    return line(header) + line(item) + QByteArray(payload.data(), static_cast<qsizetype>(payload.size())) +
           '\n';
}

QByteArray authHeader(const Dsn &dsn, const SdkInfo &sdk)
{
    // The three-value arg() fills all places in one pass, so a "%1" inside a name is not replaced
    // again.
    return QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=%2/%3")
        .arg(dsn.publicKey, sdk.name, sdk.version)
        .toUtf8();
}

} // namespace crash
