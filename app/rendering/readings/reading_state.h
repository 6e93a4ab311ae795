#pragma once

// What one single-value panel says about the plant right now: the value
// formatted the Grafana way, its safety family, the side of normal it has
// left, the limit it crossed and the band layout around it. Resolved once per
// panel and frames; the tiles, the instruments and the dashboard summary all
// read the same state.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/rendering/readings/band_domain.h"
#include "app/rendering/readings/safety_family.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vo {

class SolvaneGrafanaTheme;

enum class ReadingDirection { none, high, low };
QString toString(ReadingDirection direction); // "ReadingDirection.high"

struct ReadingState {
    QString label;
    QString displayText; // prefix, text and suffix
    QString text;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    double value = std::numeric_limits<double>::quiet_NaN();
    bool mapped = false; // a state word (mapping or text) rather than a measurement
    std::optional<QString> mappedText;
    SafetyFamily family = SafetyFamily::neutral;
    ReadingDirection direction = ReadingDirection::none;
    bool outer = false; // beyond another non-normal band
    std::optional<BandDomain> domain;
    std::vector<BandSegment> segments;
    std::optional<int> active; // into segments
    bool pegged = false;       // outside the domain
    bool isStale = false;
    bool noData = false;
    std::optional<QString> limitText;

    // Field by field; two NaN values count as equal.
    bool operator==(const ReadingState &other) const;
    QString toString() const;
};

// Every field but the segments; a NaN value hashes like any other NaN.
std::size_t qHash(const ReadingState &state, std::size_t seed = 0) noexcept;

// Never fails on well-formed models.
ReadingState resolveReading(const VorantisColors &palette, const std::vector<DataFrame> &frames, bool isStale,
                            const Panel &panel, const SolvaneGrafanaTheme &theme);

// From the families of the sorted threshold steps and the active step's index:
// the direction and whether another non-normal band lies between normal and it.
std::pair<ReadingDirection, bool> directionOf(const std::vector<SafetyFamily> &families, int activeIndex);

// The field a single-value panel shows: the first number field, else the
// first field that is not time; none without one.
const Field *valueField(const std::vector<DataFrame> &frames);

// The panel defaults merged under the field's own configuration.
Field withDefaults(const Field &field, const std::optional<FieldConfigDefaults> &defaults);

// The panel's "reduceOptions.calcs" as reducers; never empty ([lastNotNull]).
std::vector<ReducerID> panelReducers(const Panel &panel);
std::optional<ReducerID> reducerFromId(const QString &id);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (CSS order) and rgb()/rgba() with
// whole-number channels; none for anything else (names are resolved first).
std::optional<QColor> parseDisplayColor(const QString &text);

} // namespace vo
