/*
 * Builds card parts as lists of placed paint steps and arranges them without any widgets. Leaf
 * blocks hold text, a gap or a custom paint step; the row, column and wrap builders copy their
 * children's pieces into a new block, moved to their final place. Pieces therefore stay flat, and
 * their order is the paint order. Sizes have to be settled before a block is keyed or added,
 * because both steps take a snapshot.
 */
#include "app/design_system/components/alarm_cards/card_blocks.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace vo {

// Leaves this block's own size alone, so the caller has to set it. A piece at (2, 3) added at (10,
// 0) lands at (12, 3).
void CardBlock::add(const CardBlock &child, const QPointF &at)
{
    for (const CardPiece &piece : child.pieces)
        pieces.push_back({piece.rect.translated(at), piece.paint, piece.key});
}

// The marker takes the size as it is now, so key a block only once its size is final. Each call
// adds another marker, so one block can carry several keys.
CardBlock &CardBlock::keyed(const QString &key)
{
    pieces.push_back({QRectF(QPointF(), size), {}, key});
    return *this;
}

void CardBlock::paint(QPainter &painter, const QPointF &origin) const
{
    for (const CardPiece &piece : pieces)
        if (piece.paint)
            piece.paint(painter, piece.rect.translated(origin));
}

// With a repeated key, the piece added first wins.
std::optional<QRectF> CardBlock::rectOf(const QString &key) const
{
    for (const CardPiece &piece : pieces)
        if (piece.key == key)
            return piece.rect;
    return std::nullopt;
}

std::vector<QRectF> CardBlock::rectsOf(const QString &key) const
{
    std::vector<QRectF> out;
    for (const CardPiece &piece : pieces)
        if (piece.key == key)
            out.push_back(piece.rect);
    return out;
}

CardBlock textBlock(std::shared_ptr<const StyledText> text)
{
    CardBlock b;
    if (!text || text->isEmpty())
        return b;
    b.size = QSizeF(text->width(), text->height());
    b.pieces.push_back({QRectF(QPointF(), b.size),
                        [text](QPainter &p, const QRectF &r) { text->paint(p, r.topLeft()); }, QString()});
    return b;
}

CardBlock textBlock(std::vector<StyledRun> runs, double textScale, int maxLines, double maxWidth)
{
    auto text = std::make_shared<StyledText>(std::move(runs), textScale, maxLines);
    // The layout has to run first, because the overload below takes the block's size from the
    // text.
    text->layout(maxWidth);
    return textBlock(std::move(text));
}

CardBlock gapBlock(double width, double height)
{
    CardBlock b;
    // A gap with a zero side and no key counts as empty, so rows, columns and wraps drop it.
    b.size = QSizeF(std::max(0.0, width), std::max(0.0, height));
    return b;
}

CardBlock paintBlock(const QSizeF &size, std::function<void(QPainter &, const QRectF &)> paint)
{
    CardBlock b;
    b.size = size;
    b.pieces.push_back({QRectF(QPointF(), size), std::move(paint), QString()});
    return b;
}

CardBlock rowOf(const std::vector<CardBlock> &children, double gap, CrossAlign align)
{
    CardBlock row;
    double h = 0;
    double w = 0;
    int count = 0;
    for (const CardBlock &c : children) {
        if (c.isEmpty())
            continue;
        h = std::max(h, c.size.height());
        // Empty children take no gap: widths 20, empty and 30 with a gap of 8 give 58.
        w += (count++ ? gap : 0) + c.size.width();
    }
    double x = 0;
    count = 0;
    for (const CardBlock &c : children) {
        if (c.isEmpty())
            continue;
        if (count++)
            x += gap;
        // In a row 40 high, a child 24 high starts at y 0, 8 or 16 for start, center or end.
        const double free = h - c.size.height();
        const double y = align == CrossAlign::start ? 0 : align == CrossAlign::center ? free / 2 : free;
        row.add(c, QPointF(x, y));
        x += c.size.width();
    }
    row.size = QSizeF(w, h);
    return row;
}

CardBlock columnOf(const std::vector<std::pair<double, CardBlock>> &children, double width)
{
    CardBlock col;
    double y = 0;
    double w = 0;
    bool first = true;
    for (const auto &[gap, c] : children) {
        if (c.isEmpty())
            continue;
        if (!first)
            y += gap;
        first = false;
        col.add(c, QPointF(0, y));
        y += c.size.height();
        w = std::max(w, c.size.width());
    }
    col.size = QSizeF(width >= 0 ? width : w, y);
    return col;
}

CardBlock wrapOf(const std::vector<CardBlock> &children, double maxWidth, double gap, double runGap)
{
    struct Run {
        std::vector<const CardBlock *> items;
        double width = 0;
        double height = 0;
    };
    std::vector<Run> runs;
    for (const CardBlock &c : children) {
        if (c.isEmpty())
            continue;
        // A child wider than maxWidth still gets a run of its own. With maxWidth 100 and gap 10,
        // widths 50 and 40 fill the first run exactly, and a following 30 opens the second.
        if (runs.empty() ||
            (!runs.back().items.empty() && runs.back().width + gap + c.size.width() > maxWidth))
            runs.emplace_back();
        Run &run = runs.back();
        run.width += (run.items.empty() ? 0 : gap) + c.size.width();
        run.height = std::max(run.height, c.size.height());
        run.items.push_back(&c);
    }
    CardBlock wrap;
    double y = 0;
    double w = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i)
            y += runGap;
        double x = 0;
        for (const CardBlock *c : runs[i].items) {
            wrap.add(*c, QPointF(x, y + (runs[i].height - c->size.height()) / 2));
            x += c->size.width() + gap;
        }
        w = std::max(w, runs[i].width);
        y += runs[i].height;
    }
    wrap.size = QSizeF(w, y);
    return wrap;
}

QImage rimFadedImage(const QImage &source, double side, const QColor &opaque)
{
    constexpr qreal kDpr = 2;
    // Written as a negation so that a NaN side is refused too.
    if (source.isNull() || !(side > 0))
        return {};
    QImage out(QSize(int(side * kDpr), int(side * kDpr)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(source.size()).scaled(out.size(), Qt::KeepAspectRatio);
    p.drawImage(
        QRectF(QPointF((out.width() - fitted.width()) / 2, (out.height() - fitted.height()) / 2), fitted),
        source);
    // DestinationIn keeps the drawn pixels only as far as the mask is opaque.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QRadialGradient mask(QPointF(out.width() / 2.0, out.height() / 2.0), out.width() / 2.0);
    QColor solid = opaque;
    solid.setAlpha(255);
    mask.setColorAt(0, solid);
    mask.setColorAt(0.55, solid);
    mask.setColorAt(0.98, Qt::transparent);
    mask.setColorAt(1, Qt::transparent);
    p.fillRect(out.rect(), mask);
    p.end();
    // Set after painting, since the coordinates above are in raw pixels: a side of 96 is drawn as
    // 192.
    out.setDevicePixelRatio(kDpr);
    return out;
}

} // namespace vo
