/*
 * Lays out and paints a section heading made of a title, a count pill, a caption and an action
 * button, without a QLayout. Props arrive through the constructor or setProps, and refresh pushes
 * them with the theme's colours and type into the child widgets. One arrange method does the
 * geometry in two modes: heightForWidth calls it to measure, and resizeEvent calls it to place, so
 * the reported height and the real layout agree. The pill's look, size and painting are free
 * functions, so the same pill can be drawn by a painter that has no widget.
 */
#include "app/design_system/components/alarm_cards/section_header.h"

#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

constexpr double kPillMinSide = 20;
constexpr double kPillSideInset = 6;
constexpr double kHeadingGap = 10;
constexpr double kAbove = 8;
constexpr double kBelow = 4;

} // namespace

// ---------------------------------------------------------------- pill

SectionCountPillLook sectionCountPillLook(const VorantisTheme &theme, CountTone tone)
{
    const auto &c = *theme.colors;
    // A neutral pill has no outline at all, which the painter later reads as a border width of 0.
    // The other tones get a status recipe built from the alarm or the warning colour.
    if (tone == CountTone::neutral)
        return {c.surfaceOverlay, c.textPrimary, std::nullopt};
    const StatusRecipe r = StatusRecipe::resolve(theme, tone == CountTone::critical ? c.alarm : c.warning);
    return {r.fill, r.foreground, r.border};
}

QSizeF sectionCountPillSize(const VorantisTheme &theme, int count, double textScale)
{
    // The side inset goes on both sides of the digits and the minimum is applied last. Digits 7
    // wide give 7 + 12 = 19, raised to 20, so a single digit sits in a circle; digits 16 wide give
    // 28.
    const TextStyle &style = theme.typography->pill;
    const double w = textWidth(style, QString::number(count), textScale) + 2 * kPillSideInset;
    const double h = textHeight(style, textScale);
    return QSizeF(std::max(kPillMinSide, w), std::max(kPillMinSide, h));
}

void paintSectionCountPill(QPainter &p, const QSizeF &size, const VorantisTheme &theme, int count,
                           CountTone tone, double textScale)
{
    const SectionCountPillLook look = sectionCountPillLook(theme, tone);
    const QRectF box(QPointF(0, 0), size);
    const double bw = look.outline ? look.outline->width : 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height as corner radius makes the ends full half circles, whatever height the text
    // scale leads to.
    paintRoundedBox(p, box, box.height() / 2, look.fill, look.outline ? look.outline->color : QColor(), bw);
    paintTextLine(p, box, theme.typography->pill, QString::number(count), look.foreground, Qt::AlignCenter,
                  textScale);
    p.restore();
}

