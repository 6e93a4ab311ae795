/*
 * Turns a panel's frames into the props of a radial gauge and keeps that gauge fitted to its
 * widget. gaugePropsFor gathers range, bands, colour and text, and leaves the size alone.
 * GaugeBody chooses the size afterwards, through gaugeFitFor, on a resize, an appearance change or
 * new props. GaugePanel wraps the body in a PanelChrome for the plain presentation and leaves the
 * instrument presentation to SingleValuePanel. Building and updating both go through
 * gaugePropsFor, so an updated gauge gets the same content as a new one.
 */
#include "app/rendering/panels/gauge_panel.h"

#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/instrument_tile.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/grafana_compat/display_processor.h"
#include "app/grafana_compat/field_reducers.h"
#include "app/rendering/readings/band_domain.h"
#include "app/rendering/readings/instrument_cell.h"
#include "app/rendering/readings/instrument_mapping.h"
#include "app/rendering/panels/panel_frame.h"
#include "app/rendering/readings/reading_state.h"
#include "app/design_system/tokens/unreadable_colour.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

QColor gaugeColorOf(const QString &text)
{
    return parseDisplayColor(text).value_or(QColor::fromRgba(kUnreadableColourFallback));
}

SolvaneGaugeProps gaugePropsFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                const SolvaneGrafanaTheme &theme, const VorantisColors &palette, bool isStale)
{
    SolvaneGaugeProps g;
    // The state stays normal, so under the parity palette a value in the red
    // band would draw green; the value's threshold colour drives the dial.
    g.palette = GaugePalette::custom;
    g.state = isStale ? GaugeState::stale : GaugeState::normal;
    g.color = palette.textPrimary;
    if (!panel.title.isEmpty())
        g.semanticLabel = panel.title;
    const std::optional<FieldConfigDefaults> defaults =
        panel.fieldConfig ? std::optional(panel.fieldConfig->defaults) : std::nullopt;
    // Each end falls back by itself. A panel that sets only a max of -5 gets 0 to -5, which the
    // check below collapses to 0 to 0.
    g.min = defaults ? defaults->min.value_or(0) : 0;
    g.max = defaults ? defaults->max.value_or(100) : 100;
    // A reversed or empty range has no bands, and the dial stands at min.
    const bool validRange = g.min < g.max;
    if (!validRange)
        g.max = g.min;

    const Field *source = nullptr;
    // Only time fields are passed over, so a string field that comes first is taken. The outer
    // break stops at the first frame that offers a field.
    for (const DataFrame &f : frames) {
        for (const Field &field : f.fields)
            if (field.type != FieldType::time) {
                source = &field;
                break;
            }
        if (source)
            break;
    }
    // noData replaces the stale state set above. A panel without a field configuration ends here
    // even when its frames hold values.
    if (!source || !defaults) {
        g.state = GaugeState::noData;
        return g;
    }
    // The frames are const and shared, so the panel's defaults replace the configuration on a
    // copy.
    Field field = *source;
    field.config = *defaults;
    // A reduction without a result becomes a JSON null, so the display processor still supplies
    // the text to show.
    const boost::json::value reduced =
        reduceFieldValue(ReducerID::lastNotNull, field).value_or(boost::json::value());
    const DisplayValue display = getDisplayProcessor(field, theme)(reduced);

    if (validRange && defaults->thresholds) {
        const ColorOfName colorOf = [&](const QString &name) {
            return gaugeColorOf(theme.getColorByName(name));
        };
        g.bands = bandsFromSteps(colorOf, defaults->thresholds->steps, g.max, g.min);
    }
    if (display.color && !display.color->isEmpty())
        g.color = gaugeColorOf(*display.color);
    // A value that no longer arrives is not drawn in its live threshold colour.
    if (isStale)
        g.color = palette.inactive;
    g.value = display.numeric;
    // The prefix is joined to the value text while the suffix travels apart as the unit.
    // minInlineWidth later measures the two together.
    g.valueText = display.prefix.value_or(QString()) + display.text;
    g.unit = display.suffix.value_or(QString());
    return g;
}

