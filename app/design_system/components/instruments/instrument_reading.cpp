/*
 * Compares, hashes and prints instrument readings and their segments, and decides whether a mapped
 * state's colour signals. Equality and hashing must be changed together: a field that equality
 * ignores but the hash still mixes in would give equal readings different hashes, while the
 * reverse only adds collisions. Both treat a NaN value as one value, so a reading without a number
 * equals its own copy. The text functions build on one another, from reals and enumerators up to a
 * whole reading.
 */
#include "app/design_system/components/instruments/instrument_reading.h"

#include <QHash>
#include <QHashFunctions>
#include <QLocale>

#include <cmath>

namespace vo {

namespace {

// Reals as the diagnostics print them: whole numbers keep one decimal ("16.0").
QString realText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // 16 prints as "16.0". Whole numbers from 1e21 up fall through to the exponent form, which
    // avoids long runs of digits.
    if (v == std::trunc(v) && std::abs(v) < 1e21)
        return QString::number(v, 'f', 1);
    // The fewest digits that still read back as the same double, so 0.1 stays "0.1".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString optionalRealText(const std::optional<double> &v)
{
    return v ? realText(*v) : QStringLiteral("null");
}

// Shifting the seed into the sum makes the order of the calls count, so swapping two fields'
// hashes normally gives another result.
std::size_t combine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// NaN has many bit patterns, yet sameValue() counts them as equal; hashing a fixed text gives them
// all one hash.
std::size_t hashReal(double v)
{
    return std::isnan(v) ? qHash(QStringLiteral("NaN")) : qHash(v);
}

// The extra combine step keeps a present text whose own hash is 0 apart from an absent one, which
// hashes to 0.
std::size_t hashText(const std::optional<QString> &s)
{
    return s ? combine(1, qHash(*s)) : 0;
}

std::size_t hashReal(const std::optional<double> &v)
{
    return v ? combine(1, hashReal(*v)) : 0;
}

bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

QString diagnosticText(InstrumentFamily family)
{
    switch (family) {
    case InstrumentFamily::neutral:
        return QStringLiteral("InstrumentFamily.neutral");
    case InstrumentFamily::warning:
        return QStringLiteral("InstrumentFamily.warning");
    case InstrumentFamily::alarm:
        return QStringLiteral("InstrumentFamily.alarm");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks its case.
    return {};
}

QString diagnosticText(InstrumentDirection direction)
{
    switch (direction) {
    case InstrumentDirection::none:
        return QStringLiteral("InstrumentDirection.none");
    case InstrumentDirection::high:
        return QStringLiteral("InstrumentDirection.high");
    case InstrumentDirection::low:
        return QStringLiteral("InstrumentDirection.low");
    }
    return {};
}

QString diagnosticText(InstrumentDensity density)
{
    return density == InstrumentDensity::compact ? QStringLiteral("InstrumentDensity.compact")
                                                 : QStringLiteral("InstrumentDensity.comfortable");
}

QString diagnosticText(InstrumentForm form)
{
    switch (form) {
    case InstrumentForm::ledger:
        return QStringLiteral("InstrumentForm.ledger");
    case InstrumentForm::stacked:
        return QStringLiteral("InstrumentForm.stacked");
    case InstrumentForm::comfortable:
        return QStringLiteral("InstrumentForm.comfortable");
    case InstrumentForm::phone:
        return QStringLiteral("InstrumentForm.phone");
    }
    return {};
}

bool InstrumentSegment::operator==(const InstrumentSegment &other) const
{
    return band.from == other.band.from && band.to == other.band.to && band.color == other.band.color &&
           family == other.family;
}

QString InstrumentReading::valueText() const
{
    return prefix.value_or(QString()) + text;
}

QString InstrumentReading::unit() const
{
    return suffix.value_or(QString()).trimmed();
}

// Only value goes through sameValue(); a NaN in min, max or a band edge still makes two readings
// differ.
bool InstrumentReading::operator==(const InstrumentReading &o) const
{
    return label == o.label && text == o.text && prefix == o.prefix && suffix == o.suffix &&
           sameValue(value, o.value) && family == o.family && direction == o.direction && outer == o.outer &&
           mapped == o.mapped && mappedText == o.mappedText && lit == o.lit && min == o.min && max == o.max &&
           segments == o.segments && activeBandIndex == o.activeBandIndex && pegged == o.pegged &&
           stale == o.stale && noData == o.noData && limitText == o.limitText && isPrimary == o.isPrimary &&
           marks == o.marks;
}

QString diagnosticText(const InstrumentSegment &segment)
{
    return QStringLiteral("InstrumentSegment([%1, %2) %3)")
        .arg(realText(segment.band.from), realText(segment.band.to), diagnosticText(segment.family));
}

QString diagnosticText(const InstrumentReading &r)
{
    QString s = QStringLiteral("InstrumentReading(") + r.label + QStringLiteral(": \"") + r.valueText() +
                QStringLiteral("\" ") + r.unit() + QLatin1Char(' ') + diagnosticText(r.family) +
                QLatin1Char(' ') + diagnosticText(r.direction);
    if (r.outer)
        s += QStringLiteral(" outer");
    if (r.mapped)
        s += QStringLiteral(" mapped");
    if (r.noData)
        s += QStringLiteral(" noData");
    if (r.stale)
        s += QStringLiteral(" stale");
    if (r.pegged)
        s += QStringLiteral(" pegged");
    s += QStringLiteral(" active=") +
         (r.activeBandIndex ? QString::number(*r.activeBandIndex) : QStringLiteral("null"));
    s += QStringLiteral(" domain=[") + optionalRealText(r.min) + QStringLiteral(", ") +
         optionalRealText(r.max) + QStringLiteral("])");
    return s;
}

std::size_t hashOf(const InstrumentSegment &s)
{
    std::size_t h = hashReal(s.band.from);
    h = combine(h, hashReal(s.band.to));
    h = combine(h, qHash(quint64(s.band.color.rgba64())));
    return combine(h, std::size_t(s.family));
}

std::size_t hashOf(const InstrumentReading &r)
{
    std::size_t h = qHash(r.label);
    for (std::size_t part :
         {qHash(r.text), hashText(r.prefix), hashText(r.suffix), hashReal(r.value), std::size_t(r.family),
          std::size_t(r.direction), std::size_t(r.outer), std::size_t(r.mapped), hashText(r.mappedText),
          std::size_t(r.lit), hashReal(r.min), hashReal(r.max)})
        h = combine(h, part);
    for (const InstrumentSegment &s : r.segments)
        h = combine(h, hashOf(s));
    // Band 0 must hash differently from no active band, hence the same marking step as for
    // optional texts.
    h = combine(h, r.activeBandIndex ? combine(1, std::size_t(*r.activeBandIndex)) : 0);
    for (std::size_t part : {std::size_t(r.pegged), std::size_t(r.stale), std::size_t(r.noData),
                             hashText(r.limitText), std::size_t(r.isPrimary)})
        h = combine(h, part);
    return h;
}

// The name is judged first and can only rule a state out; a name that passes still needs a
// visible, saturated colour.
bool mappedStateIsLit(const std::optional<QColor> &color, const std::optional<QString> &colorName)
{
    if (colorName) {
        QString name = colorName->trimmed().toLower();
        // A hex name says nothing about the hue family, so it is left to the colour test.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#'))) {
            // At most one shade prefix is removed, so "semi-dark-gray" and "light-gray" both
            // become "gray" and count as not lit.
            for (const char *prefix : {"super-light-", "light-", "semi-dark-", "dark-"}) {
                if (name.startsWith(QLatin1String(prefix))) {
                    name.remove(0, qsizetype(qstrlen(prefix)));
                    break;
                }
            }
            static const QStringList dark = {QStringLiteral("text"), QStringLiteral("gray"),
                                             QStringLiteral("grey"), QStringLiteral("transparent")};
            if (dark.contains(name))
                return false;
        }
    }
    if (!color || !color->isValid())
        return false;
    if (color->alpha() == 0)
        return false;
    // Greyish colours fall below the limit: rgb(110, 120, 130) has a saturation of 20/240, about
    // 0.08, and is not lit, while rgb(100, 120, 140) has 40/240, about 0.17, and is.
    return color->toHsl().hslSaturationF() >= 0.15;
}

} // namespace vo
