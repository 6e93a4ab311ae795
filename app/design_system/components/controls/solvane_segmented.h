#pragma once

// A segmented choice (the dashboard density): segments in as many columns as
// the widest label allows, rows of 40 with insets that grow in high contrast.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <limits>

namespace vo {

struct SolvaneSegment {
    QString value;
    QString label;
    bool operator==(const SolvaneSegment &) const = default;
};

// The largest n from `count` down to 2 with (W − 8) / n − 2 ≥ widest, else 1;
// all in one row when W is unbounded.
int segmentedColumns(double width, double widestLabel, int count);
// The vertical step between rows: minTapTarget − 40, at least 3.
double segmentedRowGap(double minTapTarget);

class SolvaneSegmentCell : public SolvaneControl {
    Q_OBJECT
public:
    SolvaneSegmentCell(const SolvaneSegment &segment, QWidget *parent);
    void setSelected(bool selected);
    void setInsets(const QMarginsF &insets) { m_insets = insets; update(); }
    QRectF segmentRect() const;
    const SolvaneSegment &segment() const { return m_segment; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SolvaneSegment m_segment;
    bool m_selected = false;
    QMarginsF m_insets;
    ControlAnimation m_anim;
};

class SolvaneSegmented : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneSegmented(const QList<SolvaneSegment> &segments, QWidget *parent = nullptr);

    void setSelected(const QString &value);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }
    QString selected() const { return m_selected; }
    int columns() const { return m_columns; }
    QList<SolvaneSegmentCell *> cells() const { return m_cells; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double widestLabel() const;
    int columnsFor(double width) const;

    QList<SolvaneSegment> m_segments;
    QList<SolvaneSegmentCell *> m_cells;
    QString m_selected;
    std::function<void(const QString &)> m_onChanged;
    int m_columns = 1;
};

} // namespace vo
