#pragma once

// The painted cards of alarms and breaches lay out their parts as blocks: a
// size and a list of placed paint steps, some of them keyed so that the card
// can place a marker or a real control over them. Blocks are built once per
// layout and painted as often as needed.

#include "app/design_system/components/paint/styled_text.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {

struct CardPiece {
    QRectF rect;
    std::function<void(QPainter &, const QRectF &)> paint; // none: a marker only
    QString key;                                           // empty: not keyed
};

struct CardBlock {
    QSizeF size{0, 0};
    std::vector<CardPiece> pieces;

    bool isEmpty() const { return size.isEmpty() && pieces.empty(); }
    // Appends the child's pieces moved to `at`.
    void add(const CardBlock &child, const QPointF &at);
    // Keys the whole block.
    CardBlock &keyed(const QString &key);
    void paint(QPainter &painter, const QPointF &origin = QPointF()) const;
    std::optional<QRectF> rectOf(const QString &key) const;
    std::vector<QRectF> rectsOf(const QString &key) const;
};

// A laid-out styled text as a block (its width is the widest line).
CardBlock textBlock(std::shared_ptr<const StyledText> text);
CardBlock textBlock(std::vector<StyledRun> runs, double textScale, int maxLines, double maxWidth);
CardBlock gapBlock(double width, double height);
CardBlock paintBlock(const QSizeF &size, std::function<void(QPainter &, const QRectF &)> paint);

enum class CrossAlign { start, center, end };

// Children left to right, `gap` apart, aligned across.
CardBlock rowOf(const std::vector<CardBlock> &children, double gap, CrossAlign align);
// Children top to bottom with their own gaps before each (first gap ignored).
CardBlock columnOf(const std::vector<std::pair<double, CardBlock>> &children, double width = -1);
// Runs of children, `gap` apart in a run and `runGap` between runs, each
// child centred in its run.
CardBlock wrapOf(const std::vector<CardBlock> &children, double maxWidth, double gap, double runGap);

// The image fitted into a square of `side`, faded at its rim: opaque to 55 %
// of the radius, gone at 98 % (`opaque` is any opaque colour: only its alpha counts).
QImage rimFadedImage(const QImage &source, double side, const QColor &opaque);

} // namespace vo
