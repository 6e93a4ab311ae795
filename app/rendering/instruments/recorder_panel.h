#pragma once

// A time-series panel drawn as a strip-chart recorder: the framed dashboard
// tile, the trend inside it (the plant overview uses it bare), and the legend
// row under the chart. A click on the trend opens the full-screen recorder.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/instruments/recorder_fullscreen.h"
#include "app/rendering/instruments/recorder_series.h"

#include <QDateTime>
#include <QFont>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QScrollArea;

namespace vo {

class RecorderChart;
class SolvaneFocusRing;
class SolvaneScrollAffordance;
class SolvaneTextLabel;

// ---------------------------------------------------------------------------
// The legend row

// One pen's place in the legend row, in row coordinates.
struct RecorderLegendEntry {
    QRectF swatch;
    bool bar = false; // a setpoint pen's 10 × 2 bar, else an 8 × 8 disc
    QColor color;
    QRectF nameRect;
    QString name;
    QRectF valueRect; // empty without the latest value
    QString value;
    QColor valueColor;
};

struct RecorderLegendLook {
    QFont font;       // the small tabular data style
    QColor textColor; // the secondary ink of the names
};

// Entries left to right: 12 between pens, 4 between swatch, name and value.
std::vector<RecorderLegendEntry> recorderLegendEntries(const std::vector<RecorderSeries> &pens, bool showLast,
                                                       const QFont &font, double rowHeight);
double recorderLegendWidth(const std::vector<RecorderLegendEntry> &entries);
void paintRecorderLegend(QPainter &p, const std::vector<RecorderLegendEntry> &entries,
                         const RecorderLegendLook &look);

// A single row of pens that scrolls sideways when it does not fit.
class RecorderTileLegend : public ThemedWidget {
    Q_OBJECT
public:
    RecorderTileLegend(RecorderPens pens, bool showLast, QWidget *parent = nullptr);
    ~RecorderTileLegend() override;

    void setPens(RecorderPens pens, bool showLast);
    const std::vector<RecorderLegendEntry> &entries() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    class Row;
    bool overflows() const;
    void updateScrollbar();
    QScrollArea *m_scroll;
    SolvaneScrollAffordance *m_affordance;
    Row *m_row;
};

// ---------------------------------------------------------------------------
// The trend

struct RecorderTrendInput {
    Panel panel;
    std::vector<DataFrame> frames;
    SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    bool isStale = false;
    bool showLegend = true;
    // Pan feed and comparison tracks for the full screen; null or empty when none.
    std::shared_ptr<const RecorderFeeds> feeds;
};

// The pan source of the full screen: only with a pan feed and a seed bucket.
std::optional<RecorderPanSource>
recorderPanSourceFor(const std::optional<RecorderPanFeed> &feed, std::optional<qint64> seedBucketMs,
                     std::function<std::vector<RecorderSeries>(const std::vector<DataFrame> &)> toSeries);

class RecorderTrend : public ThemedWidget {
    Q_OBJECT
public:
    explicit RecorderTrend(RecorderTrendInput input, QWidget *parent = nullptr);
    ~RecorderTrend() override;

    // New input taken in place: the chart and legend stay, with new pens.
    void setInput(RecorderTrendInput input);
    const RecorderTrendInput &input() const { return m_input; }

    // False when no pen has a latest value: the "No data" text shows and a click opens nothing.
    bool hasData() const;
    const RecorderPens &pens() const { return m_pens; }
    RecorderChart *chart() const { return m_chart; }
    RecorderTileLegend *legend() const { return m_legend; }
    SolvaneTextLabel *noDataLabel() const { return m_noData; }

    // What a click hands the full screen; none when there is nothing to show.
    std::optional<RecorderFullscreenParams> fullscreenParams() const;
    void openFullscreen();
    // Maps the pens again, for a palette that may have changed.
    void rebuild();

protected:
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void appearanceChanged() override;

private:
    void clearBody();
    void setOpensFullscreen(bool opens);

    RecorderTrendInput m_input;
    RecorderPens m_pens;
    QString m_leftUnit;
    QString m_rightUnit;
    QColor m_fallback;
    std::vector<QColor> m_ramp;
    RecorderChart *m_chart = nullptr;
    RecorderTileLegend *m_legend = nullptr;
    SolvaneTextLabel *m_noData = nullptr;
    QPointer<SolvaneFocusRing> m_ring;
    bool m_pressed = false;
};

// ---------------------------------------------------------------------------
// The panel

class RecorderPanel : public PanelChrome {
    Q_OBJECT
public:
    RecorderPanel(const std::vector<DataFrame> &frames, const Panel &panel, const SolvaneGrafanaTheme &theme,
                  bool isStale = false, std::optional<QDateTime> staleTimestamp = std::nullopt,
                  std::shared_ptr<const RecorderFeeds> feeds = {}, QWidget *parent = nullptr);
    ~RecorderPanel() override;

    const Panel &panel() const { return m_panel; }
    RecorderTrend *trend() const { return m_trend; }
    // The trend's inset on each side: 8 when compact, 12 otherwise.
    int inset() const;

    // New frames, staleness, theme or feeds for the same panel, taken in
    // place; false when the panel itself differs.
    bool updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                     const SolvaneGrafanaTheme &theme, bool isStale, std::optional<QDateTime> staleTimestamp,
                     std::shared_ptr<const RecorderFeeds> feeds);

protected:
    void appearanceChanged() override;

private:
    void applyDensity();

    Panel m_panel;
    bool m_isStale = false;
    std::optional<QDateTime> m_staleTimestamp;
    QWidget *m_body;
    RecorderTrend *m_trend = nullptr;
};

} // namespace vo