SectionCountPill::SectionCountPill(int count, CountTone tone, QWidget *parent)
    : ThemedWidget(parent), m_count(count), m_tone(tone)
{
    setObjectName(QStringLiteral("section-count-pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(count));
}

void SectionCountPill::setCount(int count, CountTone tone)
{
    m_count = count;
    m_tone = tone;
    setAccessibleName(QString::number(count));
    // A count with more digits can be wider, so the layout must ask for the size hint again; a
    // repaint alone would keep the old width.
    updateGeometry();
    update();
}

SectionCountPillLook SectionCountPill::look() const
{
    return sectionCountPillLook(*(themeOf(this) ? themeOf(this) : applicationTheme()), m_tone);
}

QSize SectionCountPill::sizeHint() const
{
    const QSizeF s = sectionCountPillSize(*(themeOf(this) ? themeOf(this) : applicationTheme()), m_count,
                                          TextScale::of(this));
    // Rounding up keeps the fractional text width from being cut by the integer widget size.
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void SectionCountPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSectionCountPill(p, QSizeF(size()), *(themeOf(this) ? themeOf(this) : applicationTheme()), m_count,
                          m_tone, TextScale::of(this));
}

// ---------------------------------------------------------------- header

QString OverviewSectionHeader::semanticLabel(const QString &title, std::optional<int> count)
{
    // Lowering the whole title first and then raising its first letter turns capitals into
    // sentence case. The check protects the access to the first character when the title is empty,
    // and a count of 0 is still spoken because only an absent count is left out.
    QString s = title.toLower();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    if (count)
        s += QStringLiteral(", ") + QString::number(*count);
    return s;
}

OverviewSectionHeader::OverviewSectionHeader(OverviewSectionHeaderProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props)), m_heading(new QWidget(this)),
      m_title(new CardText(QStringLiteral("overview-section-title"), m_heading)),
      m_pill(new SectionCountPill(0, CountTone::neutral, m_heading)),
      m_caption(new CardText(QStringLiteral("overview-section-caption"), this)),
      m_action(new CardButton(QStringLiteral("overview-section-action"), this))
{
    setObjectName(QStringLiteral("overview-section-header"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_heading->setObjectName(QStringLiteral("overview-section-heading"));
    setAccessibleRole(m_heading, QAccessible::Heading);
    // The count is already part of the heading's spoken label, so a visible pill node would make
    // it heard twice.
    hideFromAccessibility(m_pill);
    // The caption is its own node for assistive technology.
    setAccessibleRole(m_caption, QAccessible::StaticText);
    m_caption->setProperty("voHidden", false);
    refresh();
}

void OverviewSectionHeader::setProps(OverviewSectionHeaderProps props)
{
    m_props = std::move(props);
    refresh();
}

void OverviewSectionHeader::appearanceChanged()
{
    refresh();
    ThemedWidget::appearanceChanged();
}

// Visibility has to be settled for the children before the arrangement at the end, because arrange
// decides from isHidden which parts take up room.
void OverviewSectionHeader::refresh()
{
    const auto &c = colors();
    const auto &t = typography();
    const auto &s = spacing();
    m_title->setText(m_props.title, t.overline, c.textSecondary, 1);
    m_pill->setVisible(m_props.count.has_value());
    // Without a count the pill keeps its former number, which does no harm because it is hidden
    // and left out of the layout.
    if (m_props.count)
        m_pill->setCount(*m_props.count, m_props.tone);
    setSpokenLabel(m_heading, semanticLabel(), m_props.liveRegion);

    // An empty caption counts as none, and the compact form factor drops the caption even when one
    // is given.
    const bool caption =
        m_props.caption && !m_props.caption->isEmpty() && m_props.formFactor != SolvaneFormFactor::compact;
    m_caption->setVisible(caption);
    m_caption->setText(m_props.caption.value_or(QString()), t.caption.withSize(13 * t.scale), c.textSecondary,
                       0);
    m_caption->setAccessibleName(caption ? *m_props.caption : QString());

    m_action->setVisible(bool(m_props.onAction));
    if (m_props.onAction) {
        m_action->setContent(m_props.actionLabel.value_or(QString()), t.titleSmall, std::nullopt, 16, 4,
                             icons::chevronRight);
        m_action->setLook(CardButtonLook{c.accent, QColor(), QColor(), 1, elevation().radiusRow});
        m_action->setMetrics(QSizeF(s.minTapTarget, s.minTapTarget), 4);
        m_action->setOnPressed(m_props.onAction);
    }
    // New props need not change the widget's size, so no resize would follow by itself. The
    // handler ignores its argument, which is why null can be passed to place the children again.
    resizeEvent(nullptr);
    updateGeometry();
}

// Measures for width W and, when apply is set, also moves the children. The action is taken off
// first, then the pill, and the title gets what remains. With W 480 and an action 100 wide, avail
// is 480 - 108 = 372; a pill of 28 takes 38, leaving the title at most 334.
double OverviewSectionHeader::arrange(double W, bool apply)
{
    // isHidden reports the explicit hide flag, so measuring works before the window is shown, when
    // isVisible would still be false for the children.
    const QSize action = m_action->isHidden() ? QSize() : m_action->sizeHint();
    const double actionW = m_action->isHidden() ? 0 : 8 + action.width();
    const double avail = std::max(0.0, W - actionW);

    // The heading: title, 10 px, pill.
    const QSize pill = m_pill->isHidden() ? QSize() : m_pill->sizeHint();
    const double pillW = m_pill->isHidden() ? 0 : kHeadingGap + pill.width();
    const double titleW = std::min(m_title->naturalWidth() + 1, std::max(0.0, avail - pillW));
    const double titleH = m_title->heightAt(titleW);
    const double headingW = titleW + pillW;
    const double headingH = std::max<double>(titleH, pill.isValid() ? pill.height() : 0);

    // Heading and caption flow in a wrap: side by side when the caption fits.
    double captionX = 0, captionY = 0, captionW = 0, captionH = 0;
    double flowH = headingH;
    double headingY = 0;
    if (!m_caption->isHidden()) {
        const double natural = m_caption->naturalWidth() + 1;
        // With avail 372 and a heading of 150, a caption needing 200 fits beside it, as 150 + 10 +
        // 200 is 360. One needing 220 would reach 380, so it moves below the heading and gets the
        // full 372 to wrap in.
        if (headingW + kHeadingGap + natural <= avail) {
            captionW = natural;
            captionH = m_caption->heightAt(captionW);
            flowH = std::max(headingH, captionH);
            headingY = (flowH - headingH) / 2;
            captionX = headingW + kHeadingGap;
            captionY = (flowH - captionH) / 2;
        } else {
            captionW = avail;
            captionH = m_caption->heightAt(captionW);
            captionY = headingH + 4;
            flowH = captionY + captionH;
        }
    }
    const double contentH = std::max<double>(flowH, action.isValid() ? action.height() : 0);
    const double H = kAbove + contentH + kBelow;
    if (!apply)
        return H;
    // The flow is centred against a taller action button; when the flow is the taller part the
    // offset is just the space above.
    const double top = kAbove + (contentH - flowH) / 2;
    m_heading->setGeometry(QRectF(0, top + headingY, headingW, headingH).toAlignedRect());
    m_title->setGeometry(QRectF(0, (headingH - titleH) / 2, titleW, titleH).toAlignedRect());
    if (pill.isValid())
        m_pill->setGeometry(
            QRectF(titleW + kHeadingGap, (headingH - pill.height()) / 2, pill.width(), pill.height())
                .toAlignedRect());
    if (!m_caption->isHidden())
        m_caption->setGeometry(QRectF(captionX, top + captionY, captionW, captionH).toAlignedRect());
    if (action.isValid())
        m_action->setGeometry(QRectF(W - action.width(), kAbove + (contentH - action.height()) / 2,
                                     action.width(), action.height())
                                  .toAlignedRect());
    return H;
}

int OverviewSectionHeader::heightForWidth(int width) const
{
    // Dropping const is harmless here because arrange returns before its first setGeometry when
    // apply is false.
    return int(std::ceil(const_cast<OverviewSectionHeader *>(this)->arrange(width, false)));
}

QSize OverviewSectionHeader::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

QSize OverviewSectionHeader::minimumSizeHint() const
{
    return QSize(0, 0);
}

void OverviewSectionHeader::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

} // namespace vo

#include "moc_section_header.cpp"
