#pragma once

// What a dashboard colour means for plant safety: alarm, warning or neutral.
// Every reading, band, table cell and recorder limit classifies its colour
// here, so the whole application agrees on what counts as an alarm colour.

#include "app/design_system/tokens/colors.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace vo {

// Declared in rising severity; callers compare by this order.
enum class SafetyFamily { neutral, warning, alarm };
// How a decision was reached: a palette status colour, a Grafana name, or the hue.
enum class SafetyFamilyVia { token, name, hex };

struct SafetyFamilyDecision {
    SafetyFamily family = SafetyFamily::neutral;
    SafetyFamilyVia via = SafetyFamilyVia::hex;

    bool operator==(const SafetyFamilyDecision &) const = default;
    // "SafetyFamilyDecision(SafetyFamily.alarm via SafetyFamilyVia.token)"
    QString toString() const;
};

std::size_t qHash(const SafetyFamilyDecision &d, std::size_t seed = 0) noexcept;

// "SafetyFamily.alarm", "SafetyFamilyVia.name".
QString toString(SafetyFamily family);
QString toString(SafetyFamilyVia via);

// `grafanaName` is the colour text the colour was resolved from, when known.
SafetyFamilyDecision classifySafetyFamily(const QColor &color, const VorantisColors &palette,
                                          const std::optional<QString> &grafanaName = std::nullopt);

// The family alone; the form every caller uses.
SafetyFamily familyOf(const VorantisColors &palette, const QColor &color,
                      const std::optional<QString> &grafanaName = std::nullopt);

// Lower-cased, with one shade prefix ("super-light-", "light-", "semi-dark-", "dark-") removed.
QString grafanaColorBase(const QString &name);

// A colour literal rather than a name: starts with "#" or holds "rgb" (case-sensitive).
bool isGrafanaColorLiteral(const QString &text);

// Hue in degrees [0, 360) and HSL saturation [0, 1] of the 8-bit RGB channels.
std::pair<double, double> hslOf(const QColor &color);

} // namespace vo
