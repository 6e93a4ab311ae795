/*
 * Paints a card with a leading icon, a title of up to two lines, an optional subtitle and a
 * chevron. heightForWidth, resizeEvent and paintEvent each lay the title out anew with the same
 * style, line limit and titleWidth, so height, tooltip and drawing agree only while those stay
 * equal. The border fades between two stored colours whenever the hover or pressed state changes,
 * and jumps when the appearance does.
 */
#include "app/design_system/components/controls/solvane_list_card.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo {
namespace {

constexpr double kLeading = 22;
constexpr double kListChevron = 20;
constexpr std::chrono::milliseconds kDecoration{120};

} // namespace

SolvaneListCard::SolvaneListCard(const QString &title, char16_t leading, QWidget *parent)
    : SolvaneControl(parent), m_title(title), m_leading(leading), m_anim([this] { update(); }, 1)
{
    setObjectName(QStringLiteral("solvane-list-card"));
    setAccessibleName(title);
    setRingRadius(elevation().radiusSurface);
    useHeightForWidth(this);
    // Both ends are equal and the fade stands at 1, so a new card shows its border without a fade.
    m_from = m_to = targetBorderColor();
}

void SolvaneListCard::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    setAccessibleName(subtitle.isEmpty() ? m_title : m_title + QLatin1Char('\n') + subtitle);
    updateGeometry();
    update();
}

void SolvaneListCard::setAccentStrip(bool strip)
{
    m_strip = strip;
    update();
}

QColor SolvaneListCard::targetBorderColor() const
{
    const auto &c = colors();
    // Checked before hover, so a card that is both pressed and hovered gets the stronger border.
    if (isPressed())
        return withAlpha(c.accent, 0.7);
    if (isHovered())
        return withAlpha(c.accent, 0.4);
    return c.border;
}

QColor SolvaneListCard::borderColor() const { return mixColor(m_from, m_to, m_anim.value()); }

void SolvaneListCard::interactionChanged()
{
    // Takes the colour on screen at this moment as the new start, so a fade cut short goes on
    // without a jump. It must be read before m_to and the animation change, as borderColor depends
    // on both.
    m_from = borderColor();
    m_to = targetBorderColor();
    m_anim.jumpTo(0);
    m_anim.animateTo(1, kDecoration, motion().curve());
    update();
}

void SolvaneListCard::appearanceChanged()
{
    // The border colours belong to the appearance: take the new one at once.
    m_from = m_to = targetBorderColor();
    m_anim.jumpTo(1);
    SolvaneControl::appearanceChanged();
}

// What is left between the icon and the chevron: the fixed parts add up to 92, so a card 320 wide
// gives the title 228. The same numbers are repeated in paintEvent, where the title starts at 52
// and the chevron at 288, 8 after the title's end.
double SolvaneListCard::titleWidth(double width) const { return std::max(0.0, width - 16 - kLeading - 14 - 8 - kListChevron - 12); }

int SolvaneListCard::heightForWidth(int width) const
{
    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width));
    double h = title.height();
    if (!m_subtitle.isEmpty())
        h += 2 + textHeight(typography().caption, TextScale::of(this));
    h = std::max(h, kLeading);
    // The text block has 14 above and below; a short one is raised to the minimum card height.
    return int(std::ceil(std::max(spacing().listCardMinHeight, 14 + h + 14)));
}

QSize SolvaneListCard::sizeHint() const { return sizeAtWidth(this, 320); }

void SolvaneListCard::resizeEvent(QResizeEvent *)
{
    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width()));
    // Depends on the width, so it is worked out again at each resize.
    m_overflows = title.didExceedMaxLines();
    // The tooltip carries the full title only when it was cut.
    setToolTip(m_overflows ? plainToolTip(m_title) : QString());
}

void SolvaneListCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const QRectF box(rect());
    const double radius = elevation().radiusSurface;
    paintRoundedBox(p, box, radius, c.surface, borderColor(), elevation().hairlineWidth);
    if (m_strip) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath strip;
        const QRectF r(1, 1, width() - 2, 2);
        const double rr = radius - 1;
        // Top corners one less than the card's: clip the bar to the card's inner top edge.
        QPainterPath inner;
        inner.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), rr, rr);
        strip.addRect(r);
        // The bar is 2 high, less than the corner's curve may need, so it is cut by the rounded
        // inner shape rather than given corners of its own.
        p.fillPath(strip.intersected(inner), c.accent);
        p.restore();
    }
    paintTopHighlight(p, QSizeF(size()), radius, effects());

    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width()));
    // Includes the gap of 2 above the subtitle, which is taken off again when its rectangle is
    // built.
    const double subH = m_subtitle.isEmpty() ? 0 : 2 + textHeight(typography().caption, TextScale::of(this));
    const double colH = title.height() + subH;
    // Centres title and subtitle as one block: at height 80 and a block of 40 the top is 14 + (80
    // - 28 - 40) / 2 = 20.
    const double top = 14 + (height() - 28 - colH) / 2;
    icons::paintIcon(p, QRectF(16, (height() - kLeading) / 2, kLeading, kLeading), m_leading, kLeading,
                     c.textSecondary);
    const double x = 16 + kLeading + 14;
    title.paint(p, QPointF(x, top), c.textPrimary);
    if (!m_subtitle.isEmpty())
        paintTextLine(p, QRectF(x, top + title.height() + 2, titleWidth(width()), subH - 2), typography().caption,
                      m_subtitle, c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(width() - 12 - kListChevron, (height() - kListChevron) / 2, kListChevron, kListChevron),
                     icons::chevronRight, kListChevron, withAlpha(c.textTertiary, 0.7));
}

} // namespace vo

#include "moc_solvane_list_card.cpp"
