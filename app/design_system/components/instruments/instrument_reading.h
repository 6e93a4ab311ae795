#pragma once

// The reading every instrument display draws: a panel value already
// formatted and classified for plant safety. Built by the reading mapper;
// the instrument components never look at Grafana data themselves.

#include "app/design_system/components/instruments/band_math.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

// Declared in order of severity; ranking relies on it.
enum class InstrumentFamily { neutral, warning, alarm };
// Which side of a limit the value is on.
enum class InstrumentDirection { none, high, low };
enum class InstrumentDensity { compact, comfortable };
// The largest presentation a host allows an instrument tile, smallest first.
enum class InstrumentForm { ledger, stacked, comfortable, phone };

// "InstrumentFamily.alarm" and so on.
QString diagnosticText(InstrumentFamily family);
QString diagnosticText(InstrumentDirection direction);
QString diagnosticText(InstrumentDensity density);
QString diagnosticText(InstrumentForm form);

struct InstrumentSegment {
    GaugeBand band;
    InstrumentFamily family = InstrumentFamily::neutral;

    // Band edges, colour and family.
    bool operator==(const InstrumentSegment &other) const;
};

struct InstrumentMarkLabel {
    double value = 0; // where the mark stands on the domain
    QString text;     // the formatted value, "80 °C"

    bool operator==(const InstrumentMarkLabel &) const = default;
};

struct InstrumentReading {
    QString label{};
    QString text{}; // formatted value without prefix and unit
    std::optional<QString> prefix{};
    std::optional<QString> suffix{};
    double value = 0; // NaN when there is no number
    InstrumentFamily family = InstrumentFamily::neutral;
    InstrumentDirection direction = InstrumentDirection::none;
    bool outer = false;  // past the outer limit of its side
    bool mapped = false; // a value mapping gave a state word
    std::optional<QString> mappedText{};
    bool lit = true; // a mapped state's colour signals; always true unmapped
    std::optional<double> min{};
    std::optional<double> max{};
    std::vector<InstrumentSegment> segments{}; // ascending
    std::optional<int> activeBandIndex{};
    bool pegged = false; // outside [min, max]
    bool stale = false;
    bool noData = false;
    std::optional<QString> limitText{}; // warning and alarm readings only
    bool isPrimary = false;
    std::vector<InstrumentMarkLabel> marks{}; // ascending

    // Prefix and text, no separator.
    QString valueText() const;
    // The suffix without surrounding white space.
    QString unit() const;

    // Field by field, with two NaN values counting as equal.
    bool operator==(const InstrumentReading &other) const;
};

QString diagnosticText(const InstrumentSegment &segment);
QString diagnosticText(const InstrumentReading &reading);

std::size_t hashOf(const InstrumentSegment &segment);
// Every field but the marks, so readings differing only in marks collide.
std::size_t hashOf(const InstrumentReading &reading);

// Whether a value mapping's state colour counts as lit (a signalling colour)
// rather than a dark, neutral one. Grafana's grey and text names never do.
bool mappedStateIsLit(const std::optional<QColor> &color, const std::optional<QString> &colorName);

} // namespace vo

template <> struct std::hash<vo::InstrumentReading> {
    std::size_t operator()(const vo::InstrumentReading &r) const { return vo::hashOf(r); }
};
template <> struct std::hash<vo::InstrumentSegment> {
    std::size_t operator()(const vo::InstrumentSegment &s) const { return vo::hashOf(s); }
};
