/*
 * Turns channel bytes into a typed change event in two layers. tryDecode() checks the UTF-8 and
 * the JSON, then passes the object to fromJson(), whose helpers throw a format error naming the
 * field at fault. tryDecode() turns that error into an empty result, while direct callers of
 * fromJson() have to catch it. Fields it doesn't know are ignored.
 */
#include "app/features/live_updates/dashboard_change_event.h"

#include "app/domain/entities/inert_text.h"

#include <QStringDecoder>

#include <boost/json.hpp>

#include <cmath>

namespace vo {

namespace {

QString textOf(const boost::json::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The reference points into `json` and must not outlive it. A JSON null counts as present here;
// the callers' type checks refuse it.
const boost::json::value &required(const boost::json::object &json, const char *key)
{
    const auto *v = json.if_contains(key);
    if (!v)
        throw DashboardChangeFormatError(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return *v;
}

QString requiredText(const boost::json::object &json, const char *key)
{
    const auto &v = required(json, key);
    if (!v.is_string())
        throw DashboardChangeFormatError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return textOf(v.as_string());
}

// A JSON number truncated toward zero; a number beyond 64 bits is refused,
// not wrapped.
qint64 requiredWhole(const boost::json::object &json, const char *key)
{
    const auto &v = required(json, key);
    if (v.is_int64())
        return v.as_int64();
    if (v.is_uint64() && v.as_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v.as_uint64());
    if (v.is_double()) {
        // Takes forms such as 3.0 or 1.7e12; 5.9 becomes 5 and -5.9 becomes -5. The bound lies
        // just inside the qint64 limit of about 9.223e18, because that limit rounds up to 2^63 as
        // a double and casting it would be undefined.
        const double d = std::trunc(v.as_double());
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18)
            return qint64(d);
    }
    throw DashboardChangeFormatError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
}

} // namespace

DashboardChangeAction dashboardChangeActionFromWire(const QString &text)
{
    if (text == QLatin1String("added"))
        return DashboardChangeAction::added;
    if (text == QLatin1String("updated"))
        return DashboardChangeAction::updated;
    if (text == QLatin1String("removed"))
        return DashboardChangeAction::removed;
    throw DashboardChangeFormatError(QStringLiteral("unknown dashboard change action: ") + text);
}

QString dashboardChangeActionName(DashboardChangeAction action)
{
    switch (action) {
    case DashboardChangeAction::added:
        return QStringLiteral("added");
    case DashboardChangeAction::updated:
        return QStringLiteral("updated");
    case DashboardChangeAction::removed:
        return QStringLiteral("removed");
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new action isn't handled.
    return {};
}

DashboardChangeEvent DashboardChangeEvent::fromJson(const boost::json::object &json)
{
    DashboardChangeEvent e;
    e.action = dashboardChangeActionFromWire(requiredText(json, "action"));
    e.dashboardUid = requiredText(json, "dashboardUid");
    e.version = requiredWhole(json, "version");
    e.timestamp = QDateTime::fromMSecsSinceEpoch(requiredWhole(json, "timestamp"), Qt::UTC);
    // A null title counts as not given and leaves the field empty; any other non-string fails the
    // whole event.
    if (const auto *title = json.if_contains("title"); title && !title->is_null()) {
        if (!title->is_string())
            throw DashboardChangeFormatError(QStringLiteral("\"title\" is not a string"));
        e.title = withInertDirections(textOf(title->as_string()));
    }
    return e;
}

std::optional<DashboardChangeEvent> DashboardChangeEvent::tryDecode(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, where a stateful
    // decoder would keep it for the next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs in this conversion to QString, so hasError() means something only after
    // it.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    // Parsed from the re-encoded text, not from `bytes`: the decoder drops a leading byte order
    // mark, which the JSON parser would refuse.
    const QByteArray clean = text.toUtf8();
    boost::system::error_code ec;
    const auto v = boost::json::parse(std::string_view(clean.constData(), size_t(clean.size())), ec);
    if (ec || !v.is_object())
        return std::nullopt;
    try {
        return fromJson(v.as_object());
    } catch (const DashboardChangeFormatError &) {
        return std::nullopt;
    }
}

QString debugText(const DashboardChangeEvent &event)
{
    return QStringLiteral("DashboardChangeEvent(%1, %2, v%3)")
        .arg(dashboardChangeActionName(event.action), event.dashboardUid)
        .arg(event.version);
}

} // namespace vo
