// The overview's placeholders and small parts: the message with its retry,
// the skeleton of the composition, the offline banner and the trends link.
#include "app/features/overview/overview_screen.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo::overview {

namespace {

// The skeleton's blocks, in logical pixels.
constexpr double kHeroHeightCompact = 236;
// The lower hero of the wider form factors; blocksFor() takes the compact height above only for
// the compact one.
constexpr double kHeroHeight = 152;
// Also the mark by which paintEvent() tells a bar from a card: a block no higher than this gets
// the chip radius. A card height brought down to 16 or less would be drawn as a bar.
constexpr double kHeaderBarHeight = 16;
constexpr double kHeaderBarWidth = 160;
constexpr double kBandHeight = 88;
constexpr double kTileWidth = 148;
constexpr double kTileHeight = 96;
constexpr double kGroupTitleBarHeight = 16;
// A least height, not a fixed one: sizeHint() grows past it when scaled text needs more room.
constexpr int kTrendsLinkUnits = 14; // of the 4-pixel base step

const QString kOfflineText = QStringLiteral("Offline — showing the last data received.");

} // namespace

// ---- message ----------------------------------------------------------------

OverviewMessage::OverviewMessage(const QString &text, std::function<void()> onRetry, QWidget *parent)
    : ThemedWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("overview-message"));
    setAccessibleName(text);
    // An empty callback leaves m_retry null. textBox() and resizeEvent() both test for that, and
    // the text then stands centred alone.
    if (onRetry) {
        m_retry = new SolvaneButton(QStringLiteral("Try again"), this);
        m_retry->setObjectName(QStringLiteral("overview-retry"));
        m_retry->setVariant(SolvaneButtonVariant::secondary);
        m_retry->setOnPressed(std::move(onRetry));
    }
}

// Measures the wrapped message and returns where it stands. resizeEvent() places the button from
// this box and paintEvent() draws the text in it, so the two cannot drift apart.
QRectF OverviewMessage::textBox() const
{
    const double inset = spacing().gutterFor(formFactorFor(width()));
    PaintedText line = PaintedText::forWidget(this, typography().body, m_text);
    // A widget narrower than its two gutters would give a negative width, so the width stops at
    // zero.
    const double w = std::max(0.0, width() - 2 * inset);
    line.layout(w);
    // The text and the button under it stand centred as one block.
    const double below = m_retry ? spacing().lg + m_retry->sizeHint().height() : 0.0;
    // With a height of 400, text of 20, a gap of 24 and a button of 40, below is 64 and top is
    // (400 - 20 - 64) / 2 = 158. The button then runs from 202 to 242, which leaves 158 under it
    // as well. A block higher than the widget gets a negative top and overhangs equally at both
    // ends.
    const double top = (height() - line.height() - below) / 2;
    // The message is one short sentence: the block centred reads as centred text.
    return QRectF(inset + (w - line.width()) / 2, top, line.width(), line.height());
}

// The button is in no layout, so it is placed by hand here, at its size hint and rounded to whole
// pixels. The text needs nothing, as each paint measures it anew.
void OverviewMessage::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    if (!m_retry)
        return;
    const QSize size = m_retry->sizeHint();
    const double y = textBox().bottom() + spacing().lg;
    m_retry->setGeometry(int(std::round((width() - size.width()) / 2.0)), int(std::round(y)), size.width(),
                         size.height());
}

void OverviewMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = spacing().gutterFor(formFactorFor(width()));
    PaintedText line = PaintedText::forWidget(this, typography().body, m_text);
    // This must be the width textBox() lays out with. Another width could break the lines
    // elsewhere, and the text would no longer fit the box it is drawn in.
    line.layout(std::max(0.0, width() - 2 * inset));
    line.paint(p, textBox().topLeft(), colors().textSecondary);
}

// ---- skeleton ---------------------------------------------------------------

CommandCenterSkeleton::CommandCenterSkeleton(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("command-center-skeleton"));
    setAccessibleName(QStringLiteral("Loading"));
    setAccessibleDescription(QString());
    // The hinted height is the least the skeleton accepts, and it takes spare height beyond that.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
}

