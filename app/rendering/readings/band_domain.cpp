#include "app/rendering/readings/band_domain.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vo {

namespace {

constexpr double kDomainMinusInfinity = -std::numeric_limits<double>::infinity();

struct StepBand {
    double start;
    double end;
    int index;
};

bool isFinite(const std::optional<double> &v)
{
    return v && std::isfinite(*v);
}

// Cuts [min, max] at the sorted steps. A reversed or non-finite axis has no
// bands: clamping against it would be meaningless.
std::vector<StepBand> segmentSteps(const std::vector<ThresholdStep> &sorted, double max, double min)
{
    std::vector<StepBand> out;
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
        return out;
    const auto clampTo = [&](double v) { return std::isnan(v) ? min : std::clamp(v, min, max); };
    for (size_t i = 0; i < sorted.size(); ++i) {
        const double start = clampTo(sorted[i].value.value_or(min));
        const double end = i + 1 < sorted.size() ? clampTo(sorted[i + 1].value.value_or(min)) : max;
        if (start < end)
            out.push_back({start, end, int(i)});
    }
    return out;
}

} // namespace

QString toString(DomainEndSource source)
{
    switch (source) {
    case DomainEndSource::authored:
        return QStringLiteral("DomainEndSource.authored");
    case DomainEndSource::unit:
        return QStringLiteral("DomainEndSource.unit");
    case DomainEndSource::inferred:
        return QStringLiteral("DomainEndSource.inferred");
    }
    return {};
}

QString BandSegment::toString() const
{
    return QStringLiteral("BandSegment([%1, %2) %3 %4 step#%5)")
        .arg(start)
        .arg(end)
        .arg(vo::toString(family), colorName)
        .arg(stepIndex);
}

QString BandDomain::toString() const
{
    return QStringLiteral("BandDomain([%1 (%2), %3 (%4)] %5 segments)")
        .arg(min)
        .arg(vo::toString(minSource))
        .arg(max)
        .arg(vo::toString(maxSource))
        .arg(segments.size());
}

std::size_t qHash(const BandSegment &s, std::size_t seed) noexcept
{
    return ::qHashMulti(seed, s.start, s.end, int(s.family), s.colorName, s.color.rgba(), s.stepIndex);
}

std::size_t qHash(const BandDomain &d, std::size_t seed) noexcept
{
    return ::qHashMulti(seed, d.min, d.max, int(d.minSource), int(d.maxSource), d.segments.size());
}

std::vector<std::size_t> sortedThresholdOrder(const std::vector<ThresholdStep> &steps)
{
    const auto key = [&](std::size_t i) {
        // NaN sorts with the base step rather than breaking the ordering.
        const auto &v = steps[i].value;
        return (!v || std::isnan(*v)) ? kDomainMinusInfinity : *v;
    };
    std::vector<std::size_t> order(steps.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ka = key(a), kb = key(b);
        if (ka == 0 && kb == 0)
            return std::signbit(ka) && !std::signbit(kb);
        return ka < kb;
    });
    return order;
}

std::vector<ThresholdStep> sortedThresholdSteps(const std::vector<ThresholdStep> &steps)
{
    std::vector<ThresholdStep> sorted;
    sorted.reserve(steps.size());
    for (std::size_t i : sortedThresholdOrder(steps))
        sorted.push_back(steps[i]);
    return sorted;
}

std::optional<BandDomain> resolveBandDomain(const FamilyOfName &familyOf, std::optional<double> max,
                                            std::optional<double> min, ThresholdsMode mode,
                                            const ColorOfName &colorOf,
                                            const std::vector<ThresholdStep> &steps,
                                            const std::optional<QString> &unit)
{
    const std::vector<ThresholdStep> sorted = sortedThresholdSteps(steps);

    std::optional<double> lo, hi;
    DomainEndSource loSource = DomainEndSource::authored, hiSource = DomainEndSource::authored;
    if (mode == ThresholdsMode::percentage) {
        if (!min || !max)
            return std::nullopt;
        lo = min;
        hi = max;
    } else {
        std::optional<double> unitMin, unitMax;
        if (unit == QLatin1String("percent") || unit == QLatin1String("humidity")) {
            unitMin = 0;
            unitMax = 100;
        } else if (unit == QLatin1String("percentunit")) {
            unitMin = 0;
            unitMax = 1;
        }
        if (min) {
            lo = min;
        } else if (unitMin) {
            lo = unitMin;
            loSource = DomainEndSource::unit;
        }
        if (max) {
            hi = max;
        } else if (unitMax) {
            hi = unitMax;
            hiSource = DomainEndSource::unit;
        }
    }

    std::vector<double> finite;
    for (const auto &s : sorted)
        if (isFinite(s.value))
            finite.push_back(*s.value);
    if (finite.empty() && !(min && max))
        return std::nullopt;

    if (!lo || !hi) {
        const double first = finite.front();
        const double last = finite.back();
        const double span = finite.size() == 1 ? std::max(std::abs(first), 1.0) : last - first;
        if (!lo) {
            lo = first > 0 ? 0.0 : first - std::max({0.25 * span, 0.25 * std::abs(first), 1.0});
            loSource = DomainEndSource::inferred;
        }
        if (!hi) {
            hi = last + 0.25 * (last - *lo);
            hiSource = DomainEndSource::inferred;
        }
    }
    // Also refuses NaN and infinite ends, which no axis can be drawn on.
    if (!std::isfinite(*lo) || !std::isfinite(*hi) || !(*hi > *lo))
        return std::nullopt;

    std::vector<ThresholdStep> cut = sorted;
    if (mode == ThresholdsMode::percentage)
        for (auto &s : cut)
            if (s.value)
                s.value = *lo + *s.value / 100.0 * (*hi - *lo);

    BandDomain domain{*lo, *hi, loSource, hiSource, {}};
    for (const StepBand &b : segmentSteps(cut, *hi, *lo)) {
        const QString &name = cut[size_t(b.index)].color;
        domain.segments.push_back({b.start, b.end, familyOf(name), name, colorOf(name), b.index});
    }
    return domain;
}

std::vector<GaugeBand> bandsFromSteps(const ColorOfName &colorOf, const std::vector<ThresholdStep> &steps,
                                      double max, double min)
{
    std::vector<GaugeBand> out;
    if (steps.empty())
        return out;
    const std::vector<ThresholdStep> sorted = sortedThresholdSteps(steps);
    for (const StepBand &b : segmentSteps(sorted, max, min))
        out.push_back({b.start, b.end, colorOf(sorted[size_t(b.index)].color)});
    return out;
}

} // namespace vo
