/*
 * Draws and lays out the pieces of the breach band: text, icons, rules, the explainer, the
 * disclosure button, the dashed frame and the wrapper around an entry. Pieces that paint
 * themselves read colours and sizes from the theme as they paint. Values stored in a font, palette
 * or layout would go stale, so they are set at construction or on show and again in
 * appearanceChanged(). The frame also keeps its outline stacked above whatever children it
 * receives.
 */
#include "app/features/overview/threshold_breach_band_widgets.h"

#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo::overview {

// A line of plain text in a style and colour of the theme.
class BandText final : public Themed<QLabel> {
public:
    // Style and colour are passed as pointers to members, so the label remembers which token it
    // uses rather than its value, and restyle() can look it up again in a new theme.
    BandText(const QString &text, TextStyle VorantisTypography::*style, QColor VorantisColors::*color,
             QWidget *parent)
        : Themed<QLabel>(parent), m_style(style), m_color(color)
    {
        // Plain text keeps the label from interpreting anything in the string as markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        restyle();
    }

protected:
    void appearanceChanged() override
    {
        restyle();
        Themed<QLabel>::appearanceChanged();
    }

private:
    void restyle()
    {
        setFont((typography().*m_style).font(TextScale::of(this)));
        // Starts from the current palette and changes just the role a label draws its text with.
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, colors().*m_color);
        setPalette(pal);
    }
    TextStyle VorantisTypography::*m_style;
    QColor VorantisColors::*m_color;
};

// One icon-font glyph in a colour of the theme.
class BandIcon final : public ThemedWidget {
public:
    BandIcon(char16_t glyph, double VorantisSpacing::*unit, double units, QColor VorantisColors::*color,
             QWidget *parent)
        : ThemedWidget(parent), m_glyph(glyph), m_unit(unit), m_units(units), m_color(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setGlyph(char16_t glyph)
    {
        m_glyph = glyph;
        update();
    }
    QSize sizeHint() const override
    {
        // Rounded up so that the glyph is not cut off: a side of 17.5 asks for 18 pixels.
        const int side = int(std::ceil(px()));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paintIcon(p, QRectF(rect()), m_glyph, px(), colors().*m_color);
    }

private:
    // The size is a multiple of a spacing token and grows with the text scale, so the icon keeps
    // its proportion to the text beside it.
    double px() const { return spacing().*m_unit * m_units * TextScale::of(this); }
    char16_t m_glyph;
    double VorantisSpacing::*m_unit;
    double m_units;
    QColor VorantisColors::*m_color;
};

// The dashed outline, painted in front of the band's content.
class OutlineOverlay final : public ThemedWidget {
public:
    explicit OutlineOverlay(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("breach-outline"));
        // The overlay covers the whole band, so without this it would take the clicks meant for
        // the entries and the disclosure.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Built from the current tokens on each call, so a caller asking for the outline gets the
    // values that painting would use.
    DashedOutlinePainter painter() const
    {
        return {colors().inactive, elevation().borderWidth, elevation().radiusCard};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        painter().paint(p, QSizeF(size()));
    }
};

// ---- the hairline rule ------------------------------------------------------

HairlineRule::HairlineRule(Qt::Orientation orientation, QWidget *parent)
    : ThemedWidget(parent), m_orientation(orientation)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize HairlineRule::sizeHint() const
{
    // A thickness that rounds to zero, such as 0.4, is raised to one pixel so that the rule does
    // not vanish.
    const int t = std::max(1, int(std::round(elevation().hairlineWidth)));
    // The long side asks for nothing and takes whatever length the layout gives it.
    return m_orientation == Qt::Horizontal ? QSize(0, t) : QSize(t, 0);
}

void HairlineRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().hairline);
}

// ---- the explainer ----------------------------------------------------------

BreachExplainer::BreachExplainer(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("breach-explainer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_heading = new QWidget(this);
    m_heading->setObjectName(QStringLiteral("breach-explainer-heading"));
    setAccessibleRole(m_heading, QAccessible::Heading);
    auto *heading = new QHBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 0);
    m_title = new BandText(QStringLiteral("THRESHOLD BREACHES"), &VorantisTypography::overline,
                           &VorantisColors::textSecondary, m_heading);
    m_title->setObjectName(QStringLiteral("breach-explainer-title"));
    m_pill = new SectionCountPill(0, CountTone::neutral, m_heading);
    m_pill->setObjectName(QStringLiteral("breach-explainer-count"));
    heading->addWidget(m_title);
    heading->addWidget(m_pill);
    heading->addStretch(1);
    column->addWidget(m_heading);

    // The gap is a widget of fixed height, which restyle() can resize when the spacing changes.
    m_gap = new QWidget(this);
    column->addWidget(m_gap);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    m_icon = new BandIcon(icons::bellOff, &VorantisSpacing::xs, 3.5, &VorantisColors::textSecondary, this);
    m_caption = new BandText(QStringLiteral("Readings outside limits with no alert rule configured."),
                             &VorantisTypography::caption, &VorantisColors::textSecondary, this);
    m_caption->setObjectName(QStringLiteral("breach-explainer-caption"));
    m_caption->setWordWrap(true);
    line->addWidget(m_icon, 0, Qt::AlignTop);
    line->addWidget(m_caption, 1);
    column->addLayout(line);
    // Kept because a nested layout belongs to no widget of its own through which restyle() could
    // reach it.
    m_line = line;
    // Has to come last, since it uses the heading's layout, the gap and the line made above.
    restyle();
}