// Walks down the page with y as the top of the next block. heightForWidth() and paintEvent() both
// start from this list, so the height asked for and the blocks drawn agree. It depends on its
// arguments alone and can be called without a widget.
std::vector<CommandCenterSkeleton::Block> CommandCenterSkeleton::blocksFor(double width,
                                                                           const VorantisSpacing &spacing)
{
    const CommandCenterMetrics m = commandCenterMetricsFor(width, spacing);
    std::vector<Block> blocks;
    const double x = m.pagePadding.left();
    const double cw = m.contentWidth;
    double y = m.pagePadding.top();
    const double hero = m.formFactor == SolvaneFormFactor::compact ? kHeroHeightCompact : kHeroHeight;
    blocks.push_back({QRectF(x, y, cw, hero), 0});
    y += hero + spacing.lg;
    // The bar gives way to a content width below 160 instead of standing out past it.
    blocks.push_back({QRectF(x, y, std::min(kHeaderBarWidth, cw), kHeaderBarHeight), 0});
    y += kHeaderBarHeight + spacing.sm;
    blocks.push_back({QRectF(x, y, cw, kBandHeight), 0});
    y += kBandHeight + spacing.lg;
    blocks.push_back({QRectF(x, y, std::min(kHeaderBarWidth, cw), kHeaderBarHeight), 0});
    y += kHeaderBarHeight + spacing.sm;

    // One entry per group block, its value being the number of tiles. In two columns the four
    // groups fill two full rows.
    const std::vector<int> tiles =
        m.groupColumns == 1 ? std::vector<int>{3, 2, 3} : std::vector<int>{3, 3, 2, 3};
    const std::vector<ColumnRowCell> cells =
        columnRowCells(int(tiles.size()), m.groupColumns, cw, m.groupGap);
    // A group block: padding, a title bar, then its tiles wrapped in rows.
    const double pad = spacing.cardPadding;
    const double gap = spacing.sm;
    // A row of n tiles needs n tile widths and n - 1 gaps, so one gap is added to the inner width
    // before dividing. For a width of 340, padding 16 and gap 8, (340 - 32 + 8) / 156 gives 2 per
    // row. Three tiles then take 2 rows, and the height is 32 + 16 + 8 + 192 + 8 = 256.
    const auto blockHeight = [&](double w, int count) {
        const int perRow = std::max(1, int((w - 2 * pad + gap) / (kTileWidth + gap)));
        // Division rounded up, so that a last row only partly filled still counts.
        const int rows = (count + perRow - 1) / perRow;
        return 2 * pad + kGroupTitleBarHeight + gap + rows * kTileHeight + (rows - 1) * gap;
    };
    // Takes one row of cells at a time: the first inner loop finds the row's end and its tallest
    // block, the second places the blocks. The first always accepts cell i itself, so end moves on
    // and the loop finishes.
    std::size_t i = 0;
    while (i < cells.size()) {
        std::size_t end = i;
        double rowHeight = 0;
        for (; end < cells.size() && cells[end].row == cells[i].row; ++end)
            rowHeight = std::max(rowHeight, blockHeight(cells[end].width, tiles[end]));
        for (std::size_t k = i; k < end; ++k)
            blocks.push_back(
                {QRectF(x + cells[k].x, y, cells[k].width, blockHeight(cells[k].width, tiles[k])), tiles[k]});
        // Blocks keep their own heights, and only the next row waits for the tallest. The gap
        // added after the last row does no harm, since heightForWidth() measures block bottoms and
        // not y.
        y += rowHeight + m.groupGap;
        i = end;
    }
    return blocks;
}

int CommandCenterSkeleton::heightForWidth(int width) const
{
    const auto blocks = blocksFor(width, spacing());
    // The last block need not be the lowest, as blocks side by side differ in height, so all of
    // them are compared.
    double bottom = 0;
    for (const Block &b : blocks)
        bottom = std::max(bottom, b.rect.bottom());
    return int(std::ceil(bottom + commandCenterMetricsFor(width, spacing()).pagePadding.bottom()));
}

QSize CommandCenterSkeleton::sizeHint() const
{
    // A width below 400 counts as 400, so that a widget not yet laid out does not ask for the
    // great height of a very narrow one.
    const int w = std::max(width(), 400);
    return QSize(w, heightForWidth(w));
}

void CommandCenterSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &e = elevation();
    const VorantisSpacing &sp = spacing();
    for (const Block &b : blocksFor(width(), sp)) {
        const bool bar = b.rect.height() <= kHeaderBarHeight;
        paintRoundedBox(p, b.rect, bar ? e.radiusChip : e.radiusCard, c.surface, c.hairline, e.hairlineWidth);
        // The hero, the bars and the band are finished with their outer box; only group blocks
        // have contents.
        if (b.tiles == 0)
            continue;
        const double pad = sp.cardPadding;
        const double gap = sp.sm;
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceVariant);
        p.drawRoundedRect(QRectF(b.rect.left() + pad, b.rect.top() + pad,
                                 std::min(kHeaderBarWidth, b.rect.width() - 2 * pad), kGroupTitleBarHeight),
                          e.radiusChip, e.radiusChip);
        // The same sum as blockHeight in blocksFor(). Change both together, or the tiles will wrap
        // into more rows than the block has height for.
        const int perRow = std::max(1, int((b.rect.width() - 2 * pad + gap) / (kTileWidth + gap)));
        for (int t = 0; t < b.tiles; ++t) {
            // Tile 3 with two per row lands in column 1 of row 1, both counted from zero.
            const double tx = b.rect.left() + pad + (t % perRow) * (kTileWidth + gap);
            const double ty =
                b.rect.top() + pad + kGroupTitleBarHeight + gap + (t / perRow) * (kTileHeight + gap);
            // perRow is at least 1 even where no full tile fits, so the tile narrows to the
            // block's inner width.
            paintRoundedBox(p, QRectF(tx, ty, std::min(kTileWidth, b.rect.width() - 2 * pad), kTileHeight),
                            e.radiusPanel, c.surfaceVariant, c.hairline, e.hairlineWidth);
        }
    }
}

