#include "app/rendering/panels/panel_frame.h"

#include "app/design_system/components/instrument_scope.h"
#include "app/design_system/components/instrument_tile.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/readings/reading_state.h"

namespace vo {

PanelChromeOptions panelChromeOptionsOf(const Panel &panel, bool isStale,
                                        std::optional<QDateTime> staleTimestamp)
{
    PanelChromeOptions o;
    o.title = panel.title;
    o.hasLinks = panel.links && !panel.links->empty();
    o.isStale = isStale;
    o.staleTimestamp = std::move(staleTimestamp);
    return o;
}

QWidget *instrumentBodyFor(const InstrumentPresentation &scope, const VorantisColors &palette,
                           const std::vector<DataFrame> &frames, const Panel &panel,
                           const SolvaneGrafanaTheme &theme, bool isStale,
                           const std::optional<QDateTime> &staleTimestamp)
{
    const ReadingState state = resolveReading(palette, frames, isStale, panel, theme);
    const ReadingPipeline pipeline = ReadingPipeline::of(frames, panel, theme);
    const InstrumentReading reading = mapInstrumentReading(state, isPrimaryPanel(panel), pipeline);
    const QString range = instrumentRangeText(state, *pipeline.processor);
    const std::optional<QDateTime> stale = staleTimestamp;
    const qint64 id = panel.id;
    return new InstrumentCell(scope, instrumentTooltipText(stale, range),
                              [reading, stale, id](InstrumentForm f) {
                                  auto *w = new InstrumentPanel(reading, f, stale);
                                  w->setObjectName(QStringLiteral("instrument-panel-%1").arg(id));
                                  return static_cast<QWidget *>(w);
                              });
}

} // namespace vo
