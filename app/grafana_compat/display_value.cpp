/*
 * Gives display values a readable text form and a hash that agrees with their equality.
 */
#include "app/grafana_compat/display_value.h"

#include "lib/json/js_number.h"

#include <QHash>

namespace vo {

namespace {

QString optText(const std::optional<QString> &s) { return s ? *s : QStringLiteral("null"); }
QString optNumber(const std::optional<double> &d) { return d ? json::jsNumberToString(*d) : QStringLiteral("null"); }

} // namespace

QString DisplayValue::toString() const
{
    // One arg call fills all places in a single pass, so a "%2" inside the text is not expanded
    // again.
    return QStringLiteral("DisplayValue(text: %1, numeric: %2, prefix: %3, suffix: %4, color: %5, percent: %6, title: %7)")
        .arg(text, json::jsNumberToString(numeric), optText(prefix), optText(suffix), optText(color),
             optNumber(percent), optText(title));
}

size_t qHash(const DisplayValue &v, size_t seed) noexcept
{
    // NaN hashes as one value so that equal display values hash alike.
    const auto num = [](double d) { return std::isnan(d) ? size_t(0x7ff8) : ::qHash(d == 0 ? 0.0 : d); };
    size_t h = seed;
    // An absent part hashes like an empty one, which equality tells apart; that costs only a
    // collision. The title is left out because equality ignores it.
    h = ::qHashMulti(h, v.text, v.prefix.value_or(QString()), v.suffix.value_or(QString()), v.color.value_or(QString()));
    h ^= num(v.numeric) + 0x9e3779b9 + (h << 6) + (h >> 2);
    h ^= (v.percent ? num(*v.percent) : size_t(1)) + 0x9e3779b9 + (h << 6) + (h >> 2);
    return h;
}

} // namespace vo
