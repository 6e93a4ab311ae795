#pragma once

// What the panels share around their own bodies: the frame options a dashboard
// panel gives, and the panel's reading drawn as an instrument.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/rendering/grafana_theme.h"

#include <QDateTime>

#include <optional>
#include <vector>

class QWidget;

namespace vo {

struct InstrumentPresentation;

// Title, links and staleness of the panel's frame.
PanelChromeOptions panelChromeOptionsOf(const Panel &panel, bool isStale = false,
                                        std::optional<QDateTime> staleTimestamp = std::nullopt);

// The panel's reading as an instrument, in the form the height of its cell gives.
QWidget *instrumentBodyFor(const InstrumentPresentation &scope, const VorantisColors &palette,
                           const std::vector<DataFrame> &frames, const Panel &panel,
                           const SolvaneGrafanaTheme &theme, bool isStale,
                           const std::optional<QDateTime> &staleTimestamp);

// Brings a body made by instrumentBodyFor up to date with new input, keeping
// the instrument (and its motion) where it can; false when `body` is not one.
bool updateInstrumentBody(QWidget *body, const VorantisColors &palette, const std::vector<DataFrame> &frames,
                          const Panel &panel, const SolvaneGrafanaTheme &theme, bool isStale,
                          const std::optional<QDateTime> &staleTimestamp);

// Sets a frame's options only when they differ, so an unchanged title bar is
// not laid out again.
void setChromeOptions(PanelChrome *chrome, PanelChromeOptions options);

// A single-value panel: the plain body its subclass builds, or, under an
// instrument presentation, the panel's reading as an instrument. Built again
// when it is placed under another presentation or the appearance changes.
class SingleValuePanel : public ThemedWidget {
public:
    const Panel &panel() const { return m_panel; }
    QWidget *body() const { return m_body; }

    // The same panel with new frames, staleness or theme: the input is taken
    // and the body updated in place, or built again where it cannot be.
    // False, changing nothing, when the panel itself differs.
    bool updateInput(std::vector<DataFrame> frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                     bool isStale, std::optional<QDateTime> staleTimestamp);

protected:
    // Subclasses call rebuild() once at the end of their constructor.
    SingleValuePanel(const QString &key, Panel panel, std::vector<DataFrame> frames,
                     SolvaneGrafanaTheme theme, bool isStale, std::optional<QDateTime> staleTimestamp,
                     QWidget *parent);

    // The body outside an instrument presentation; called under a theme.
    virtual QWidget *plainBody() = 0;
    // The body under an instrument presentation: by default the panel's one reading.
    virtual QWidget *instrumentBody(const InstrumentPresentation &scope);
    // Bring the current body up to date with the input; false when it must be
    // built again. The plain body is built again by default.
    virtual bool updatePlainBody(QWidget *) { return false; }
    virtual bool updateInstrumentBody(QWidget *body);
    bool event(QEvent *e) override;
    void appearanceChanged() override;
    void rebuild();
    bool isInstrument() const { return m_instrument; }

    Panel m_panel;
    std::vector<DataFrame> m_frames;
    SolvaneGrafanaTheme m_theme;
    bool m_isStale;
    std::optional<QDateTime> m_staleTimestamp;

private:
    QWidget *m_body = nullptr;
    bool m_instrument = false;
};

} // namespace vo
