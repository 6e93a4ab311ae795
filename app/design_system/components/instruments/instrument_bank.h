#pragma once

// The instrument bank: one row per reading on one shared row pitch, so the
// figures line up like the meters of a panel board. Before it scrolls, a bank
// that is short of height gives up its bands, then the looser line height.

#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/theme/themed_widget.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace vo {

class IgniteFlash;
class InstrumentBand;
class PanelChrome;
class SolvaneScrollAffordance;
namespace instrument_tile {
struct BankLayout;
}

// How the rows of a bank share the height they are given.
struct InstrumentBankPitch {
    bool bandsShown = true;
    double lineHeight = 1.1;
    double pitch = 0;   // one row, its band included
    double padding = 2; // above the first row and below the last
    bool fits = true;   // false: the rows scroll
    bool operator==(const InstrumentBankPitch &) const = default;
};

// The tallest row's text at a line-height factor.
using InstrumentBankTextPitch = std::function<double(double lineHeight)>;

// The first of bands shown, then not, each at 1.1 and (when no row's value
// reaches below the baseline) 1.0, whose rows fit maxHeight; an infinite or
// NaN maxHeight fits everything. When nothing fits, the last candidate tried
// is used and the rows scroll.
InstrumentBankPitch instrumentBankPitchFor(int rows, double maxHeight, bool figuresOnly,
                                           const InstrumentBankTextPitch &textPitchAt);

// Shows a laid-out bank body: every row's label, limit glyph and word, figure
// with unit, and its band, painted as one widget.
class InstrumentBankLayout : public ThemedWidget {
    Q_OBJECT
public:
    explicit InstrumentBankLayout(QWidget *parent = nullptr);
    ~InstrumentBankLayout() override;

    void setBank(const std::vector<InstrumentReading> &readings, instrument_tile::BankLayout layout);
    const instrument_tile::BankLayout &bank() const { return *m_layout; }
    // What hovering at a point shows (empty: nothing).
    QString toolTipAt(const QPointF &point) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;

private:
    std::unique_ptr<instrument_tile::BankLayout> m_layout;
    // One per row; keeps each pointer's glide across readings.
    std::vector<std::unique_ptr<InstrumentBand>> m_bands;
    // The panel's surface is tinted while an unmapped row is in alarm.
    bool m_alarmTint = false;
};

// Several readings on one shared row pitch, announced as one sentence. Rows
// that cannot fit even without bands and at the tighter line height scroll.
class InstrumentBank : public ThemedWidget {
    Q_OBJECT
public:
    InstrumentBank(std::vector<InstrumentReading> readings, QString title, QWidget *parent = nullptr);
    ~InstrumentBank() override;

    void setReadings(std::vector<InstrumentReading> readings);
    const std::vector<InstrumentReading> &readings() const { return m_readings; }

    // The pitch chosen for the current size.
    InstrumentBankPitch pitch() const;
    InstrumentBankLayout *body() const { return m_body; }
    SolvaneScrollAffordance *affordance() const { return m_affordance; }
    QScrollArea *scroll() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void relayout();

    std::vector<InstrumentReading> m_readings;
    QString m_title;
    QScrollArea *m_scroll;
    SolvaneScrollAffordance *m_affordance;
    InstrumentBankLayout *m_body;
};

// A dashboard panel around a bank: framed from its readings, flashing as an
// unmapped reading enters alarm.
class InstrumentBankPanel : public ThemedWidget {
    Q_OBJECT
public:
    InstrumentBankPanel(std::vector<InstrumentReading> readings, QString title, InstrumentDensity density,
                        bool isStale = false, std::optional<QDateTime> staleTimestamp = std::nullopt,
                        QWidget *parent = nullptr);

    void setReadings(std::vector<InstrumentReading> readings, bool isStale = false,
                     std::optional<QDateTime> staleTimestamp = std::nullopt);

    // The height a bank panel of `rows` rows wants at a width, without building it.
    static double naturalHeight(const QWidget *context, InstrumentDensity density, bool hasLinks, int rows,
                                const QString &title, double width);

    InstrumentBank *bank() const { return m_bank; }
    PanelChrome *chrome() const { return m_chrome; }
    IgniteFlash *flash() const { return m_flash; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void sync();

    std::vector<InstrumentReading> m_readings;
    QString m_title;
    InstrumentDensity m_density;
    bool m_isStale;
    std::optional<QDateTime> m_staleTimestamp;
    InstrumentBank *m_bank;
    PanelChrome *m_chrome;
    IgniteFlash *m_flash;
};

} // namespace vo
