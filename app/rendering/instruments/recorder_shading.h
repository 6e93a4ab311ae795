#pragma once

// Where the primary pen's thresholds put the normal zone and its limit lines,
// and the safety family of the pen's latest reading: what the recorder shades
// behind its traces and colours its endpoint with.

#include "app/rendering/instruments/recorder_series.h"
#include "app/rendering/readings/band_domain.h"
#include "app/rendering/readings/safety_family.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

// A normal value range [low, high); low is -inf from the bottom of the domain, high +inf to its top.
struct RecorderNormalBand {
    double low = 0;
    double high = 0;

    bool operator==(const RecorderNormalBand &) const = default;
    QString toString() const; // "RecorderNormalBand([-inf, 80))"
};

// A dashed limit line where a normal band meets an abnormal one, or two abnormal bands meet.
struct RecorderLimitRule {
    double value = 0;
    QString label;                               // the value as the primary pen formats it
    bool above = false;                          // high limit: the abnormal side lies above the line
    SafetyFamily family = SafetyFamily::neutral; // the more severe of the two bands

    bool operator==(const RecorderLimitRule &) const = default;
    QString toString() const;
};

struct RecorderBandShading {
    std::vector<RecorderNormalBand> normal; // ascending
    std::vector<RecorderLimitRule> rules;   // ascending

    bool operator==(const RecorderBandShading &) const = default;
    QString toString() const;
};

// What a recorder on a dashboard grid receives.
struct RecorderInstrumentPresentation {
    std::optional<RecorderBandShading> shading;
    SafetyFamily endpointFamily = SafetyFamily::neutral;

    bool operator==(const RecorderInstrumentPresentation &) const = default;
    QString toString() const;
};

std::size_t qHash(const RecorderNormalBand &b, std::size_t seed = 0) noexcept;
std::size_t qHash(const RecorderLimitRule &r, std::size_t seed = 0) noexcept;
std::size_t qHash(const RecorderBandShading &s, std::size_t seed = 0) noexcept;
std::size_t qHash(const RecorderInstrumentPresentation &p, std::size_t seed = 0) noexcept;

// Shading of the primary visible, non-setpoint pen; none without thresholds beyond the base.
std::optional<RecorderBandShading> recorderBandShadingFor(const std::vector<RecorderSeries> &pens,
                                                          const VorantisColors &palette,
                                                          const SolvaneGrafanaTheme &theme);
std::optional<RecorderBandShading> recorderBandShadingOf(const std::optional<BandDomain> &domain,
                                                         const std::function<QString(double)> &labelFor);
// Decimals (0 to 3) that show a limit value without losing digits.
int limitLabelDecimals(double value);

// The family of the primary pen's latest reading; neutral without one.
SafetyFamily recorderEndpointFamilyFor(const std::vector<RecorderSeries> &pens, const VorantisColors &palette,
                                       const SolvaneGrafanaTheme &theme);

} // namespace vo
