/*
 * Draws two small identity widgets: a round avatar and a role pill. An avatar's name is hashed to
 * a palette colour and, unless a monogram was set, reduced to initials; paintEvent passes both
 * strings, with the size, presence, nesting and text scale, to a free paint function that needs no
 * widget. The pill works the same way, with a free function choosing its colours from theme,
 * emphasis, muting and nesting. Setters store a value and ask for a repaint or a new size, while
 * theme, nesting and text scale are read at each paint.
 */
#include "app/design_system/components/controls/solvane_avatar.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/domain/entities/person_name.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace vo {

// Splits on runs of whitespace and of @ . _ -, so "anna.lee" gives "AL" and a user name works as
// well as a full name. A single part gives its first two letters ("bob" becomes "BO"), parts after
// the second are ignored, and text with nothing but separators gives "?".
QString SolvaneAvatar::monogramOf(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
    const QStringList parts = name.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts[0].left(2).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

QString SolvaneAvatar::personMonogram(const std::optional<QString> &name, const QString &identity)
{
    if (const std::optional<QString> given = personName(name))
        return monogramOf(*given);
    return monogramOf(identity);
}

QList<QColor> SolvaneAvatar::identityPalette(const VorantisColors &c)
{
    // The order matters: identityIndex picks by position, so moving an entry recolours the people
    // who hash to it.
    return {c.accent, c.brand, c.identityBlue, c.identityViolet, c.identityTeal};
}

int SolvaneAvatar::identityIndex(const QString &name)
{
    // FNV-1a over the UTF-16 code units: the same on every run and device.
    quint32 h = 2166136261u;
    for (QChar ch : name) {
        // Unsigned 32-bit arithmetic wraps on overflow, which the hash relies on; a wider or
        // signed type would give other indices.
        h ^= ch.unicode();
        h *= 16777619u;
    }
    // The divisor must equal the number of colours in identityPalette: a shorter palette would be
    // read past its end, and an added colour would never be picked.
    return int(h % 5u);
}

QColor SolvaneAvatar::identityColor(const VorantisColors &colors, const QString &name)
{
    return identityPalette(colors)[identityIndex(name)];
}

AvatarGeometry avatarGeometry(double size)
{
    AvatarGeometry g;
    g.ringWidth = 0.06 * size;
    g.monogramSize = 0.36 * size;
    g.dotDiameter = 0.34 * size;
    g.innerDotDiameter = g.dotDiameter - 2 * 0.055 * size;
    g.dot = QRectF(size - g.dotDiameter, size - g.dotDiameter, g.dotDiameter, g.dotDiameter);
    return g;
}

// Paints from the painter's origin, so a caller drawing elsewhere translates first. The order is
// back to front: disc, monogram, ring, then the dot over them. The theme pointer must be set, and
// the painter's state is restored at the end.
void paintSolvaneAvatar(QPainter &p, const SolvaneAvatarPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const double s = ctx.size;
    const AvatarGeometry g = avatarGeometry(s);
    const QColor identity = SolvaneAvatar::identityColor(c, ctx.name);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(identity, 0.18));
    p.drawEllipse(QRectF(0, 0, s, s));

    const QString mono = ctx.monogram.isEmpty() ? SolvaneAvatar::monogramOf(ctx.name) : ctx.monogram;
    PaintedText text(ctx.theme->typography->pill.withSize(g.monogramSize), mono, {.textScale = ctx.textScale});
    // Laid out before its width and height are used to centre it.
    text.layout();
    text.paint(p, QPointF((s - text.width()) / 2, (s - text.height()) / 2), identity);

    // A stroke straddles its path, so the path is inset by half the ring's width: at size 40 it is
    // 37.6 across from 1.2, and the outer edge meets the disc's edge. A size of zero draws no
    // ring.
    const double diameter = s - g.ringWidth;
    if (diameter / 2 > 0) {
        QPen pen(hasFlatEffects(*ctx.theme->effects) ? identity : withAlpha(identity, 0.55), g.ringWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF circle(g.ringWidth / 2, g.ringWidth / 2, diameter, diameter);
        // From 78° clockwise (y down) through 294°: Qt counts counter-clockwise.
        p.drawArc(circle, int(-78 * 16), int(-294 * 16));
    }

    if (ctx.presence != AvatarPresence::none) {
        const QColor surround = ctx.nested ? c.surfaceVariant : c.surface;
        p.setPen(Qt::NoPen);
        // An opaque disc in the background's colour separates the dot from the ring and monogram
        // beneath it.
        p.setBrush(surround);
        p.drawEllipse(g.dot);
        const double inset = (g.dotDiameter - g.innerDotDiameter) / 2;
        const QRectF inner = g.dot.adjusted(inset, inset, -inset, -inset);
        if (ctx.presence == AvatarPresence::active) {
            p.setBrush(c.brand);
            p.drawEllipse(inner);
        } else {
            // The hollow dot's outline is inset by half its width, so that its outer edge matches
            // the filled dot's: 9.2 across at size 40 for both.
            const double w = 0.035 * s;
            p.setBrush(surround);
            p.setPen(QPen(c.textTertiary, w));
            p.drawEllipse(inner.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    }
    p.restore();
}

SolvaneAvatar::SolvaneAvatar(const QString &name, double size, QWidget *parent)
    : ThemedWidget(parent), m_name(name), m_size(size),
      m_fill(new KeyedPart(QStringLiteral("solvane-avatar-fill"), this)),
      m_ring(new KeyedPart(QStringLiteral("solvane-avatar-ring"), this)),
      m_dot(new KeyedPart(QStringLiteral("solvane-avatar-presence-dot"), this))
{
    setObjectName(QStringLiteral("solvane-avatar"));
    // The row or header around it names the person.
    hideFromAccessibility(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dot->hide();
    setFixedSize(sizeHint());
}

// A monogram set earlier stays as it is; only the colour, and initials derived from the name,
// follow the new name.
void SolvaneAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

void SolvaneAvatar::setMonogram(const QString &monogram)
{
    m_monogram = monogram;
    update();
}

void SolvaneAvatar::setPresence(AvatarPresence presence)
{
    m_presence = presence;
    m_dot->setVisible(presence != AvatarPresence::none);
    update();
}

void SolvaneAvatar::setAvatarSize(double size)
{
    m_size = size;
    setFixedSize(sizeHint());
}

// Rounded up so that a fractional size is not clipped: 39.5 takes a 40 pixel box, while painting
// still uses 39.5.
QSize SolvaneAvatar::sizeHint() const
{
    const int s = int(std::ceil(m_size));
    return QSize(s, s);
}

// The parts are placed by the exact size, not the rounded widget box, to match what paintEvent
// draws.
void SolvaneAvatar::resizeEvent(QResizeEvent *)
{
    m_fill->place(QRectF(0, 0, m_size, m_size));
    m_ring->place(QRectF(0, 0, m_size, m_size));
    m_dot->place(avatarGeometry(m_size).dot);
}

void SolvaneAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Filled by position, so the values must follow the field order of SolvaneAvatarPaint;
    // swapping the name and the monogram would still compile.
    paintSolvaneAvatar(p, {themeOf(this), m_name, m_monogram, m_size, m_presence, NestedSurfaceScope::isNested(this),
                           TextScale::of(this)});
}

// Muting wins over flat effects, and flat effects over emphasis: a muted pill looks the same
// whatever its emphasis, and under flat effects the emphasis no longer shows. The outline width
// stays at its default of 1 except in the flat look.
RolePillLook rolePillLook(const VorantisTheme &theme, RoleEmphasis emphasis, bool muted, bool nested)
{
    const auto &c = *theme.colors;
    const QColor surround = nested ? c.surfaceVariant : c.surface;
    RolePillLook look;
    if (muted) {
        look.text = c.textTertiary;
        look.fill = withAlpha(c.textTertiary, 0.14);
        look.outline = Qt::transparent;
        return look;
    }
    if (hasFlatEffects(*theme.effects)) {
        look.text = c.textPrimary;
        look.fill = surround;
        look.outline = c.textPrimary;
        look.outlineWidth = 2;
        return look;
    }
    const QColor base = emphasis == RoleEmphasis::primary     ? c.accent
                        : emphasis == RoleEmphasis::secondary ? c.brand
                                                              : c.textSecondary;
    look.fill = withAlpha(base, 0.12);
    // The fill blended over the surround is what the text must stand out against.
    const QColor ground = mixColor(surround, QColor(base.red(), base.green(), base.blue()), look.fill.alphaF());
    // Rebuilt from its channels, the ground is fully opaque when the text colour is graded against
    // it.
    look.text = textGradeOf(base, QColor(ground.red(), ground.green(), ground.blue()));
    look.outline = withAlpha(base, 0.7);
    return look;
}

RolePill::RolePill(const QString &label, RoleEmphasis emphasis, bool muted, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_emphasis(emphasis), m_muted(muted)
{
    setObjectName(QStringLiteral("solvane-role-pill"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Changes only what is spoken, never the painted text; an empty label goes back to the visible
// one.
void RolePill::setSemanticLabel(const QString &label) { setAccessibleName(label.isEmpty() ? m_label : label); }

RolePillLook RolePill::look() const
{
    return rolePillLook(*themeOf(this), m_emphasis, m_muted, NestedSurfaceScope::isNested(this));
}

// The padding here, 2.5 xs across and one xs down, must equal the two sides taken off in
// paintEvent, or the label no longer fits its box. With an xs of 4, a text 37.3 wide asks for
// 47.3, rounded up to 48.
QSize RolePill::sizeHint() const
{
    const double xs = spacing().xs;
    const double scale = TextScale::of(this);
    return QSize(int(std::ceil(textWidth(typography().pill, m_label, scale) + 2.5 * xs)),
                 int(std::ceil(textHeight(typography().pill, scale) + xs)));
}

// Leaves the side padding and 8 pixels for text, so a tight row can narrow the pill while its
// height stays whole.
QSize RolePill::minimumSizeHint() const { return QSize(int(2.5 * spacing().xs) + 8, sizeHint().height()); }

void RolePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const RolePillLook l = look();
    const double xs = spacing().xs;
    paintRoundedBox(p, QRectF(rect()), elevation().radiusChip, l.fill, l.outline, l.outlineWidth);
    paintTextLine(p, QRectF(rect()).adjusted(1.25 * xs, 0.5 * xs, -1.25 * xs, -0.5 * xs), typography().pill, m_label,
                  l.text, Qt::AlignCenter, TextScale::of(this));
}

} // namespace vo

#include "moc_solvane_avatar.cpp"
