/*
 * Compares, prints and hashes formatted values, with equality and hash kept in step: NaN matches
 * NaN, and the title counts in neither.
 */
#include "app/domain/entities/display_value.h"

#include <QHash>

namespace vo {

namespace {
// Plain == is false for two NaNs, which would make a value without a number differ from its own
// copy.
bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

QString optText(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
} // namespace

bool DisplayValue::operator==(const DisplayValue &o) const
{
    return text == o.text && sameNumber(numeric, o.numeric) && prefix == o.prefix && suffix == o.suffix
           && color == o.color && percent.has_value() == o.percent.has_value()
           && (!percent || sameNumber(*percent, *o.percent));
}

QString DisplayValue::toString() const
{
    return QStringLiteral("DisplayValue(text: %1, numeric: %2, prefix: %3, suffix: %4, color: %5, percent: %6, title: %7)")
        .arg(text, QString::number(numeric), optText(prefix), optText(suffix), optText(color),
             percent ? QString::number(*percent) : QStringLiteral("null"), optText(title));
}

size_t qHash(const DisplayValue &v, size_t seed)
{
    // Every NaN gets one fixed hash, whatever its bit pattern, because equal values must hash
    // alike.
    const auto num = [](double d) { return std::isnan(d) ? size_t(0x7ff8) : ::qHash(d); };
    size_t h = ::qHash(v.text, seed);
    h ^= num(v.numeric) + 0x9e3779b9 + (h << 6) + (h >> 2);
    // A missing prefix hashes like an empty one, though equality tells them apart; that costs only
    // a collision.
    h ^= ::qHash(v.prefix.value_or(QString())) + (h << 6);
    h ^= ::qHash(v.suffix.value_or(QString())) + (h << 6);
    h ^= ::qHash(v.color.value_or(QString())) + (h << 6);
    h ^= (v.percent ? num(*v.percent) : size_t(1)) + (h << 6);
    return h;
}

} // namespace vo
