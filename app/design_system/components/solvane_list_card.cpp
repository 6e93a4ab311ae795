/*
 * Paints two controls for lists: a card whose border fades between interaction states, and a row
 * that reveals content under a header. The card measures and draws its title through the same
 * `titleWidth`, so the height it asks for fits what it paints. In the row, `setExpanded` drives
 * two animations: `m_turn` rotates the header's chevron and `m_size` scales the body height. Each
 * step of `m_size` requests a new layout and places the parts again by calling `resizeEvent`
 * directly.
 */
#include "app/design_system/components/solvane_list_card.h"

#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_selection_chrome.h"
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
constexpr double kChevron = 20;
constexpr std::chrono::milliseconds kDecoration{120};
constexpr std::chrono::milliseconds kSize{200};

} // namespace

SolvaneListCard::SolvaneListCard(const QString &title, char16_t leading, QWidget *parent)
    : SolvaneControl(parent), m_title(title), m_leading(leading), m_anim([this] { update(); }, 1)
{
    setObjectName(QStringLiteral("solvane-list-card"));
    setAccessibleName(title);
    setRingRadius(kRadius);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Both ends start as the same colour, so `borderColor` gives the resting border until the
    // first interaction.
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
    // Pressed is tested first because a pressed control is usually hovered as well, and the
    // stronger accent has to win.
    if (isPressed())
        return withAlpha(c.accent, 0.7);
    if (isHovered())
        return withAlpha(c.accent, 0.4);
    return c.border;
}

QColor SolvaneListCard::borderColor() const { return mixColor(m_from, m_to, m_anim.value()); }

void SolvaneListCard::interactionChanged()
{
    // Takes the colour on screen as the new start. This has to come before `m_to` and the
    // animation change, since `borderColor` mixes from both; otherwise a pointer leaving halfway
    // through the fade would make the border jump.
    m_from = borderColor();
    m_to = targetBorderColor();
    m_anim.jumpTo(0);
    m_anim.animateTo(1, kDecoration, QEasingCurve(QEasingCurve::OutCubic));
    update();
}

// What is left after the left margin, glyph, gap, gap, chevron and right margin: a 320 wide card
// leaves 320 - 92 = 228 for the title. Very narrow cards give 0, not a negative width.
double SolvaneListCard::titleWidth(double width) const { return std::max(0.0, width - 16 - kLeading - 14 - 8 - kChevron - 12); }

// Lays out the title at the given width, adds the subtitle line with its gap of 2, then pads by 14
// above and below with a floor of 64. A title 24 high alone gives 52, so the card is 64; one 48
// high gives 76.
int SolvaneListCard::heightForWidth(int width) const
{
    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width));
    double h = title.height();
    if (!m_subtitle.isEmpty())
        h += 2 + textHeight(typography().caption, TextScale::of(this));
    h = std::max(h, kLeading);
    return int(std::ceil(std::max(64.0, 14 + h + 14)));
}

QSize SolvaneListCard::sizeHint() const { return QSize(320, heightForWidth(320)); }

// Whether the title is cut depends on the width, so it is worked out again at each resize, with
// the same two-line limit as in painting.
void SolvaneListCard::resizeEvent(QResizeEvent *)
{
    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width()));
    m_overflows = title.didExceedMaxLines();
    // The tooltip carries the full title only when it was cut.
    setToolTip(m_overflows ? m_title : QString());
}

void SolvaneListCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const QRectF box(rect());
    paintRoundedBox(p, box, kRadius, c.surface, borderColor(), 1);
    if (m_strip) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath strip;
        const QRectF r(1, 1, width() - 2, 2);
        const double rr = kRadius - 1;
        // Top corners of radius 11: clip the bar to the card's inner top edge.
        QPainterPath inner;
        inner.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), rr, rr);
        strip.addRect(r);
        // The strip is cut to shape as a path and then filled, so its curved ends are antialiased.
        p.fillPath(strip.intersected(inner), c.accent);
        p.restore();
    }
    paintTopHighlight(p, QSizeF(size()), kRadius, effects());

    PaintedText title = PaintedText::forWidget(this, typography().title, m_title, 2, true);
    title.layout(titleWidth(width()));
    // Includes the gap of 2 above the subtitle, which is taken off again when the subtitle's own
    // rectangle is built.
    const double subH = m_subtitle.isEmpty() ? 0 : 2 + textHeight(typography().caption, TextScale::of(this));
    const double colH = title.height() + subH;
    // Centres the text column in the space inside the padding. With height 64 and a column of 24
    // it starts at 14 + (64 - 28 - 24) / 2 = 20; with 76 and 48 it starts at 14.
    const double top = 14 + (height() - 28 - colH) / 2;
    icons::paintIcon(p, QRectF(16, (height() - kLeading) / 2, kLeading, kLeading), m_leading, kLeading,
                     c.textSecondary);
    const double x = 16 + kLeading + 14;
    title.paint(p, QPointF(x, top), c.textPrimary);
    if (!m_subtitle.isEmpty())
        paintTextLine(p, QRectF(x, top + title.height() + 2, titleWidth(width()), subH - 2), typography().caption,
                      m_subtitle, c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(width() - 12 - kChevron, (height() - kChevron) / 2, kChevron, kChevron),
                     icons::chevronRight, kChevron, withAlpha(c.textTertiary, 0.7));
}

