/*
 * Shows a titled status word in a coloured tile and decides how large the word can be. sync()
 * turns the content into the spoken sentence, the tooltip and the size policy, and has to run
 * after any change of content. Painting goes from the box to the title and the stale time, and
 * gives the word the room that is left. An expanding tile tries the large style first and falls
 * back to the small one when fittedWordFor() finds it would shrink too far; other tiles go
 * straight to the small style.
 */
#include "app/design_system/components/instruments/status_tile.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {

FittedWordLayout fittedWordFor(double boxWidth, double boxHeight, double wordWidth, double wordHeight,
                               double largeSize, double fallbackSize)
{
    // An unbounded box or an empty word sets no limit on its axis, and the division is skipped.
    const double sx = std::isfinite(boxWidth) && wordWidth > 0 ? boxWidth / wordWidth : 1;
    const double sy = std::isfinite(boxHeight) && wordHeight > 0 ? boxHeight / wordHeight : 1;
    const double s = std::min({sx, sy, 1.0});
    // The scale at which the large style has shrunk to the size of the small one. With sizes 24
    // and 14 it is about 0.583: a word 125 wide in a box 100 wide scales to 0.8 and stays large,
    // while one 200 wide would need 0.5 and falls back.
    const double threshold = (fallbackSize > 0 ? fallbackSize : 14) / (largeSize > 0 ? largeSize : 24);
    if (s >= threshold)
        return {true, s};
    return {false, 1};
}

StatusTile::StatusTile(Content content, QWidget *parent) : ThemedWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("solvane-status-tile"));
    sync();
}

void StatusTile::setContent(Content content)
{
    m_content = std::move(content);
    sync();
}

