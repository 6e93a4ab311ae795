#pragma once

// The chart slots of the overview as a band of equal recorder tiles, under
// the system groups on the overview screen and at the foot of the wall board.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/overview/overview_composition.h"
#include "app/design_system/components/alarm_cards/section_header.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo::overview {

struct TrendBandProps {
    // The header above the tiles; none: the plain "TRENDS" label.
    std::optional<OverviewSectionHeaderProps> header;
    bool showHeader = true;
    std::vector<CcSlotPtr> chartSlots; // in order
    QString siteSlug;
    QString dashboardUid;
    int columns = 1;
    double tileHeight = 240;
};

// The overview screen's columns by the width of its body: 4 from 1900, 2 from 1200, else 1.
int trendBandColumnsFor(double width);
// The tiles' boxes at a width, from the top of the tile area.
std::vector<QRectF> trendTileRects(int count, int columns, double width, double tileHeight, double gap);

// The tiles are slot tiles ("slot-tile"); a given header carries the key
// "trend-band-header".
class TrendBand : public ThemedWidget {
    Q_OBJECT
public:
    TrendBand(reactive::Container &container, TrendBandProps props, QWidget *parent = nullptr);
    ~TrendBand() override;

    const TrendBandProps &props() const { return m_props; }
    QList<QWidget *> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    double headerHeight(double width) const;
    void relayout();

    TrendBandProps m_props;
    QWidget *m_header = nullptr; // an OverviewSectionHeader, or none for the painted label
    QList<QWidget *> m_tiles;
};

} // namespace vo::overview
