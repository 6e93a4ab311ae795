#include "lib/crash/event.h"

#include "lib/crash/dsn.h"

#include <QUuid>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace crash {

namespace json = boost::json;

namespace {

json::string str(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return json::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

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
    return QStringLiteral("error");
}

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString isoTimestamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

json::object eventPayload(const Event &event, const SdkInfo &sdk)
{
    json::object o;
    o["event_id"] = str(event.eventId);
    o["timestamp"] = str(isoTimestamp(event.timestamp));
    o["platform"] = str(event.platform);
    o["level"] = str(levelName(event.level));
    if (!event.environment.isEmpty())
        o["environment"] = str(event.environment);
    if (!event.release.isEmpty())
        o["release"] = str(event.release);

    json::array values;
    for (const ExceptionValue &e : event.exceptions) {
        json::object v;
        v["type"] = str(e.type);
        v["value"] = str(e.value);
        if (!e.frames.isEmpty()) {
            json::array frames;
            for (const QString &f : e.frames)
                frames.push_back(json::object{{"function", str(f)}});
            v["stacktrace"] = json::object{{"frames", std::move(frames)}};
        }
        values.push_back(std::move(v));
    }
    if (!values.empty())
        o["exception"] = json::object{{"values", std::move(values)}};

    json::array crumbs;
    for (const Breadcrumb &b : event.breadcrumbs) {
        json::object c;
        c["timestamp"] = str(isoTimestamp(b.timestamp));
        c["level"] = str(levelName(b.level));
        if (!b.category.isEmpty())
            c["category"] = str(b.category);
        c["message"] = str(b.message);
        crumbs.push_back(std::move(c));
    }
    if (!crumbs.empty())
        o["breadcrumbs"] = json::object{{"values", std::move(crumbs)}};

    if (!event.contexts.empty())
        o["contexts"] = event.contexts;
    o["sdk"] = json::object{{"name", str(sdk.name)}, {"version", str(sdk.version)}};
    return o;
}

QByteArray encodeEnvelope(const Event &event, const Dsn &dsn, const SdkInfo &sdk, const QDateTime &sentAt)
{
    json::object header;
    header["event_id"] = str(event.eventId);
    header["dsn"] = str(dsn.text());
    header["sent_at"] = str(isoTimestamp(sentAt));
    header["sdk"] = json::object{{"name", str(sdk.name)}, {"version", str(sdk.version)}};

    const std::string payload = json::serialize(eventPayload(event, sdk));
    json::object item;
    item["type"] = "event";
    item["content_type"] = "application/json";
    item["length"] = payload.size();

    return line(header) + line(item) + QByteArray(payload.data(), static_cast<qsizetype>(payload.size())) +
           '\n';
}

QByteArray authHeader(const Dsn &dsn, const SdkInfo &sdk)
{
    return QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=%2/%3")
        .arg(dsn.publicKey, sdk.name, sdk.version)
        .toUtf8();
}

} // namespace crash
