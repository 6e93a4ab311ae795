/*
 * Works out what the recorder shows about the limits of its featured pen: the normal zones, the
 * limit lines between zones, and the safety family of the latest reading. The shading and the
 * endpoint both filter the pens with candidatesOf and then ask primaryRecorderPen, so they
 * describe the same pen. For the shading, the pen's config is resolved into a band domain, whose
 * segments recorderBandShadingOf reduces to zones and lines. The text and hash functions make the
 * results printable and usable as keys.
 */
#include "app/rendering/instruments/recorder_shading.h"

#include "app/design_system/tokens/colors.h"
#include "app/grafana_compat/thresholds.h"
#include "app/grafana_compat/value_mappings.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/readings/reading_state.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Seventeen significant digits keep any two different doubles apart in the text; 0.1 prints as
// 0.10000000000000001.
QString number(double v)
{
    return QString::number(v, 'g', 17);
}

// Compares the enumerators as integers, so it holds only while SafetyFamily is declared from the
// mildest to the gravest.
SafetyFamily moreSevere(SafetyFamily a, SafetyFamily b)
{
    return int(a) >= int(b) ? a : b;
}

// Step colour names as the shading and the endpoint read them: the theme's
// colour, else the secondary text colour.
struct StepColors {
    // Both are references, so an instance must not outlive the palette and theme it was made from.
    const VorantisColors &palette;
    const SolvaneGrafanaTheme &theme;

    QColor color(const QString &name) const
    {
        return parseDisplayColor(theme.getColorByName(name)).value_or(palette.textSecondary);
    }
    SafetyFamily family(const QString &name) const { return familyOf(palette, color(name), name); }
};

// The pens the shading and the endpoint describe: visible, and not a setpoint signal.
std::vector<RecorderSeries> candidatesOf(const std::vector<RecorderSeries> &pens)
{
    // Copies the pens, but their samples stay shared. A pointer to the primary pen refers into
    // this copy, so callers keep the result in a local for as long as they use the pen.
    std::vector<RecorderSeries> out;
    for (const RecorderSeries &p : pens)
        if (p.visible && !p.isSetpoint)
            out.push_back(p);
    return out;
}

} // namespace

QString RecorderNormalBand::toString() const
{
    return QStringLiteral("RecorderNormalBand([%1, %2))").arg(number(low), number(high));
}

QString RecorderLimitRule::toString() const
{
    // The texts go in with a single arg call, so a label that itself contains "%1" is not taken
    // for a placeholder.
    return QStringLiteral("RecorderLimitRule(%1, \"%2\", %3, %4)")
        .arg(number(value), label, above ? QStringLiteral("above") : QStringLiteral("below"),
             vo::toString(family));
}

QString RecorderBandShading::toString() const
{
    QStringList bands, lines;
    for (const RecorderNormalBand &b : normal)
        bands << b.toString();
    for (const RecorderLimitRule &r : rules)
        lines << r.toString();
    return QStringLiteral("RecorderBandShading(normal: [%1], rules: [%2])")
        .arg(bands.join(QStringLiteral(", ")), lines.join(QStringLiteral(", ")));
}

QString RecorderInstrumentPresentation::toString() const
{
    return QStringLiteral("RecorderInstrumentPresentation(%1, shading: %2)")
        .arg(vo::toString(endpointFamily), shading ? shading->toString() : QStringLiteral("null"));
}

std::size_t qHash(const RecorderNormalBand &b, std::size_t seed) noexcept
{
    return qHashMulti(seed, b.low, b.high);
}

std::size_t qHash(const RecorderLimitRule &r, std::size_t seed) noexcept
{
    return qHashMulti(seed, r.value, r.label, r.above, int(r.family));
}

std::size_t qHash(const RecorderBandShading &s, std::size_t seed) noexcept
{
    // Each hash seeds the next, so the order of the bands and rules counts.
    std::size_t h = seed;
    for (const RecorderNormalBand &b : s.normal)
        h = qHash(b, h);
    for (const RecorderLimitRule &r : s.rules)
        h = qHash(r, h);
    return h;
}

std::size_t qHash(const RecorderInstrumentPresentation &p, std::size_t seed) noexcept
{
    // The flag is hashed as well, to tell a missing shading from one whose hash happens to be 0.
    return qHashMulti(seed, int(p.endpointFamily), p.shading ? qHash(*p.shading) : std::size_t(0),
                      p.shading.has_value());
}

std::optional<RecorderBandShading> recorderBandShadingFor(const std::vector<RecorderSeries> &pens,
                                                          const VorantisColors &palette,
                                                          const SolvaneGrafanaTheme &theme)
{
    const std::vector<RecorderSeries> candidates = candidatesOf(pens);
    const RecorderSeries *pen = primaryRecorderPen(candidates);
    if (!pen || !pen->config)
        return std::nullopt;
    const FieldConfigDefaults &c = *pen->config;
    const StepColors colors{palette, theme};
    const FamilyOfName familyCb = [&](const QString &name) { return colors.family(name); };
    const ColorOfName colorCb = [&](const QString &name) { return colors.color(name); };
    const ThresholdsMode mode = c.thresholds ? c.thresholds->mode : ThresholdsMode::absolute;
    const std::vector<ThresholdStep> steps =
        c.thresholds ? c.thresholds->steps : std::vector<ThresholdStep>{};
    const std::optional<BandDomain> domain =
        resolveBandDomain(familyCb, c.max, c.min, mode, colorCb, steps, c.unit);
    const auto labelFor = [pen](double v) {
        // The pen's configured decimals win; without them the limit's own value decides. A pen
        // without a formatter gets a plain fixed-point number.
        const int decimals = pen->decimals ? int(*pen->decimals) : limitLabelDecimals(v);
        return pen->format ? pen->format(v, decimals) : QString::number(v, 'f', decimals);
    };
    return recorderBandShadingOf(domain, labelFor);
}

