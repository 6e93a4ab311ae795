#pragma once

// The wall-mount board's compact form of the hero statistics: two boxed
// figures, the critical conditions and the assets online, with their captions.

#include "app/design_system/theme/themed_widget.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo {
struct VorantisColors;
}

namespace vo::overview {

struct AlarmConditions;
struct OverviewSnapshot;

// One line of text in one colour.
struct ClusterLine {
    QString text;
    QColor color;
    bool operator==(const ClusterLine &) const = default;
};

enum class BoxedFigureStyle { critical, assetsLarge, assetsSmall };

// The width an inline caption may take beside its figure in a row of `inner`
// width: its whole width, while the figure keeps a third of the row (or all of
// its own width, when that is less). The figure scales down into what is left.
double inlineCaptionRoom(double inner, double figureWidth, double gap);

// What one boxed figure shows.
struct BoxedFigureContent {
    QString label; // as given; drawn in upper case
    QString value;
    QColor valueColor;
    std::optional<QString> caption;
    bool captionInline = false;
    std::vector<ClusterLine> registerLines; // under the figure; empty: no register
    bool operator==(const BoxedFigureContent &) const = default;
};

struct StatClusterContent {
    BoxedFigureContent critical;
    BoxedFigureContent assets;
    bool operator==(const StatClusterContent &) const = default;
};

StatClusterContent statClusterContentOf(const AlarmConditions &conditions, const OverviewSnapshot *snapshot,
                                        const VorantisColors &colors);

class BoxedFigure;

// Reads the alarm conditions and the overview snapshot itself. The boxes carry
// the keys "stat-cluster-critical" and "stat-cluster-assets".
class StatCluster : public ThemedWidget {
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };

    StatCluster(reactive::Container &container, Axis axis, QWidget *parent = nullptr);
    ~StatCluster() override;

    Axis axis() const { return m_axis; }
    const StatClusterContent &content() const { return m_content; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void refresh();
    void relayout();

    Axis m_axis;
    std::shared_ptr<const AlarmConditions> m_conditions;
    std::shared_ptr<const OverviewSnapshot> m_snapshot;
    StatClusterContent m_content;
    BoxedFigure *m_critical;
    BoxedFigure *m_assets;
};

} // namespace vo::overview