GaugeFit gaugeFitFor(double width, double height, double scale, double minInline)
{
    GaugeFit f;
    const auto unbounded = [](double v) { return std::isinf(v) || std::isnan(v); };
    // The padding gives way before the text does. At scale 1 a height of 30 leaves (30 - 18) / 2 =
    // 6 above and below, and a height of 18 or less leaves none.
    f.padY = unbounded(height) ? 12 : std::clamp(12.0, 0.0, std::max(0.0, (height - 18 * scale) / 2));
    f.padX = unbounded(width) ? 12 : std::clamp(12.0, 0.0, std::max(0.0, (width - minInline) / 2));
    // The shorter padded side decides. A room of 140 by 100 with full padding gives min(116, 76) =
    // 76, which is size s. With one side infinite the other decides, and with both infinite the
    // size is l.
    const double side = std::min(width - 2 * f.padX, height - 2 * f.padY);
    f.size = side < 64    ? SolvaneGaugeSize::micro
             : side < 116 ? SolvaneGaugeSize::s
             : side < 208 ? SolvaneGaugeSize::m
                          : SolvaneGaugeSize::l;
    return f;
}

namespace {

// Centres the gauge in the room left by the padding, at the size that fits.
class GaugeBody : public ThemedWidget {
public:
    explicit GaugeBody(SolvaneGaugeProps props) : m_gauge(new SolvaneGauge(std::move(props), this))
    {
        setObjectName(QStringLiteral("gauge-panel-body"));
    }
    SolvaneGauge *gauge() const { return m_gauge; }
    // New props at the size the body last fitted, placed again for the new text.
    void setProps(SolvaneGaugeProps props)
    {
        // Incoming props carry the default size. Keeping the fitted one lets place() change the
        // size only when the new text or unit calls for it.
        props.size = m_gauge->props().size;
        m_gauge->setProps(std::move(props));
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void appearanceChanged() override
    {
        // A new type scale changes both the minimum width and the vertical padding, so the fit is
        // worked out again.
        place();
        ThemedWidget::appearanceChanged();
    }

private:
    void place()
    {
        // The type scale comes from the theme, so placement waits until there is one.
        if (!themeOf(this))
            return;
        const SolvaneGaugeProps &p = m_gauge->props();
        const double minInline = SolvaneGauge::minInlineWidth(this, p.valueText, p.unit);
        const GaugeFit fit = gaugeFitFor(width(), height(), typography().scale, minInline);
        if (fit.size != p.size) {
            // The size is changed on a copy, because the gauge exposes its props as read-only.
            SolvaneGaugeProps next = p;
            next.size = fit.size;
            m_gauge->setProps(std::move(next));
        }
        m_gauge->setGeometry(QRectF(fit.padX, fit.padY, std::max(0.0, width() - 2 * fit.padX),
                                    std::max(0.0, height() - 2 * fit.padY))
                                 .toRect());
    }
    SolvaneGauge *m_gauge;
};

} // namespace

GaugePanel::GaugePanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme, bool isStale,
                       std::optional<QDateTime> staleTimestamp, QWidget *parent)
    : SingleValuePanel(QStringLiteral("gauge-panel"), std::move(panel), std::move(frames), std::move(theme),
                       isStale, std::move(staleTimestamp), parent)
{
    // This call belongs here and not in the base constructor: rebuild() calls the virtual
    // plainBody(), which does not reach this class until the base is constructed.
    rebuild();
}

QWidget *GaugePanel::plainBody()
{
    // The chrome is made without a parent. rebuild() adds it to the layout, which gives it one.
    return new PanelChrome(panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp),
                           new GaugeBody(gaugePropsFor(m_frames, m_panel, m_theme, colors(), m_isStale)));
}

bool GaugePanel::updatePlainBody(QWidget *body)
{
    // Both casts must succeed before anything is changed. On false, updateInput() builds the body
    // again.
    auto *chrome = dynamic_cast<PanelChrome *>(body);
    auto *gauge = chrome ? dynamic_cast<GaugeBody *>(chrome->child()) : nullptr;
    if (!gauge)
        return false;
    setChromeOptions(chrome, panelChromeOptionsOf(m_panel, m_isStale, m_staleTimestamp));
    gauge->setProps(gaugePropsFor(m_frames, m_panel, m_theme, colors(), m_isStale));
    return true;
}

} // namespace vo

#include "moc_gauge_panel.cpp"