// ---- offline banner ---------------------------------------------------------

OverviewOfflineBanner::OverviewOfflineBanner(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("overview-offline-banner"));
    setAccessibleName(kOfflineText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The icon is as high as one line of body text and the text wraps in what is left of the width.
// With a width of 320, md 12, sm 8 and an icon of 20, that is 320 - 24 - 20 - 8 = 268. The taller
// of the two sets the height.
int OverviewOfflineBanner::heightForWidth(int width) const
{
    const VorantisSpacing &sp = spacing();
    const double icon = textHeight(typography().body, TextScale::of(this));
    PaintedText text = PaintedText::forWidget(this, typography().body, kOfflineText);
    text.layout(std::max(1.0, width - 2 * sp.md - icon - sp.sm));
    return int(std::ceil(std::max(icon, text.height()) + 2 * sp.md));
}

QSize OverviewOfflineBanner::sizeHint() const
{
    const int w = std::max(width(), 320);
    return QSize(w, heightForWidth(w));
}

void OverviewOfflineBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const VorantisSpacing &sp = spacing();
    paintRoundedBox(p, QRectF(rect()), elevation().radiusRow, c.surfaceVariant, c.hairline, elevation().hairlineWidth);
    const double icon = textHeight(typography().body, TextScale::of(this));
    icons::paintIcon(p, QRectF(sp.md, (height() - icon) / 2, icon, icon), icons::offline, icon,
                     c.textSecondary);
    PaintedText text = PaintedText::forWidget(this, typography().body, kOfflineText);
    // Must match the width in heightForWidth(), or the text may wrap into more lines than the
    // banner has room for.
    text.layout(std::max(1.0, width() - 2 * sp.md - icon - sp.sm));
    text.paint(p, QPointF(sp.md + icon + sp.sm, (height() - text.height()) / 2), c.textSecondary);
}

// ---- trends link ------------------------------------------------------------

TrendsLink::TrendsLink(const QString &note, std::function<void()> onTap, QWidget *parent)
    : ThemedWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("trends-link"));
    // Focus by Tab as well as by click; without focus keyPressEvent() would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::Button);
    setNote(note);
}

// The texts are painted and not child labels, so the accessible name is what carries the note to
// assistive tools. It has to change together with m_note.
void TrendsLink::setNote(const QString &note)
{
    m_note = note;
    setAccessibleName(QStringLiteral("Trends, ") + note);
    updateGeometry();
    update();
}

QSize TrendsLink::sizeHint() const
{
    const VorantisSpacing &sp = spacing();
    const double scale = TextScale::of(this);
    const double content =
        textHeight(typography().titleSmall, scale) + textHeight(typography().caption, scale);
    // With xs 4 and md 12, lines of 20 and 16 need 36 + 24 = 60, which beats the floor of 56;
    // smaller text stays at 56.
    return QSize(320, int(std::ceil(std::max(kTrendsLinkUnits * sp.xs, content + 2 * sp.md))));
}

void TrendsLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const VorantisSpacing &sp = spacing();
    const double scale = TextScale::of(this);
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusCard,
                    m_hover ? c.surfaceVariant : c.surface, c.hairline, elevation().hairlineWidth);
    const double chevron = textHeight(typography().title, scale);
    // The chevron's square and the gap before it are taken off first, so a long note cannot run
    // under the chevron.
    const double textWidthAvail = std::max(0.0, width() - 2 * sp.lg - chevron - sp.sm);
    const double titleH = textHeight(typography().titleSmall, scale);
    const double noteH = textHeight(typography().caption, scale);
    const double top = (height() - titleH - noteH) / 2;
    paintTextLine(p, QRectF(sp.lg, top, textWidthAvail, titleH), typography().titleSmall,
                  QStringLiteral("Trends"), c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    paintTextLine(p, QRectF(sp.lg, top + titleH, textWidthAvail, noteH), typography().caption, m_note,
                  c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    icons::paintIcon(p, QRectF(width() - sp.lg - chevron, (height() - chevron) / 2, chevron, chevron),
                     icons::chevronRight, chevron, c.brand);
    // Painted last, so that the focus ring lies over the card's own outline.
    if (hasFocus())
        paintRoundedBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), elevation().radiusCard, QColor(), c.brand,
                        2);
}

// Qt sends the release to the widget that was pressed even when the pointer has left it, so
// letting go outside the card cancels the tap.
void TrendsLink::mouseReleaseEvent(QMouseEvent *e)
{
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void TrendsLink::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    // Other keys go on to the base class, and so do Enter and Space when there is no callback.
    ThemedWidget::keyPressEvent(e);
}

void TrendsLink::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void TrendsLink::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

} // namespace vo::overview
