/*
 * Showing a field is split in two: the constructor settles unit, formatter, colour scale and
 * mappings once, and the call operator runs a value through them in a fixed order. Date texts
 * become milliseconds first, then come value mappings, then the unit formatter and colour scale,
 * and last the plain-text and colour fallbacks. A mapped text or colour wins over a computed one
 * unless it is empty.
 */
#include "app/grafana_compat/display_processor.h"

#include "app/grafana_compat/js_coercion.h"
#include "app/grafana_compat/value_mappings.h"
#include "lib/json/reader.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace vo {

namespace {

bool isDateUnitId(const QString &unit)
{
    static const QSet<QString> ids{
        QStringLiteral("dateTimeAsIso"),   QStringLiteral("dateTimeAsIsoNoDateIfToday"),
        QStringLiteral("dateTimeAsUS"),    QStringLiteral("dateTimeAsUSNoDateIfToday"),
        QStringLiteral("dateTimeAsLocal"), QStringLiteral("dateTimeAsLocalNoDateIfToday"),
        QStringLiteral("dateTimeFromNow"),
    };
    return ids.contains(unit) || unit.startsWith(QLatin1String("time:"));
}

double epochSeconds(const boost::json::value &v)
{
    if (auto n = jsonNumber(v))
        return *n / 1000;
    if (v.is_string())
        if (auto ms = parseDateTimeText(json::toQString(v.get_string())))
            return *ms / 1000;
    return std::numeric_limits<double>::quiet_NaN();
}

std::optional<int> toInt(const std::optional<qint64> &v)
{
    if (!v)
        return std::nullopt;
    // Clamping before the cast keeps a huge stored count from wrapping in the narrower int.
    return int(std::clamp<qint64>(*v, -1000, 1000));
}

} // namespace

DisplayProcessor::DisplayProcessor(const Field &field, const ColorNameResolver &theme) : m_theme(&theme)
{
    const auto &config = field.config;
    m_unit = config ? config->unit.value_or(QString()) : QString();
    m_dateUnit = isDateUnitId(m_unit);
    // A time field without a date unit gets the system date format, whatever other unit its
    // configuration names.
    if (field.type == FieldType::time && !m_dateUnit) {
        m_dateUnit = true;
        m_unit = QStringLiteral("dateTimeAsSystem");
        if (field.values.size() > 1) {
            const auto &v = field.values;
            // The first and last values stand for the whole range: 0 and 30000 ms are 30 s apart,
            // so milliseconds are shown. An unreadable end makes the span NaN, the comparison
            // fails and they stay off.
            const double span = std::fabs(epochSeconds(v.jsonAt(v.size() - 1)) - epochSeconds(v.jsonAt(0)));
            m_showMs = span < 60;
        }
    }
    m_trim = !m_dateUnit && !m_unit.startsWith(QLatin1String("currency")) && !m_unit.startsWith(QLatin1String("bool")) &&
             m_unit != QLatin1String("locale") && field.type == FieldType::number && !(config && config->decimals);
    m_stringUnit = m_unit == QLatin1String("string");
    m_formatter = getValueFormat(m_unit.isEmpty() ? QStringLiteral("none") : m_unit);
    m_scale = getScaleCalculator(field, theme);
    if (config) {
        m_mappings = config->mappings;
        m_decimals = toInt(config->decimals);
        m_noValue = config->noValue;
    }
}

DisplayValue DisplayProcessor::operator()(const boost::json::value &input, std::optional<int> adjacentDecimals) const
{
    boost::json::value replaced;
    const boost::json::value *value = &input;
    // The milliseconds replace the text from here on, so mappings and the plain-text fallback see
    // the number.
    if (m_dateUnit && input.is_string()) {
        const auto ms = parseDateTimeText(json::toQString(input.get_string()));
        replaced = ms ? *ms : std::numeric_limits<double>::quiet_NaN();
        value = &replaced;
    }

    DisplayValue out;
    // NaN for the string unit skips the formatter and the value's own scale colour below, even for
    // real numbers.
    out.numeric = m_stringUnit ? std::numeric_limits<double>::quiet_NaN() : anyToNumber(*value);
    std::optional<QString> text;
    if (m_mappings && !m_mappings->empty()) {
        if (auto r = getValueMappingResult(*m_mappings, *value)) {
            text = r->text;
            if (r->color)
                out.color = m_theme->getColorByName(r->color);
        }
    }

    if (!std::isnan(out.numeric)) {
        // Booleans keep their own word as text but still take a scale colour, as 1 or 0.
        if (!text && !value->is_bool()) {
            FormattedParts parts;
            if (m_trim && adjacentDecimals) {
                FormatOptions o;
                o.decimals = adjacentDecimals;
                o.showMs = m_showMs;
                parts = m_formatter(out.numeric, o);
                // Adjacent values share their decimals, but trailing zeros go: 60.00 shows as 60.
                const double readBack = jsNumberCoerce(parts.text);
                if (!std::isnan(readBack))
                    parts.text = lodashToString(boost::json::value(readBack));
            } else {
                FormatOptions o;
                o.decimals = m_decimals;
                o.showMs = m_showMs;
                parts = m_formatter(out.numeric, o);
            }
            text = parts.text;
            out.prefix = parts.prefix;
            out.suffix = parts.suffix;
        }
        if (!out.color) {
            const auto scaled = m_scale(out.numeric);
            out.color = scaled.color;
            out.percent = scaled.percent;
        }
    }

    // The outer list is joined with a comma and a space, nested ones by lodashToString: [1,[2,3]]
    // becomes "1, 2,3".
    if (!text && value->is_array()) {
        QStringList items;
        for (const auto &item : value->get_array())
            items << lodashToString(item);
        text = items.join(QLatin1String(", "));
    }
    if (!text)
        text = lodashToString(*value);
    // Null gives an empty text too, so noValue covers both.
    if (text->isEmpty())
        text = m_noValue.value_or(QString());
    out.text = *text;

    if (!out.color || out.color->isEmpty()) {
        // The scale's answer for minus infinity does not depend on the value, so it is computed
        // once and kept. This is an unsynchronised write inside a const method.
        if (!m_minusInfinity)
            m_minusInfinity = m_scale(-std::numeric_limits<double>::infinity());
        out.color = m_minusInfinity->color;
        out.percent = m_minusInfinity->percent;
    }
    return out;
}

} // namespace vo
