#pragma once

// A panel's thresholds as a closed value axis with its coloured bands: Grafana
// leaves the ends open, the instruments draw them closed. Each end records
// whether the author set it, the unit implied it, or the thresholds did.

#include "app/data/models/field_config.h"
#include "app/design_system/components/instruments/band_math.h"
#include "app/rendering/readings/safety_family.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

enum class DomainEndSource { authored, unit, inferred };
QString toString(DomainEndSource source); // "DomainEndSource.unit"

struct BandSegment {
    double start = 0; // inclusive
    double end = 0;
    SafetyFamily family = SafetyFamily::neutral;
    QString colorName{}; // the step's colour text as the panel gives it
    QColor color{};
    int stepIndex = 0; // in the sorted step list

    bool operator==(const BandSegment &) const = default;
    QString toString() const;
};

struct BandDomain {
    double min = 0;
    double max = 0; // always greater than min
    DomainEndSource minSource = DomainEndSource::authored;
    DomainEndSource maxSource = DomainEndSource::authored;
    std::vector<BandSegment> segments; // non-empty bands, low to high

    bool operator==(const BandDomain &) const = default;
    QString toString() const;
};

std::size_t qHash(const BandSegment &s, std::size_t seed = 0) noexcept;
// From the ends, their sources and the number of segments.
std::size_t qHash(const BandDomain &d, std::size_t seed = 0) noexcept;

using FamilyOfName = std::function<SafetyFamily(const QString &colorName)>;
using ColorOfName = std::function<QColor(const QString &colorName)>;

// By value ascending, a step without value first; equal values keep their order.
std::vector<ThresholdStep> sortedThresholdSteps(const std::vector<ThresholdStep> &steps);
// The same order as positions into `steps`.
std::vector<std::size_t> sortedThresholdOrder(const std::vector<ThresholdStep> &steps);

// None when no closed axis can be made (no finite threshold and no authored
// min and max, percentage mode without both ends, or max not above min).
std::optional<BandDomain> resolveBandDomain(const FamilyOfName &familyOf, std::optional<double> max,
                                            std::optional<double> min, ThresholdsMode mode,
                                            const ColorOfName &colorOf,
                                            const std::vector<ThresholdStep> &steps,
                                            const std::optional<QString> &unit);

// The bands of [min, max] for a gauge; empty when the axis is not a finite,
// non-empty interval.
std::vector<GaugeBand> bandsFromSteps(const ColorOfName &colorOf, const std::vector<ThresholdStep> &steps,
                                      double max, double min);

} // namespace vo
