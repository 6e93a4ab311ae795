/*
 * Turns one JSON value into display text, choosing the form by kind; arrays and objects go through
 * json::serialize, so strings inside them are quoted while a top-level string is not.
 */
#include "lib/json/value_text.h"

#include "lib/json/js_number.h"
#include "lib/json/reader.h"

#include <cmath>

namespace json {

QString valueText(const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::null:
        return QStringLiteral("null");
    case boost::json::kind::bool_:
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::int64:
        return QString::number(v.get_int64());
    case boost::json::kind::uint64:
        return QString::number(v.get_uint64());
    case boost::json::kind::double_: {
        const double d = v.get_double();
        // A whole real such as 5.0 comes back without a point and gets ".0" below; text with an
        // exponent, or a non-finite value, is left alone.
        QString s = jsNumberToString(d);
        // A real stays recognisably real: 5.0, not 5.
        if (std::isfinite(d) && !s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
            s += QStringLiteral(".0");
        return s;
    }
    case boost::json::kind::string:
        return toQString(v.get_string());
    case boost::json::kind::array:
    case boost::json::kind::object:
        return QString::fromUtf8(json::serialize(v));
    }
    return {};
}

} // namespace json