void BreachExplainer::setCount(int count)
{
    m_pill->setCount(count, CountTone::neutral);
    const QString label = QStringLiteral("Threshold breaches, ") + QString::number(count);
    // The count is part of the spoken name, as in "Threshold breaches, 3", so it must be renewed
    // along with the pill.
    m_heading->setAccessibleName(label);
    // The heading speaks as one node; its pieces stay silent.
    m_title->setAccessibleName(QString());
    m_pill->setAccessibleName(QString());
}

int BreachExplainer::count() const
{
    return m_pill->count();
}

void BreachExplainer::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

void BreachExplainer::restyle()
{
    const VorantisSpacing &sp = spacing();
    static_cast<QHBoxLayout *>(m_heading->layout())->setSpacing(int(sp.sm));
    m_gap->setFixedHeight(int(sp.xs));
    m_line->setSpacing(int(std::round(sp.xs * 1.5)));
}

// ---- the disclosure ---------------------------------------------------------

AmberDisclosure::AmberDisclosure(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("breach-disclosure"));
    setAccessibleRole(this, QAccessible::Button);
}

// Text and state change together: the text alters the width, hence the new geometry, while the
// state turns the chevron, hence the repaint.
void AmberDisclosure::set(const QString &text, bool expanded)
{
    m_text = text;
    m_expanded = expanded;
    setAccessibleName(text);
    setAccessibleExpanded(this, expanded);
    updateGeometry();
    update();
}

QSize AmberDisclosure::sizeHint() const
{
    const QFontMetricsF fm(font());
    const VorantisSpacing &sp = spacing();
    // The same parts as in paintEvent(): text, gap and icon. A change to one of the two needs the
    // other to follow.
    const double w = fm.horizontalAdvance(m_text) + sp.xs + iconPx();
    // At least a tap target tall, with the gap below it.
    const double h = std::max(sp.minTapTarget, fm.height()) + sp.xs;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void AmberDisclosure::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisSpacing &sp = spacing();
    const QColor color = colors().textTertiary;
    const QFont f = font();
    const QFontMetricsF fm(f);
    // The height without the gap that sizeHint() adds at the bottom, so text and chevron are
    // centred in the tap area rather than in the whole widget. With a height of 52, a gap of 4 and
    // an icon of 24, the icon starts at (48 - 24) / 2 = 12.
    const double h = height() - sp.xs;
    const double tw = fm.horizontalAdvance(m_text);
    p.setFont(f);
    p.setPen(color);
    // The extra pixel leaves room for rounding in the measured width, so the last letter is not
    // clipped.
    p.drawText(QRectF(0, 0, tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    const double ip = iconPx();
    icons::paintIcon(p, QRectF(tw + sp.xs, (h - ip) / 2, ip, ip),
                     m_expanded ? icons::chevronUp : icons::chevronDown, ip, color);
}

void AmberDisclosure::appearanceChanged()
{
    setFont(typography().overline.font(TextScale::of(this)));
    SolvaneControl::appearanceChanged();
}

// The constructor sets no font, so it is set here; both the size hint and the painting measure
// with font().
void AmberDisclosure::showEvent(QShowEvent *e)
{
    setFont(typography().overline.font(TextScale::of(this)));
    SolvaneControl::showEvent(e);
}

double AmberDisclosure::iconPx() const
{
    return spacing().lg * TextScale::of(this);
}

// ---- the outline's frame ----------------------------------------------------

OutlineFrame::OutlineFrame(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("breach-frame"));
    m_overlay = new OutlineOverlay(this);
}

DashedOutlinePainter OutlineFrame::outlinePainter() const
{
    return m_overlay->painter();
}

void OutlineFrame::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    // The overlay is in no layout, so it has to be fitted to the frame by hand.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

// A new child is stacked on top of its siblings and would cover the outline, so the overlay is
// raised again. The overlay's own arrival also comes through here, before `m_overlay` has been
// assigned, which is why the pointer is checked.
void OutlineFrame::childEvent(QChildEvent *e)
{
    ThemedWidget::childEvent(e);
    if (e->added() && m_overlay)
        m_overlay->raise();
}

// ---- an entry ---------------------------------------------------------------

BreachBandItem::BreachBandItem(const QString &key, bool card, QWidget *parent)
    : ThemedWidget(parent), m_card(card)
{
    setObjectName(key);
    auto *l = new QVBoxLayout(this);
    l->setSpacing(0);
    // Needs the layout to be installed already, as it sets that layout's margins.
    restyle();
}

// Adding the widget to the layout also makes it a child of this item. Later changes go to the
// inner widget's content, so the band calls this once for an item.
void BreachBandItem::setInner(QWidget *w)
{
    m_inner = w;
    layout()->addWidget(w);
}

void BreachBandItem::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

void BreachBandItem::restyle()
{
    // The space below an entry lies inside the item, so it appears and disappears together with
    // the entry.
    layout()->setContentsMargins(0, 0, 0, int(spacing().sm));
}

} // namespace vo::overview
