#pragma once

// The instrument tile: one reading drawn as a plant instrument (label, figure
// with unit or state word, limit glyph and word, band), fitted to whatever box
// the dashboard gives it by walking down a ladder of presentations.

#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/effects.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <memory>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vo {

struct VorantisTheme;

// The presentations a tile walks down, tallest first.
enum class InstrumentRung { comfortable, phone, stacked, ledger, ledgerBare, valueOnly };
QString diagnosticText(InstrumentRung rung);
// The form a rung paints in.
InstrumentForm formOf(InstrumentRung rung);
// The rungs from the form's own down to the barest.
std::vector<InstrumentRung> ladderFrom(InstrumentForm form);

// Shortens a label to a width, counting user-perceived characters: keeps a
// tag's identifying end behind a middle ellipsis before cutting at the end,
// and never goes below the floor text.
QString fitInstrumentLabel(const QString &label, const std::function<double(const QString &)> &measure,
                           double maxWidth);
// The end of a label from its 6th-last non-space character ("PT-104"), or none.
std::optional<QString> instrumentLabelTail(const QString &label);
// The shortest form a label takes: its first three characters and "…".
QString instrumentLabelFloorText(const QString &label);

// Which limit word and glyph a reading shows.
struct InstrumentIndicator {
    InstrumentFamily family = InstrumentFamily::neutral;
    std::optional<QString> word;
    bool glyph = false;
    bool operator==(const InstrumentIndicator &) const = default;

    static InstrumentIndicator of(const InstrumentReading &reading);
};

// The colours of a value-mapped state.
struct InstrumentMappedPaint {
    QColor fill;
    std::optional<BorderSide> border;
    QColor ink; // text and glyph on the fill
    int weight = 700;
    bool operator==(const InstrumentMappedPaint &) const = default;

    static InstrumentMappedPaint resolve(const VorantisTheme &theme, const InstrumentReading &reading);
    static InstrumentMappedPaint resolve(const QWidget *context, const InstrumentReading &reading);
};

// The frame an instrument panel gets from its reading.
struct InstrumentChromeSpec {
    bool showTitle = false;
    std::optional<EmphasisSpec> emphasis;
    std::optional<QColor> tint; // the frame's surface
    bool operator==(const InstrumentChromeSpec &) const = default;

    static InstrumentChromeSpec resolve(const VorantisTheme &theme, InstrumentForm form,
                                        const InstrumentReading &reading);
    static InstrumentChromeSpec resolveBank(const VorantisTheme &theme, InstrumentDensity density,
                                            const std::vector<InstrumentReading> &readings);
};
std::size_t hashOf(const InstrumentChromeSpec &chrome);

// The one sentence a screen reader announces for a whole instrument:
// "Boiler pressure, 12.6 bar, high-high alarm, above 12 bar".
QString instrumentSemanticsOf(const InstrumentReading &reading);

class InstrumentBand;
namespace instrument_tile {
struct TileLayout;
}

// One reading painted as one widget, fitted to its size: it descends from
// `form` to smaller presentations as the height shrinks.
class InstrumentTile : public ThemedWidget {
    Q_OBJECT
public:
    InstrumentTile(InstrumentReading reading, InstrumentForm form, QWidget *parent = nullptr);
    ~InstrumentTile() override;

    void setReading(InstrumentReading reading);
    void setForm(InstrumentForm form);
    const InstrumentReading &reading() const { return m_reading; }
    InstrumentForm form() const { return m_form; }

    // The presentation chosen for the current size.
    InstrumentRung rung() const;
    // The label as printed at the current size, shortened or whole; none when
    // the frame's title bar names the instrument or the label only shows on hover.
    std::optional<QString> shownLabel() const;
    // The surface colour under the tile handed to its band (none: the card surface).
    std::optional<QColor> tint() const;
    // What hovering at a point shows (empty: nothing).
    QString toolTipAt(const QPointF &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void appearanceChanged() override;

private:
    void invalidate();
    const instrument_tile::TileLayout &layout() const;

    InstrumentReading m_reading;
    InstrumentForm m_form;
    // Keeps the pointer's glide across readings.
    std::unique_ptr<InstrumentBand> m_band;
    mutable std::unique_ptr<instrument_tile::TileLayout> m_layout;
    mutable QSize m_layoutSize;
    mutable bool m_titled = false;
};

class PanelChrome;
class IgniteFlash;

// A dashboard panel around one instrument tile: the panel frame chosen from
// the reading, flashing as the reading enters alarm.
class InstrumentPanel : public ThemedWidget {
    Q_OBJECT
public:
    InstrumentPanel(InstrumentReading reading, InstrumentForm form,
                    std::optional<QDateTime> staleTimestamp = std::nullopt, QWidget *parent = nullptr);

    void setReading(InstrumentReading reading, std::optional<QDateTime> staleTimestamp = std::nullopt);
    void setForm(InstrumentForm form);

    InstrumentTile *tile() const { return m_tile; }
    PanelChrome *chrome() const { return m_chrome; }
    IgniteFlash *flash() const { return m_flash; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void sync();

    InstrumentReading m_reading;
    InstrumentForm m_form;
    std::optional<QDateTime> m_staleTimestamp;
    InstrumentTile *m_tile;
    PanelChrome *m_chrome;
    IgniteFlash *m_flash;
};

} // namespace vo
