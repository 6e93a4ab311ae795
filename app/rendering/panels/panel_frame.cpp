/*
 * Supplies the frame options and instrument bodies that panels share, and the rebuild logic of
 * single-value panels. Instrument bodies are made and updated from the same InstrumentInput, so
 * both paths show the same reading and tooltip. SingleValuePanel stores its input in members, and
 * the body methods read those members. updateInput() therefore stores first, then tries an update
 * in place, and falls back to rebuild(). A rebuild needs a theme, so one asked for earlier does
 * nothing and the stored input waits for the next.
 */
#include "app/rendering/panels/panel_frame.h"

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/readings/reading_state.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vo {

PanelChromeOptions panelChromeOptionsOf(const Panel &panel, bool isStale,
                                        std::optional<QDateTime> staleTimestamp)
{
    PanelChromeOptions o;
    o.title = panel.title;
    // An absent list and an empty one both mean that there are no links.
    o.hasLinks = panel.links && !panel.links->empty();
    o.isStale = isStale;
    o.staleTimestamp = std::move(staleTimestamp);
    return o;
}

namespace {

struct InstrumentInput {
    QString tooltip;
    InstrumentReading reading;
};

InstrumentInput instrumentInputFor(const VorantisColors &palette, const std::vector<DataFrame> &frames,
                                   const Panel &panel, const SolvaneGrafanaTheme &theme, bool isStale,
                                   const std::optional<QDateTime> &staleTimestamp)
{
    const ReadingState state = resolveReading(palette, frames, isStale, panel, theme);
    const ReadingPipeline pipeline = ReadingPipeline::of(frames, panel, theme);
    InstrumentReading reading = mapInstrumentReading(state, isPrimaryPanel(panel), pipeline);
    const QString range = instrumentRangeText(state, *pipeline.processor);
    return {instrumentTooltipText(staleTimestamp, range), std::move(reading)};
}

InstrumentCell::Builder instrumentBuilder(InstrumentReading reading, std::optional<QDateTime> stale,
                                          qint64 id)
{
    // The lambda owns its reading and timestamp, so the cell can call it after the input is gone.
    // Each call copies the reading into a new instrument of the form asked for.
    return [reading = std::move(reading), stale = std::move(stale), id](InstrumentForm f) {
        auto *w = new InstrumentPanel(reading, f, stale);
        w->setObjectName(QStringLiteral("instrument-panel-%1").arg(id));
        return static_cast<QWidget *>(w);
    };
}

} // namespace

void setChromeOptions(PanelChrome *chrome, PanelChromeOptions options)
{
    const PanelChromeOptions &now = chrome->options();
    // The fields are compared one by one. A field added to the options has to be added here, or a
    // change in it alone would not reach the chrome.
    if (now.title == options.title && now.hasLinks == options.hasLinks && now.isStale == options.isStale &&
        now.staleTimestamp == options.staleTimestamp)
        return;
    chrome->setOptions(std::move(options));
}

bool updateInstrumentBody(QWidget *body, const VorantisColors &palette, const std::vector<DataFrame> &frames,
                          const Panel &panel, const SolvaneGrafanaTheme &theme, bool isStale,
                          const std::optional<QDateTime> &staleTimestamp)
{
    auto *cell = dynamic_cast<InstrumentCell *>(body);
    if (!cell)
        return false;
    InstrumentInput input = instrumentInputFor(palette, frames, panel, theme, isStale, staleTimestamp);
    // This copy is taken before input.reading is moved into the builder, because the update
    // callback below needs the reading as well.
    const InstrumentReading reading = input.reading;
    cell->setBuilder(std::move(input.tooltip),
                     instrumentBuilder(std::move(input.reading), staleTimestamp, panel.id),
                     [&reading, &staleTimestamp](QWidget *shown) {
                         // The callback holds references to locals of this function, so it is
                         // valid only while setBuilder() runs. It returns false when the shown
                         // widget is not an instrument it can update.
                         auto *instrument = dynamic_cast<InstrumentPanel *>(shown);
                         if (!instrument)
                             return false;
                         instrument->setReading(reading, staleTimestamp);
                         return true;
                     });
    return true;
}

QWidget *instrumentBodyFor(const InstrumentPresentation &scope, const VorantisColors &palette,
                           const std::vector<DataFrame> &frames, const Panel &panel,
                           const SolvaneGrafanaTheme &theme, bool isStale,
                           const std::optional<QDateTime> &staleTimestamp)
{
    InstrumentInput input = instrumentInputFor(palette, frames, panel, theme, isStale, staleTimestamp);
    return new InstrumentCell(scope, std::move(input.tooltip),
                              instrumentBuilder(std::move(input.reading), staleTimestamp, panel.id));
}

SingleValuePanel::SingleValuePanel(const QString &key, Panel panel, std::vector<DataFrame> frames,
                                   SolvaneGrafanaTheme theme, bool isStale,
                                   std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : ThemedWidget(parent), m_panel(std::move(panel)), m_frames(std::move(frames)), m_theme(std::move(theme)),
      m_isStale(isStale), m_staleTimestamp(std::move(staleTimestamp))
{
    setObjectName(key);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The constructor only registers for changes. Building here would call the pure virtual
    // plainBody() before the subclass exists.
    InstrumentPresentationScope::onChanged(this, [this] { rebuild(); });
}

// Moving the panel rebuilds it only when the presence of an instrument presentation has changed or
// there is no body yet. The second case covers a panel constructed without a parent that could not
// find a theme. A move between two plain places keeps its body.
bool SingleValuePanel::event(QEvent *e)
{
    // The presentation is read from the widgets above, which change when it is placed.
    if (e->type() == QEvent::ParentChange &&
        (InstrumentPresentationScope::maybeOf(this).has_value() != m_instrument || !m_body))
        rebuild();
    return ThemedWidget::event(e);
}

void SingleValuePanel::appearanceChanged()
{
    // Bodies are built from colours read at the time, so new colours need a new body.
    rebuild();
    ThemedWidget::appearanceChanged();
}

QWidget *SingleValuePanel::instrumentBody(const InstrumentPresentation &scope)
{
    return instrumentBodyFor(scope, colors(), m_frames, m_panel, m_theme, m_isStale, m_staleTimestamp);
}

bool SingleValuePanel::updateInstrumentBody(QWidget *body)
{
    // The vo:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    return vo::updateInstrumentBody(body, colors(), m_frames, m_panel, m_theme, m_isStale, m_staleTimestamp);
}

bool SingleValuePanel::updateInput(std::vector<DataFrame> frames, const Panel &panel,
                                   const SolvaneGrafanaTheme &theme, bool isStale,
                                   std::optional<QDateTime> staleTimestamp)
{
    // The comparison comes before any assignment, so a refusal leaves the panel as it was.
    if (!(panel == m_panel))
        return false;
    // The update methods below take no input of their own and read these members, so they are set
    // first.
    m_frames = std::move(frames);
    m_theme = theme;
    m_isStale = isStale;
    m_staleTimestamp = std::move(staleTimestamp);
    const bool instrument = InstrumentPresentationScope::maybeOf(this).has_value();
    // The body is updated in place only when it exists, a theme is found and the presentation is
    // of the same kind as when it was built. Otherwise, or when the update returns false, the body
    // is replaced.
    if (!m_body || !themeOf(this) || instrument != m_instrument ||
        !(m_instrument ? updateInstrumentBody(m_body) : updatePlainBody(m_body)))
        rebuild();
    return true;
}

void SingleValuePanel::rebuild()
{
    if (!themeOf(this))
        return;
    // Deleting the widget also takes it out of the layout. The pointer is cleared so that it does
    // not dangle while the next body is being built.
    delete m_body;
    m_body = nullptr;
    const std::optional<InstrumentPresentation> scope = InstrumentPresentationScope::maybeOf(this);
    // Recorded together with the body, so that later checks compare against the presentation it
    // was built for.
    m_instrument = scope.has_value();
    m_body = scope ? instrumentBody(*scope) : plainBody();
    // The layout gives the new body this panel as its parent, and with that its owner.
    layout()->addWidget(m_body);
}

} // namespace vo
