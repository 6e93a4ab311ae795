/*
 * Works out the colours of a one-line warning pill, measures it, paints it, and picks the pill
 * widget for an account state. Look, size and painting are free functions over a theme and an
 * AttentionPillPaint value, so they run without a widget; AttentionPill only gathers that value
 * from its surroundings and hands it on. Measuring and painting rest on the same margins, border
 * width and glyph size, so a change to one must be made in the other or the label no longer fits
 * its box.
 */
#include "app/design_system/components/controls/attention_pill.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

// The pill's inner margin: 1.25 base steps at the sides, half a step above and
// below; the glyph keeps half a step from the label.
double sideMargin(const VorantisTheme &theme)
{
    return 1.25 * theme.spacing->xs;
}
double endMargin(const VorantisTheme &theme)
{
    return theme.spacing->xs / 2;
}
double glyphGap(const VorantisTheme &theme)
{
    return theme.spacing->xs / 2;
}

} // namespace

// `nested` only decides which surface colour counts as lying behind the pill. That colour is the
// fill itself with flat effects, and the ground the status recipe is resolved against otherwise.
AttentionPillLook attentionPillLook(const VorantisTheme &theme, bool nested)
{
    const auto &c = *theme.colors;
    const QColor surround = nested ? c.surfaceVariant : c.surface;
    AttentionPillLook look;
    look.glyph = c.warningText;
    if (hasFlatEffects(*theme.effects)) {
        look.fill = surround;
        look.text = c.textPrimary;
        look.border = c.textPrimary;
        // Must agree with pillBorderWidth: painting insets the label by this value, while
        // attentionPillSize reserves room through that function.
        look.borderWidth = 2;
        return look;
    }
    const StatusRecipe recipe = StatusRecipe::resolve(theme, c.warning, false, surround);
    look.fill = recipe.fill;
    look.text = recipe.foreground;
    look.border = withAlpha(c.warning, 0.7);
    look.borderWidth = 1;
    return look;
}

double pillBorderWidth(const VorantisTheme &theme) { return hasFlatEffects(*theme.effects) ? 2 : 1; }

// With a spacing step of 4 the side margin is 5, so a text 40 wide gives 40 + 2 * (5 + 1) = 52, or
// 54 with the flat border of 2.
double pillOuterWidth(const VorantisTheme &theme, const QString &text, double textScale)
{
    return textWidth(theme.typography->pill, text, textScale) +
           2 * (sideMargin(theme) + pillBorderWidth(theme));
}

QSizeF attentionPillSize(const AttentionPillPaint &ctx)
{
    const VorantisTheme &theme = *ctx.theme;
    double width = pillOuterWidth(theme, ctx.label, ctx.textScale);
    if (ctx.glyph)
        width += UnreachablePill::glyphExtent(theme);
    const double textH = textHeight(theme.typography->pill, ctx.textScale);
    // Rounded up so that no fraction of the text is cut off: 52.3 becomes 53. The height leaves
    // the border out, as the painting does when it insets the label.
    return {std::ceil(width), std::ceil(textH + 2 * endMargin(theme))};
}

void paintAttentionPill(QPainter &p, const QRectF &box, const AttentionPillPaint &ctx)
{
    const VorantisTheme &theme = *ctx.theme;
    const AttentionPillLook look = attentionPillLook(theme, ctx.nested);
    // A radius of half the height makes both ends full half circles at whatever height the box
    // has.
    paintRoundedBox(p, box, box.height() / 2, look.fill, look.border, look.borderWidth);
    const double side = sideMargin(theme) + look.borderWidth;
    const double end = endMargin(theme);
    QRectF inner = box.adjusted(side, end, -side, -end);
    if (ctx.glyph) {
        const double g = UnreachablePill::glyphSize(theme);
        icons::paintIcon(p, QRectF(inner.left(), inner.center().y() - g / 2, g, g), *ctx.glyph, g, look.glyph);
        // Moves the label on by the same glyph and gap that glyphExtent added to the measured
        // width.
        inner.setLeft(inner.left() + g + glyphGap(theme));
    }
    paintTextLine(p, inner, theme.typography->pill, ctx.label, look.text, Qt::AlignLeft | Qt::AlignVCenter,
                  ctx.textScale);
}

AttentionPill::AttentionPill(const QString &label, std::optional<char16_t> glyph, QWidget *parent)
    : ThemedWidget(parent), m_label(label), m_glyph(glyph)
{
    setObjectName(QStringLiteral("solvane-attention-pill"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(label);
    // Fixed both ways keeps layouts at the size hint; the label is left-aligned, so a wider box
    // would show its spare room on the right.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

AttentionPillPaint AttentionPill::paintContext() const
{
    // Gathered anew for each measurement and each paint, so theme, nesting and text scale are
    // those of the moment. The order follows the fields of AttentionPillPaint.
    return {themeOf(this), m_label, m_glyph, NestedSurfaceScope::isNested(this), TextScale::of(this)};
}

AttentionPillLook AttentionPill::look() const { return attentionPillLook(*themeOf(this), NestedSurfaceScope::isNested(this)); }

QSize AttentionPill::sizeHint() const { return attentionPillSize(paintContext()).toSize(); }

void AttentionPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAttentionPill(p, QRectF(rect()), paintContext());
}

UnreachablePill::UnreachablePill(QWidget *parent)
    : AttentionPill(QStringLiteral("Unreachable"), icons::attention, parent)
{
    setObjectName(QStringLiteral("solvane-unreachable-pill"));
}

double UnreachablePill::glyphSize(const VorantisTheme &theme)
{
    const double raw = 11 * theme.typography->scale;
    // Doubling, rounding up and halving lands on half pixels: a scale of 1.2 gives 13.2, then 27 /
    // 2 = 13.5, while a scale of 1 gives 11 and is lifted to 12. The tiny subtraction keeps
    // floating-point noise from adding a step: 33.0000000001 stays 33, not 34.
    return std::max(12.0, std::ceil(raw * 2 - 1e-9) / 2);
}

double UnreachablePill::glyphSize(const QWidget *context) { return glyphSize(*themeOf(context)); }

double UnreachablePill::glyphExtent(const VorantisTheme &theme)
{
    return glyphSize(theme) + glyphGap(theme);
}

double UnreachablePill::glyphExtent(const QWidget *context) { return glyphExtent(*themeOf(context)); }

// The result may be null, so callers check it before adding it to a layout. The switch has no
// default; a value outside the enumerators falls through to the null at the end.
QWidget *accountStatePill(AccountState state, QWidget *parent)
{
    switch (state) {
    case AccountState::unknown:
        return nullptr;
    case AccountState::disabled:
        return new RolePill(accountStateLabel(state), RoleEmphasis::neutral, true, parent);
    case AccountState::inviteExpired:
    case AccountState::resetRequired:
        return new AttentionPill(accountStateLabel(state), std::nullopt, parent);
    case AccountState::active:
    case AccountState::invited:
    case AccountState::notInvited:
        return new RolePill(accountStateLabel(state), RoleEmphasis::neutral, false, parent);
    }
    return nullptr;
}

} // namespace vo

#include "moc_attention_pill.cpp"
