/*
 * Sorts a colour into neutral, warning or alarm. classifySafetyFamily tries three sources in order
 * and stops at the first that applies: an exact match with a palette colour, then the base of a
 * colour name, then hue and saturation. The decision records which source was used, and familyOf
 * drops that detail for callers that need just the family.
 */
#include "app/rendering/readings/safety_family.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vo {

namespace {

// Hues are computed in floating point, so a colour meant to sit exactly on a boundary may land a
// hair beyond it. (255, 85, 0) has a hue of 20 and must count as alarm.
constexpr double kHueTolerance = 1e-9;

// Greys and weak tints are neutral whatever their hue. (140, 110, 110) has a chroma of 30, and 4 *
// 30 = 120 is below 250, so it is neutral although its hue is pure red.
SafetyFamily familyOfHsl(const QColor &color)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int chroma = max - min;
    if (chroma == 0)
        return SafetyFamily::neutral;
    // HSL saturation below 0.25, in integers so the edge is exact.
    if (4 * chroma < 255 - std::abs(max + min - 255))
        return SafetyFamily::neutral;
    const double h = hslOf(color).first;
    // Hue is a circle, so 350 is as close to red as 10. Alarm thus spans 340 through 0 to 20, and
    // warning runs from there to 65.
    const double fromRed = std::min(h, 360.0 - h);
    if (fromRed <= 20.0 + kHueTolerance)
        return SafetyFamily::alarm;
    if (h <= 65.0 + kHueTolerance)
        return SafetyFamily::warning;
    return SafetyFamily::neutral;
}

} // namespace

QString toString(SafetyFamily family)
{
    switch (family) {
    case SafetyFamily::neutral:
        return QStringLiteral("SafetyFamily.neutral");
    case SafetyFamily::warning:
        return QStringLiteral("SafetyFamily.warning");
    case SafetyFamily::alarm:
        return QStringLiteral("SafetyFamily.alarm");
    }
    return {};
}

QString toString(SafetyFamilyVia via)
{
    switch (via) {
    case SafetyFamilyVia::token:
        return QStringLiteral("SafetyFamilyVia.token");
    case SafetyFamilyVia::name:
        return QStringLiteral("SafetyFamilyVia.name");
    case SafetyFamilyVia::hex:
        return QStringLiteral("SafetyFamilyVia.hex");
    }
    return {};
}

QString SafetyFamilyDecision::toString() const
{
    return QStringLiteral("SafetyFamilyDecision(%1 via %2)").arg(vo::toString(family), vo::toString(via));
}

std::size_t qHash(const SafetyFamilyDecision &d, std::size_t seed) noexcept
{
    return ::qHashMulti(seed, int(d.family), int(d.via));
}

// Strips one shade prefix and lowers the case, so "Semi-Dark-Orange" becomes "orange". Other names
// come back in lower case.
QString grafanaColorBase(const QString &name)
{
    const QString lower = name.toLower();
    for (const char *prefix : {"super-light-", "light-", "semi-dark-", "dark-"}) {
        const QLatin1String p(prefix);
        if (lower.startsWith(p))
            return lower.mid(p.size());
    }
    return lower;
}

bool isGrafanaColorLiteral(const QString &text)
{
    return text.startsWith(QLatin1Char('#')) || text.contains(QLatin1String("rgb"));
}

// Returns the hue in degrees and the saturation from 0 to 1. Greys report a hue of 0, the same as
// red, so check the saturation before trusting the hue.
std::pair<double, double> hslOf(const QColor &color)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const double chroma = max - min;
    const double divisor = 255 - std::abs(max + min - 255);
    // Black and white make the divisor 0 and would otherwise divide by zero.
    const double saturation = (chroma == 0 || divisor == 0) ? 0.0 : chroma / divisor;
    double hue = 0;
    if (chroma != 0) {
        if (max == r) {
            // fmod keeps the sign, so reds leaning to blue come out negative: (255, 0, 85) gives
            // -1/3, which becomes 5 2/3 and a hue of 340.
            double sector = std::fmod((g - b) / chroma, 6.0);
            if (sector < 0)
                sector += 6.0;
            hue = 60.0 * sector;
        } else if (max == g) {
            hue = 60.0 * ((b - r) / chroma + 2.0);
        } else {
            hue = 60.0 * ((r - g) / chroma + 4.0);
        }
        if (hue >= 360.0)
            hue -= 360.0;
    }
    return {hue, saturation};
}

SafetyFamilyDecision classifySafetyFamily(const QColor &color, const VorantisColors &palette,
                                          const std::optional<QString> &grafanaName)
{
    static constexpr SafetyFamilyDecision kAlarmToken{SafetyFamily::alarm, SafetyFamilyVia::token};
    static constexpr SafetyFamilyDecision kWarningToken{SafetyFamily::warning, SafetyFamilyVia::token};

    // The comparison includes alpha, so a translucent palette colour is not matched here.
    const QRgb argb = color.rgba();
    if (argb == palette.alarm.rgba() || argb == palette.alarmDeep.rgba())
        return kAlarmToken;
    if (argb == palette.warning.rgba())
        return kWarningToken;

    if (grafanaName) {
        const QString trimmed = grafanaName->trimmed();
        // Once there is a real name it settles the matter, even an unknown one: "blue" is neutral
        // without a look at the colour. Blank names and literals go on to the hue.
        if (!trimmed.isEmpty() && !isGrafanaColorLiteral(trimmed)) {
            const QString base = grafanaColorBase(trimmed);
            SafetyFamily family = SafetyFamily::neutral;
            if (base == QLatin1String("red"))
                family = SafetyFamily::alarm;
            else if (base == QLatin1String("orange") || base == QLatin1String("yellow"))
                family = SafetyFamily::warning;
            return {family, SafetyFamilyVia::name};
        }
    }
    return {familyOfHsl(color), SafetyFamilyVia::hex};
}

SafetyFamily familyOf(const VorantisColors &palette, const QColor &color,
                      const std::optional<QString> &grafanaName)
{
    return classifySafetyFamily(color, palette, grafanaName).family;
}

} // namespace vo
