/*
 * Turns a pen's state into the chip's colours, size and pixels. The widget and the static factory
 * both produce the same plain paint context, and the look, size and paint functions work from that
 * context alone, so a chip can be measured or drawn without a widget. Sizing and painting repeat
 * the same horizontal walk of padding, disc, gap, label, gap, reading and padding; a change to one
 * must be made in the other, or the text leaves its box.
 */
#include "app/rendering/instruments/recorder_pen_chip.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/text_scale.h"
#include "app/rendering/instruments/recorder_series.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr double kPadY = 5;
constexpr double kDisc = 10;
constexpr double kDiscBorder = 1.5;
constexpr double kGap = 6;
constexpr double kRadius = 6;
constexpr double kHiddenOpacity = 0.4;

const TextStyle &labelStyle(const RecorderPenChipPaint &ctx)
{
    return ctx.theme->typography->caption;
}

const TextStyle &valueStyle(const RecorderPenChipPaint &ctx)
{
    return ctx.theme->typography->mono;
}

} // namespace

// Leaves hover off and the text scale at 1; a caller that needs other values sets them on the
// returned context before measuring or painting.
RecorderPenChipPaint RecorderPenChipPaint::of(const RecorderSeries &pen, bool hidden, ThemePtr theme)
{
    RecorderPenChipPaint ctx;
    ctx.theme = std::move(theme);
    ctx.label = pen.seriesShort;
    ctx.value = pen.valueText;
    ctx.penColor = pen.color;
    ctx.valueColor = pen.valueColor;
    ctx.hidden = hidden;
    return ctx;
}

RecorderPenChipLook recorderPenChipLook(const RecorderPenChipPaint &ctx)
{
    const VorantisColors &c = *ctx.theme->colors;
    RecorderPenChipLook look;
    look.discBorder = ctx.penColor;
    // An invalid colour stands for "no fill" here and in hoverFill, and the painter tests
    // isValid() before using either.
    look.discFill = ctx.hidden ? QColor() : ctx.penColor;
    look.label = c.textSecondary;
    look.value = ctx.hidden ? c.textTertiary : ctx.valueColor;
    look.hoverFill = ctx.hovered ? c.surfaceVariant : QColor();
    look.opacity = ctx.hidden ? kHiddenOpacity : 1.0;
    return look;
}

// The tallest of disc, label and reading sets the height, with 5 added above and below: text 16
// high gives 26, while text under 10 high still gives 20 because of the disc. Rounding up keeps
// fractional text widths inside whole pixels.
QSizeF recorderPenChipSize(const RecorderPenChipPaint &ctx)
{
    const double w = VorantisSpacing::regular().sm + kDisc + kGap +
                     textWidth(labelStyle(ctx), ctx.label, ctx.textScale) + kGap +
                     textWidth(valueStyle(ctx), ctx.value, ctx.textScale) + VorantisSpacing::regular().sm;
    const double h = std::max(
        {kDisc, textHeight(labelStyle(ctx), ctx.textScale), textHeight(valueStyle(ctx), ctx.textScale)});
    return QSizeF(std::ceil(w), std::ceil(h + 2 * kPadY));
}

void paintRecorderPenChip(QPainter &p, const RecorderPenChipPaint &ctx)
{
    const RecorderPenChipLook look = recorderPenChipLook(ctx);
    const QSizeF size = recorderPenChipSize(ctx);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's current opacity, so a chip drawn in an already faded scene
    // fades further instead of resetting it.
    p.setOpacity(p.opacity() * look.opacity);
    if (look.hoverFill.isValid())
        paintRoundedBox(p, QRectF(QPointF(0, 0), size), kRadius, look.hoverFill);

    const double midY = size.height() / 2;
    double x = VorantisSpacing::regular().sm;
    // The border lies inside the disc's 10 px.
    const QRectF disc(x + kDiscBorder / 2, midY - kDisc / 2 + kDiscBorder / 2, kDisc - kDiscBorder,
                      kDisc - kDiscBorder);
    // The stroke straddles the ellipse's edge, so the ellipse is 8.5 across and inset by 0.75: 8.5
    // plus the 1.5 stroke makes the full 10.
    p.setPen(QPen(look.discBorder, kDiscBorder));
    p.setBrush(look.discFill.isValid() ? QBrush(look.discFill) : QBrush(Qt::NoBrush));
    p.drawEllipse(disc);
    x += kDisc + kGap;

    const double labelW = textWidth(labelStyle(ctx), ctx.label, ctx.textScale);
    // The text box is one unit wider than the measured label, but x advances by the measured width
    // alone, which keeps the layout in step with recorderPenChipSize.
    paintTextLine(p, QRectF(x, 0, labelW + 1, size.height()), labelStyle(ctx), ctx.label, look.label,
                  Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
    x += labelW + kGap;
    const double valueW = textWidth(valueStyle(ctx), ctx.value, ctx.textScale);
    paintTextLine(p, QRectF(x, 0, valueW + 1, size.height()), valueStyle(ctx), ctx.value, look.value,
                  Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
    p.restore();
}

RecorderPenChip::RecorderPenChip(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("solvane-recorder-pen-chip"));
    setRingRadius(kRadius);
}

// Copies what it needs, so the series need not outlive the call. New text can change the chip's
// width, hence updateGeometry() for the layout as well as update() for the repaint.
void RecorderPenChip::setPen(const RecorderSeries &pen, bool hidden)
{
    m_label = pen.seriesShort;
    m_value = pen.valueText;
    m_penColor = pen.color;
    m_valueColor = pen.valueColor;
    m_hidden = hidden;
    setAccessibleName(m_label);
    setAccessibleDescription(hidden ? QStringLiteral("Hidden") : QStringLiteral("Shown"));
    updateGeometry();
    update();
}

void RecorderPenChip::setOnTap(std::function<void()> onTap)
{
    setOnActivate(std::move(onTap));
}

RecorderPenChipPaint RecorderPenChip::paintContext() const
{
    RecorderPenChipPaint ctx;
    ctx.theme = themeOf(this);
    ctx.label = m_label;
    ctx.value = m_value;
    ctx.penColor = m_penColor;
    ctx.valueColor = m_valueColor;
    ctx.hidden = m_hidden;
    // A press counts as hover, so the fill stays for as long as the chip is held down.
    ctx.hovered = isHovered() || isPressed();
    ctx.textScale = TextScale::of(this);
    return ctx;
}

QSize RecorderPenChip::sizeHint() const
{
    // Measuring reads the typography through the theme, so without one the hint is an invalid
    // size, which layouts take as no preference.
    if (!themeOf(this))
        return QSize();
    return recorderPenChipSize(paintContext()).toSize();
}

void RecorderPenChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRecorderPenChip(p, paintContext());
}

} // namespace vo

#include "moc_recorder_pen_chip.cpp"
