#pragma once

// Places the panel tiles of one dashboard: Grafana's 24-column grid drawn
// proportionally from 600 px, one column of full-width rows below, and, in
// compact density on a large screen, the whole grid grown to fill the height.
// Scrolls to the panel the viewer wants to show.

#include "app/features/dashboard_viewer/grid_placement.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

class ControlAnimation;

struct DashboardLanding {
    qint64 panelId = 0;
    int number = 0; // grows with every jump
    bool operator==(const DashboardLanding &) const = default;
};

struct DashboardGridInputs {
    PanelList panels;         // with the viewer's row overrides applied
    PanelList authoredPanels; // without them: the zoom follows the authored layout
    DashboardDensity density = DashboardDensity::comfortable;
    bool fill = true;
    std::optional<qint64> focusPanel;
    std::optional<DashboardLanding> landing;
    QMap<qint64, int> bankRowCounts; // instrument rows of bar gauges, from their data
};

class DashboardGrid : public QScrollArea {
    Q_OBJECT
public:
    using TileBuilder = std::function<QWidget *(const vo::Panel &panel)>;

    DashboardGrid(TileBuilder tileBuilder, QWidget *parent = nullptr);
    ~DashboardGrid() override;

    void setInputs(DashboardGridInputs inputs);
    const DashboardGridInputs &inputs() const { return m_inputs; }

    // The tile of a panel as placed, or null.
    QWidget *tileOf(qint64 panelId) const;
    bool isProportional() const { return m_proportional; }
    double zoomFactor() const { return m_factor; }
    // Where the grid scrolls to show a panel, or none when it is not placed.
    std::optional<double> offsetOf(qint64 panelId) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Tile {
        vo::Panel panel;
        QPointer<QWidget> frame; // holds the presentation scope and the tile
    };

    void relayout();
    void placeProportional(double width, double gap, double scale);
    void placeCompact(double width, double gap, double scale);
    QWidget *frameFor(const vo::Panel &panel, bool stacked);
    std::optional<double> bankHeight(const vo::Panel &panel, double width) const;
    void scrollToTargets(bool firstLayout);

    TileBuilder m_build;
    DashboardGridInputs m_inputs;
    QWidget *m_content;
    QHash<qint64, Tile> m_tiles;
    PanelLayoutResolver m_resolver;
    QHash<QString, vo::Panel> m_byId;
    QHash<qint64, double> m_offsets;
    bool m_proportional = true;
    double m_factor = 1;
    bool m_laidOut = false;
    bool m_layoutPending = false;
    std::optional<qint64> m_scrolledFocus;
    int m_scrolledLanding = 0;
    // The glide to a landed panel, on the animation clock.
    std::unique_ptr<ControlAnimation> m_scroll;
};

} // namespace vo
