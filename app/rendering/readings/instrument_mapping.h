#pragma once

// The bridge from a panel's reading to the design system's instruments: the
// instrument reading itself, the marks under its band, the plain-language
// range used as its tooltip, and the form that fits the height a tile gets.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/grafana_compat/display_processor.h"
#include "app/rendering/readings/reading_state.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vo {

class SolvaneGrafanaTheme;

// The per-panel formatting an instrument needs besides its reading. Refers to
// the theme it was made with, which must outlive it.
struct ReadingPipeline {
    // Formats like the panel (unit, decimals, overrides) but without value
    // mappings, so limits and marks always show numbers.
    std::shared_ptr<const DisplayProcessor> processor;
    std::optional<QString> mappedColorName; // of a mapped or textual reading
    std::optional<QColor> mappedColor;

    static ReadingPipeline of(const std::vector<DataFrame> &frames, const Panel &panel,
                              const SolvaneGrafanaTheme &theme);
};

InstrumentReading mapInstrumentReading(const ReadingState &state, bool primary,
                                       const ReadingPipeline &pipeline,
                                       const std::optional<QString> &label = std::nullopt);

// "Normal 0–80 °C · Warning 80–90 · Alarm 90–100"; empty for a mapped state.
QString instrumentRangeText(const ReadingState &state, const DisplayProcessor &processor);

std::vector<InstrumentMarkLabel> instrumentMarkLabels(const std::optional<BandDomain> &domain,
                                                      const DisplayProcessor &processor);

// The text and, when the data is stale, the time it was fetched.
QString instrumentTooltipText(const std::optional<QDateTime> &staleTimestamp, const QString &text);
// "Updated 3:07:09 PM" in local time.
QString instrumentUpdatedText(const QDateTime &time);

// The form that fits `height` in the grid's presentation, at the typography's scale.
InstrumentForm instrumentFormOf(const InstrumentPresentation &scope, double height, double scale);

// The panel is the primary reading of its equipment.
bool isPrimaryPanel(const Panel &panel);

} // namespace vo