namespace {

// The clickable top of a disclose row. It keeps no angle or expanded state: it reads the row's
// `m_turn` while painting, and the row calls `update` on it at each step of that animation.
class DiscloseHeader : public SolvaneControl {
public:
    DiscloseHeader(const QString &label, const ControlAnimation &turn, QWidget *parent)
        : SolvaneControl(parent), m_label(label), m_turn(turn),
          m_chevron(new KeyedPart(QStringLiteral("solvane-disclose-row-chevron"), this))
    {
        setObjectName(QStringLiteral("solvane-disclose-row-header"));
        setAccessibleName(label);
        setRingRadius(voElevation(this).radiusRow);
    }
    QSize sizeHint() const override
    {
        const double h = std::max(spacing().minTapTarget,
                                  textHeight(typography().body, TextScale::of(this)) + 1.5 * spacing().xs);
        return QSize(200, int(std::ceil(h)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Covers the same square in which `paintEvent` draws the chevron, so both formulas have to
        // change together.
        m_chevron->place(QRectF(width() - kChevron, (height() - kChevron) / 2, kChevron, kChevron));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &c = colors();
        if (isHovered())
            paintRoundedBox(p, QRectF(rect()), elevation().radiusRow, c.surfaceVariant);
        paintTextLine(p, QRectF(0, 0, width() - kChevron - spacing().xs, height()), typography().body, m_label,
                      c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
        const QPointF centre(width() - kChevron / 2, height() / 2.0);
        p.save();
        // Moves the origin to the chevron's middle so that it turns in place. A turn of 0 points
        // right, 0.5 is 45 degrees, and 1 is 90 degrees clockwise, pointing down.
        p.translate(centre);
        p.rotate(90 * m_turn.value());
        icons::paintIcon(p, QRectF(-kChevron / 2, -kChevron / 2, kChevron, kChevron), icons::chevronRight, kChevron,
                         withAlpha(c.textTertiary, 0.7));
        p.restore();
    }

private:
    QString m_label;
    // A reference into the owning row, so the header must not paint once the row's members are
    // gone.
    const ControlAnimation &m_turn;
    KeyedPart *m_chevron;
};

} // namespace

SolvaneDiscloseRow::SolvaneDiscloseRow(const QString &label, QWidget *content, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_body(new QWidget(this)), m_content(content),
      m_turn([this] { m_header->update(); }), m_size([this] { updateGeometry(); resizeEvent(nullptr); })
{
    setObjectName(QStringLiteral("solvane-disclose-row"));
    // Has to exist before `applyContentState` or either animation callback runs, because they all
    // use `m_header`.
    m_header = new DiscloseHeader(label, m_turn, this);
    // A click only reports the wanted state. On a closed row it calls `m_onChanged(true)` and
    // `m_expanded` stays false until the owner calls `setExpanded`; with no callback set, a click
    // changes nothing.
    m_header->setOnActivate([this] {
        if (m_onChanged)
            m_onChanged(!m_expanded);
    });
    setAccessibleExpanded(m_header, false);
    m_body->setObjectName(QStringLiteral("solvane-disclose-row-body"));
    // The body takes ownership of the content, so it is deleted with the row.
    content->setParent(m_body);
    content->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only the end of a collapse unmounts the content. The flag is cleared first, so that
    // `contentMounted` is false when `applyContentState` hides the content.
    m_size.setOnFinished([this] {
        if (m_collapsing) {
            m_collapsing = false;
            applyContentState();
        }
    });
    applyContentState();
}

void SolvaneDiscloseRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    setAccessibleExpanded(m_header, expanded);
    const auto ease = QEasingCurve(QEasingCurve::OutCubic);
    m_turn.animateTo(expanded ? 1 : 0, voMotion(this).fast, ease);
    const bool animate = ControlAnimation::animationsEnabled();
    // Set before `applyContentState`, which would otherwise hide the content before the closing
    // animation starts. With animations off it stays false and the content is hidden at once.
    // Expanding again halfway through a collapse also clears it, so the finish callback leaves the
    // content alone.
    m_collapsing = !expanded && animate;
    applyContentState();
    m_size.animateTo(expanded ? 1 : 0, kSize, ease);
}

bool SolvaneDiscloseRow::contentMounted() const { return m_expanded || m_collapsing; }

void SolvaneDiscloseRow::applyContentState()
{
    m_content->setVisible(contentMounted());
    // While collapsing the content stays for the animation but takes no focus and is not read.
    m_content->setEnabled(m_expanded);
    // An invalid QVariant removes the dynamic property instead of storing an empty value.
    if (m_expanded)
        m_content->setProperty("voHidden", QVariant());
    else
        hideFromAccessibility(m_content);
    updateGeometry();
    // Qt sends no resize event while the size stays the same, yet the parts' places depend on the
    // state just changed. The null argument is fine because the handler doesn't read it.
    resizeEvent(nullptr);
}

// The visible part of the content's full height: 200 at an `m_size` of 0.25 gives 50. Content
// without height-for-width counts with its size hint, and unmounted content counts as 0.
double SolvaneDiscloseRow::bodyHeight(double width) const
{
    if (!contentMounted())
        return 0;
    const int full = m_content->hasHeightForWidth() ? m_content->heightForWidth(int(width))
                                                    : m_content->sizeHint().height();
    return full * m_size.value();
}

// Rounds the body up just as `resizeEvent` does, so the two agree: a header of 48 and a body of
// 50.4 make 99.
int SolvaneDiscloseRow::heightForWidth(int width) const
{
    return m_header->sizeHint().height() + int(std::ceil(bodyHeight(width)));
}

QSize SolvaneDiscloseRow::sizeHint() const { return QSize(320, heightForWidth(320)); }

void SolvaneDiscloseRow::resizeEvent(QResizeEvent *)
{
    const int hh = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, width(), hh);
    const int bh = int(std::ceil(bodyHeight(width())));
    m_body->setGeometry(0, hh, width(), bh);
    const int full = m_content->hasHeightForWidth() ? m_content->heightForWidth(width())
                                                    : m_content->sizeHint().height();
    // Anchored at the top: the content keeps its full height and is clipped by the body.
    m_content->setGeometry(0, 0, width(), full);
    // A row without a parent has no layout to apply its new height, so it resizes itself. The
    // height test ends the recursion: `resize` brings control back here, and by then the heights
    // match.
    if (height() != hh + bh && parentWidget() == nullptr)
        resize(width(), hh + bh);
}

} // namespace vo