// Segments 0 to 20 abnormal, 20 to 60 and 60 to 80 neutral, 80 to 100 abnormal give one normal
// band from 20 to 80, a low limit at 20 and a high limit at 80.
std::optional<RecorderBandShading> recorderBandShadingOf(const std::optional<BandDomain> &domain,
                                                         const std::function<QString(double)> &labelFor)
{
    if (!domain || domain->segments.empty())
        return std::nullopt;
    const std::vector<BandSegment> &segs = domain->segments;
    // The base colour alone is no limit to shade.
    if (std::none_of(segs.begin(), segs.end(), [](const BandSegment &s) { return s.stepIndex != 0; }))
        return std::nullopt;

    RecorderBandShading out;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        if (segs[i].family != SafetyFamily::neutral)
            continue;
        // The outermost segments are opened to infinity, so a normal zone at the edge of the
        // domain also covers readings beyond it.
        const double low = i == 0 ? -kInf : segs[i].start;
        const double high = i + 1 == segs.size() ? kInf : segs[i].end;
        // Neighbouring neutral segments are joined when they share the same boundary value, so a
        // step between two normal colours leaves no seam.
        if (!out.normal.empty() && out.normal.back().high == low)
            out.normal.back().high = high;
        else
            out.normal.push_back({low, high});
    }
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
        const BandSegment &l = segs[i];
        const BandSegment &u = segs[i + 1];
        const bool lNeutral = l.family == SafetyFamily::neutral;
        const bool uNeutral = u.family == SafetyFamily::neutral;
        if (lNeutral && uNeutral)
            continue;
        // Tells whether the abnormal side lies above the line. From the bottom up, neutral,
        // warning, alarm makes both boundaries high limits; alarm, warning, neutral makes both low
        // ones. With no neutral segment at all, the lines count as high limits.
        bool above;
        if (lNeutral)
            above = true;
        else if (uNeutral)
            above = false;
        else
            // Between two abnormal bands: a low limit when the normal zone lies higher.
            above = std::none_of(segs.begin() + std::ptrdiff_t(i) + 2, segs.end(),
                                 [](const BandSegment &s) { return s.family == SafetyFamily::neutral; });
        // The line takes the graver family of its two sides, so a boundary between warning and
        // alarm is marked as alarm.
        out.rules.push_back(
            {u.start, labelFor ? labelFor(u.start) : QString(), above, moreSevere(l.family, u.family)});
    }
    return out;
}

// Finds the fewest decimals that show the limit exactly, up to three: 12.5 is whole after one step
// and gives 1, while 0.125 is still 12.5 after two and gives 3.
int limitLabelDecimals(double value)
{
    if (!std::isfinite(value))
        return 0;
    double scaled = value;
    for (int d = 0; d <= 2; ++d) {
        // The tolerance absorbs binary rounding: 0.07 times 10 twice is not exactly 7 but has to
        // count as whole.
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            return d;
        scaled *= 10;
    }
    return 3;
}

SafetyFamily recorderEndpointFamilyFor(const std::vector<RecorderSeries> &pens, const VorantisColors &palette,
                                       const SolvaneGrafanaTheme &theme)
{
    const std::vector<RecorderSeries> candidates = candidatesOf(pens);
    const RecorderSeries *pen = primaryRecorderPen(candidates);
    if (!pen)
        return SafetyFamily::neutral;
    const std::optional<RecorderPoint> last = pen->last();
    if (!last || !pen->config)
        return SafetyFamily::neutral;
    const double v = last->value;
    const FieldConfigDefaults &c = *pen->config;
    const StepColors colors{palette, theme};

    // A value mapping with a colour decides before the thresholds do. One without a colour falls
    // through to them.
    if (c.mappings && !c.mappings->empty()) {
        const std::optional<MappingResult> mapped = getValueMappingResult(*c.mappings, boost::json::value(v));
        if (mapped && mapped->color)
            return colors.family(*mapped->color);
    }
    const std::vector<ThresholdStep> steps =
        c.thresholds ? c.thresholds->steps : std::vector<ThresholdStep>{};
    // Also returns when there are no thresholds at all, since steps is then empty. The access to
    // c.thresholds below relies on that.
    if (std::none_of(steps.begin(), steps.end(),
                     [](const ThresholdStep &s) { return s.value && std::isfinite(*s.value); }))
        return SafetyFamily::neutral;
    double compared = v;
    if (c.thresholds->mode == ThresholdsMode::percentage) {
        const double lo = pen->configMin.value_or(pen->dataMin.value_or(0));
        const double hi = pen->configMax.value_or(pen->dataMax.value_or(lo + 1));
        // Here the reading is turned into a percentage and the steps stay as they are: 95 in a
        // range of 20 to 120 is 75.
        compared = (v - lo) / (hi - lo) * 100;
        // Zero divided by zero, a reading equal to both ends of an empty range, counts as 0
        // percent. Any other reading over such a range gives an infinity and is compared as that.
        if (std::isnan(compared))
            compared = 0;
    }
    const std::vector<ThresholdStep> sorted = sortThresholdSteps(steps);
    const ThresholdStep *active = getActiveThreshold(sorted, compared);
    return active ? colors.family(active->color) : SafetyFamily::neutral;
}

} // namespace vo