void StatusTile::sync()
{
    // One sentence for assistive technology; nothing inside is read separately.
    if (m_content.hasData) {
        QString stale;
        // A title "Door" with status "open" and stale text "5 min" reads as "Door: open, stale
        // data, 5 min".
        if (m_content.stale)
            stale = QStringLiteral(", stale data") +
                    (m_content.staleText ? QStringLiteral(", ") + *m_content.staleText : QString());
        setAccessibleName(m_content.title + QStringLiteral(": ") + m_content.status + stale);
    } else {
        setAccessibleName(m_content.title + QStringLiteral(": no data"));
    }
    setToolTip(plainToolTip(m_content.status));
    // The policy depends on the content, so it is set again each time, and updateGeometry() below
    // makes layouts ask for the new size.
    setSizePolicy(QSizePolicy::Preferred, m_content.expand ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    updateGeometry();
    update();
}

StatusRecipe StatusTile::recipe() const
{
    // Data that no longer arrives takes the stale colour, not its state's live one.
    if (m_content.hasData)
        return StatusRecipe::resolve(this, m_content.stale ? colors().inactive : m_content.color);
    // Without data the content's colour is not looked at, so a leftover alarm colour cannot flood
    // the tile.
    return {colors().track, colors().noData, BorderSide{colors().hairline, 1}, false};
}

QString StatusTile::word() const
{
    // Upper case is for real states only; the text shown without data keeps its own case.
    return m_content.hasData ? m_content.status.toUpper() : m_content.status;
}

QSize StatusTile::sizeHint() const
{
    const int w = 160;
    if (m_content.expand) {
        const double scale = TextScale::of(this);
        const double pad = spacing().md;
        // Room for the title and one line of the word at full large size. The sum follows the
        // vertical layout in paintEvent().
        return QSize(w, int(std::ceil(2 * pad + textHeight(typography().caption, scale) + spacing().xs +
                                      textHeight(typography().figureMedium, scale))));
    }
    return QSize(w, heightForWidth(w));
}

int StatusTile::heightForWidth(int width) const
{
    const double scale = TextScale::of(this);
    const double pad = spacing().md;
    // Must use the same style, line limit and width as paintFallback in paintEvent(), or the word
    // would not fit the height reported here. With padding 12, title 16, gap 4 and word 20 the
    // height is 64.
    PaintedText word = PaintedText::forWidget(this, typography().labelStrong, this->word(), 2, true);
    // A width below the two paddings counts as zero instead of going negative.
    word.layout(std::max(0.0, width - 2 * pad));
    return int(std::ceil(2 * pad + textHeight(typography().caption, scale) + spacing().xs + word.height()));
}

void StatusTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn so that box, title and word all fade together.
    if (m_content.stale)
        p.setOpacity(0.85);
    const StatusRecipe r = recipe();
    const double radius = elevation().radiusRow;
    paintRoundedBox(p, rect(), radius, r.fill, r.border ? r.border->color : QColor(),
                    r.border ? r.border->width : 0);
    paintTopHighlight(p, size(), radius, effects());

    const auto &t = typography();
    const double scale = TextScale::of(this);
    const double pad = spacing().md;
    const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    const double titleH = textHeight(t.caption, scale);
    paintTextLine(p, QRectF(inner.left(), inner.top(), inner.width(), titleH), t.caption, m_content.title,
                  r.flooded ? r.foreground : colors().textSecondary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    // The lower limit for the word; the stale time raises it when it takes the last line.
    double bottom = inner.bottom();
    // The time of stale data: under the word where the tile has the room, else
    // beside the title where it fits after it.
    if (m_content.stale && m_content.staleText) {
        const QColor stampColor = r.flooded ? r.foreground : colors().textTertiary;
        if (m_content.expand) {
            bottom -= titleH;
            paintTextLine(p, QRectF(inner.left(), bottom, inner.width(), titleH), t.caption, *m_content.staleText,
                          stampColor, Qt::AlignLeft | Qt::AlignVCenter, scale);
        } else {
            const double used = textWidth(t.caption, m_content.title, scale) + spacing().sm;
            const double stampW = std::ceil(textWidth(t.caption, *m_content.staleText, scale));
            // Where the time does not fit beside the title it is left out of the drawing, though
            // the accessible name still carries it. A title of 60, a gap of 8 and a time of 40
            // need an inner width of 108.
            if (used + stampW <= inner.width())
                paintTextLine(p, QRectF(inner.right() - stampW, inner.top(), stampW, titleH), t.caption,
                              *m_content.staleText, stampColor, Qt::AlignRight | Qt::AlignVCenter, scale);
        }
    }

    // Starts one gap under the title. The height stops at zero on a tile too low for the word, so
    // the fit below never sees a negative box.
    const QRectF box(inner.left(), inner.top() + titleH + spacing().xs, inner.width(),
                     std::max(0.0, bottom - (inner.top() + titleH + spacing().xs)));
    const QString w = word();
    const auto paintFallback = [&] {
        PaintedText text = PaintedText::forWidget(this, t.labelStrong, w, 2, true);
        text.layout(box.width());
        // An expanding tile may be far taller than the word, so it is centred; otherwise the
        // height is meant to come from heightForWidth() and the word starts at the top.
        const double y = m_content.expand ? box.top() + (box.height() - text.height()) / 2 : box.top();
        text.paint(p, QPointF(box.left(), y), r.foreground);
    };
    if (!m_content.expand) {
        paintFallback();
        return;
    }
    PaintedText large(t.figureMedium, w, {.maxLines = 1, .textScale = scale});
    // Laid out at full size only to be measured; this copy is not painted.
    large.layout();
    const FittedWordLayout fit = fittedWordFor(box.width(), box.height(), large.width(), large.height(),
                                               t.figureMedium.size, t.labelStrong.size);
    if (!fit.large) {
        paintFallback();
        return;
    }
    // Laid out again at the reduced text scale instead of scaling the painter, so the centring
    // below uses the height the smaller text really has.
    PaintedText scaled(t.figureMedium, w, {.maxLines = 1, .textScale = scale * fit.scale});
    scaled.layout();
    scaled.paint(p, QPointF(box.left(), box.top() + (box.height() - scaled.height()) / 2), r.foreground);
}

} // namespace vo

#include "moc_status_tile.cpp"
