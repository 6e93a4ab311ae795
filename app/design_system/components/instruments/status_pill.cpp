/*
 * Picks the colours for status indicators and paints the pill and the dot. StatusRecipe::resolve()
 * tries high contrast first, then flooding for red, and otherwise builds a tint with graded text.
 * The pill asks for its recipe afresh at each paint, so its setters store the input and request a
 * repaint, going through sync() when the text or the spoken name changes. The dot uses no recipe
 * and fills a disc with its plain colour.
 */
#include "app/design_system/components/instruments/status_pill.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

QColor pillAtOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// The fill as it appears over the surface beneath it.
QColor pillBlendOver(const QColor &top, const QColor &bottom)
{
    // Weights each channel by the opacity of the top colour: at 0.12, a channel of 1 over 0
    // becomes 0.12. The result is opaque, and the opacity of the bottom colour is not considered.
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

} // namespace

bool isRedBandColor(const QColor &color, const VorantisColors &colors)
{
    // The opacity is part of the comparison, so a half transparent alarm colour does not count as
    // red.
    const QRgb argb = color.rgba();
    return argb == colors.alarm.rgba() || argb == colors.alarmDeep.rgba();
}

StatusRecipe StatusRecipe::resolve(const VorantisTheme &theme, const QColor &color, bool flood,
                                   std::optional<QColor> surface)
{
    const auto &c = *theme.colors;
    // Tested before flooding, so high contrast wins even for an alarm colour and the result is
    // never flooded.
    if (hasFlatEffects(*theme.effects))
        return {c.surface, c.textPrimary, BorderSide{c.textPrimary, 2}, false};
    if (flood && isRedBandColor(color, c))
        return {color, readableForeground(color, c.onAccent, c.ink), std::nullopt, true};
    const QColor fill = pillAtOpacity(color, 0.12);
    // The fill is mostly transparent, so the text is graded against the colour the eye sees, not
    // against the fill. A wrong surface gives a wrong grade.
    const QColor seen = pillBlendOver(fill, surface.value_or(c.surface));
    return {fill, textGradeOf(color, seen), BorderSide{pillAtOpacity(color, 0.25), 1}, false};
}

StatusRecipe StatusRecipe::resolve(const QWidget *context, const QColor &color, bool flood,
                                   std::optional<QColor> surface)
{
    return resolve(*themeOf(context), color, flood, surface);
}

// Loud only picks the stronger fill and text; the recipe is not flooded either way.
StatusRecipe StatusRecipe::neutral(const VorantisTheme &theme, bool loud)
{
    const auto &c = *theme.colors;
    return {loud ? c.neutralFillStrong : c.neutralFill, loud ? c.textPrimary : c.textSecondary,
            BorderSide{c.border, theme.elevation->borderWidth}, false};
}

StatusRecipe StatusRecipe::neutral(const QWidget *context, bool loud)
{
    return neutral(*themeOf(context), loud);
}

// ---------------------------------------------------------------------------

StatusPill::StatusPill(const QString &text, const QColor &color, QWidget *parent)
    : ThemedWidget(parent), m_text(text), m_color(color)
{
    setObjectName(QStringLiteral("solvane-status-pill"));
    // A fixed policy makes layouts use exactly sizeHint(), which is why a new text has to call
    // updateGeometry() in sync().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sync();
}

void StatusPill::setText(const QString &text)
{
    m_text = text;
    sync();
}

void StatusPill::setColor(const QColor &color)
{
    m_color = color;
    // The colour affects neither the size nor the spoken name, so a repaint is enough.
    update();
}

void StatusPill::setEmphasis(StatusEmphasis emphasis)
{
    m_emphasis = emphasis;
    update();
}

void StatusPill::setSurface(std::optional<QColor> surface)
{
    m_surface = surface;
    update();
}

void StatusPill::setSemanticLabel(std::optional<QString> label)
{
    m_semanticLabel = std::move(label);
    sync();
}

void StatusPill::sync()
{
    // The text is announced as it was given; upper case is applied only for measuring and drawing.
    setAccessibleName(m_semanticLabel.value_or(m_text));
    updateGeometry();
    update();
}

StatusRecipe StatusPill::recipe() const
{
    // Calm turns flooding off, so a red colour then goes through the tint branch like any other.
    return StatusRecipe::resolve(this, m_color, m_emphasis != StatusEmphasis::calm, m_surface);
}

QSize StatusPill::sizeHint() const
{
    const double scale = TextScale::of(this);
    const auto &style = typography().labelStrong;
    const double xs = spacing().xs;
    // Measures the upper-case text, as that is what gets drawn. The 3 and 1 times xs are the sums
    // of the insets in paintEvent() and must change with them: with xs 4, a text 40.2 wide needs
    // 52.2 and gets 53.
    return QSize(int(std::ceil(textWidth(style, m_text.toUpper(), scale) + 3 * xs)),
                 int(std::ceil(textHeight(style, scale) + xs)));
}

QSize StatusPill::minimumSizeHint() const
{
    // Keeps the full height but only the side padding as width, so a layout may squeeze the text
    // away.
    return QSize(int(std::ceil(3 * spacing().xs)), sizeHint().height());
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StatusRecipe r = recipe();
    const double xs = spacing().xs;
    paintRoundedBox(p, rect(), elevation().radiusChip, r.fill, r.border ? r.border->color : QColor(),
                    r.border ? r.border->width : 0);
    paintTextLine(p, QRectF(rect()).adjusted(1.5 * xs, 0.5 * xs, -1.5 * xs, -0.5 * xs),
                  typography().labelStrong, m_text.toUpper(), r.foreground, Qt::AlignLeft | Qt::AlignVCenter,
                  TextScale::of(this));
}

// ---------------------------------------------------------------------------

StatusDot::StatusDot(const QColor &color, double size, QWidget *parent)
    : ThemedWidget(parent), m_color(color), m_size(size)
{
    setObjectName(QStringLiteral("solvane-status-dot"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize StatusDot::sizeHint() const
{
    // Rounded up so a fractional disc is not cut: a size of 7.5 takes a square of 8, and
    // paintEvent() centres it with 0.25 left on either side.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size));
}

} // namespace vo

#include "moc_status_pill.cpp"
