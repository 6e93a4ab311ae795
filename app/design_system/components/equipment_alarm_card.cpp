/*
 * Turns alarm content into a spoken label, a block of painted pieces, and real buttons placed over
 * gaps left in that block. New content, theme changes and show events all run through rebuild(),
 * which settles the buttons, the motion grant and the breath before the layout, because the layout
 * differs while the card breathes. bodyFor() keeps the body of one width, and painting copies it
 * from an image. The glow is a separate widget behind the card. Animation ticks repaint only the
 * shell and the glow, and the end of a run goes back through rebuild().
 */
#include "app/design_system/components/equipment_alarm_card.h"

#include "app/design_system/art/blur.h"
#include "app/design_system/art/glow.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/breach_sparkline.h"
#include "app/design_system/components/card_blocks.h"
#include "app/design_system/components/solvane_button.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QAccessible>
#include <QCache>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace vo {

// ---------------------------------------------------------------- words

QString BreachDirectionWords::word(BreachDirection direction)
{
    switch (direction) {
    case BreachDirection::above:
        return QStringLiteral("above");
    case BreachDirection::below:
        return QStringLiteral("below");
    case BreachDirection::at:
        return QStringLiteral("at");
    }
    return {};
}

// A value of 98 over a limit of 90 gives "98 above limit 90". At the limit the number is left out,
// giving "90 at limit".
QString BreachDirectionWords::sentence(BreachDirection direction, const QString &value, const QString &limit)
{
    if (direction == BreachDirection::at)
        return value + QStringLiteral(" at limit");
    return value + u' ' + word(direction) + QStringLiteral(" limit ") + limit;
}

// A lone em dash counts as absent, like an empty string, so placeholder values leave no trace in
// the label, the limit line or the since line. The match is exact: a dash with a space beside it
// is present text.
bool isPresentText(const QString &text)
{
    return !text.isEmpty() && text != QStringLiteral("\u2014");
}

// "HIGH TEMP" becomes "High temp". Everything after the first character is lowered, so
// abbreviations inside the text lose their capitals too.
QString spokenText(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

namespace {

const QString kPrefix = QStringLiteral("solvane-equipment-alarm-card");

// Builds the key under which a piece of the body can be found, and the object name of the matching
// widget: "chip" gives "solvane-equipment-alarm-card-chip". placeParts() matches buttons to their
// gaps by these strings, so both sides must pass the same name.
QString partKey(const char *name)
{
    return kPrefix + u'-' + QLatin1String(name);
}

void addItem(QStringList &items, const QString &item)
{
    if (!item.isEmpty())
        items << item;
}

// Collects the label in reading order, leaving out what is absent. For example, "Pump 3", chip
// "HIGH TEMP", value 98 above 90, since "2 min" and an acknowledgement without attribution give
// "Pump 3, High temp, 98 above 90, 2 min, acknowledged".
QStringList labelItems(const EquipmentAlarmCardContent &c)
{
    QStringList items;
    addItem(items, c.equipmentName);
    addItem(items, spokenText(c.chipLabel));
    if (isPresentText(c.limitText)) {
        if (c.direction == BreachDirection::at)
            addItem(items, c.valueText + QStringLiteral(" at limit"));
        else
            addItem(items, c.valueText + u' ' + BreachDirectionWords::word(c.direction) + u' ' + c.limitText);
    } else {
        addItem(items, c.valueText);
    }
    if (isPresentText(c.sinceText))
        items << c.sinceText;
    // An acknowledged alarm is always spoken as such: an attribution that is missing or empty
    // falls back to the plain word.
    if (c.lifecycle == AlarmLifecycle::acked)
        items << (c.ackAttribution && !c.ackAttribution->isEmpty() ? *c.ackAttribution
                                                                   : QStringLiteral("acknowledged"));
    for (const SupportingMetric &m : c.supportingMetrics) {
        items << m.label + u' ' + m.value;
        if (m.inAlarm)
            items << QStringLiteral("also in alarm");
    }
    return items;
}

} // namespace

QString equipmentAlarmLabel(const EquipmentAlarmCardContent &content)
{
    return labelItems(content).join(QStringLiteral(", "));
}

// Puts the metric right after the equipment name. An empty name was never added to the list, so
// the metric then goes to index 0, ahead of the chip; index 1 would place it behind the chip.
QString equipmentAlarmLabelWithMetric(const EquipmentAlarmCardContent &content)
{
    QStringList items = labelItems(content);
    if (content.metricLabel && !content.metricLabel->isEmpty())
        items.insert(content.equipmentName.isEmpty() ? 0 : 1, *content.metricLabel);
    return items.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- choreography and widths

namespace {

// The progress of t through one part of a run, held at 0 before it and at 1 after it. `to` must be
// greater than `from`, since their difference is the divisor.
double interval(double t, double from, double to)
{
    return std::clamp((t - from) / (to - from), 0.0, 1.0);
}

} // namespace

// Splits one progress value into three overlapping ramps. The first is full at 1/7, the second
// eases from 1/7 to 4/7, and the third runs from 1/2 to 6/7. At t = 0.1 they are 0.7, 0 and 0; at
// t = 0.5 they are 1, about 0.995 and 0; from 6/7 on all are 1. A t that is not finite counts as a
// finished run.
EruptFactors eruptFactors(double t)
{
    t = std::clamp(std::isfinite(t) ? t : 1.0, 0.0, 1.0);
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    return {std::min(1.0, 7 * t), easeOut.valueForProgress(interval(t, 1.0 / 7, 4.0 / 7)),
            interval(t, 0.5, 6.0 / 7)};
}

// Decides between the wide and the narrow split layout. None means narrow; a number means wide and
// gives the evidence column's width, which is 0 when there is no evidence to show. `need` is the
// width the breach figures take, from splitBreachNeed().
std::optional<double> wideEvidenceWidth(double available, double need, bool hasEvidence)
{
    constexpr double kWideFrom = 480;
    constexpr double kGutter = 16;
    constexpr double kMinEvidence = 220;
    constexpr double kMaxEvidence = 420;
    if (!std::isfinite(available) || available < kWideFrom)
        return std::nullopt;
    if (!hasEvidence)
        return need <= available ? std::optional<double>(0.0) : std::nullopt;
    const double room = available - kGutter - need;
    // Written as a negated comparison so that a `need` that is not a number also ends in the
    // narrow layout.
    if (!(room >= kMinEvidence))
        return std::nullopt;
    // The column takes 42% of the width within 220 to 420, but never more than the breach leaves.
    // With 800 available and 300 needed it is 336. With 560 and 320 the share would be 235.2, but
    // the room is 560 - 16 - 320 = 224, so it is 224.
    return std::min(std::clamp(0.42 * available, kMinEvidence, kMaxEvidence), room);
}

// The width the breach row wants on one line in the wide layout, so the value is measured in
// figureHero, the style splitBreach() uses there. The "above" wording is measured for both
// directions, so a change from above to below does not switch the layout. The metric label is not
// counted: a long one does not force the narrow form.
double splitBreachNeed(const EquipmentAlarmCardContent &c, const VorantisTypography &t,
                       const VorantisSpacing &s, double scale)
{
    const double value = measureTextWidth(t.figureHero, c.valueText, scale);
    double limit = 0;
    if (isPresentText(c.limitText)) {
        if (c.direction == BreachDirection::at)
            limit = measureTextWidth(t.bodySmall, QStringLiteral("at limit"), scale);
        else
            limit = measureTextWidth(t.bodyFigure, QStringLiteral("\u25B2 "), scale) +
                    measureTextWidth(t.bodySmall, QStringLiteral("above limit "), scale) +
                    measureTextWidth(t.bodyFigure, c.limitText, scale);
    }
    // Four of the seven units are the padding valueBadge() puts around the value, two on each
    // side. The others leave space between the badge and the words.
    return value + 7 * s.xs + limit + 1;
}

// ---------------------------------------------------------------- shell and glow

AlarmCardShellLook alarmCardShellLook(const AlarmCardShellPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const EmphasisSpec &e = ctx.theme->effects->alarmEmphasis;
    // The painted shell, the glow's strength and the body's opacity all come from this one
    // function, so at a given moment they show the same point of a run. The eruption ramps apply
    // only while erupting.
    const bool erupting = ctx.choreography == AlarmChoreography::erupt;
    const bool deGlow = ctx.choreography == AlarmChoreography::deGlow;
    const EruptFactors f = erupting ? eruptFactors(ctx.t) : EruptFactors{};
    AlarmCardShellLook look;
    if (e.fill) {
        const QColor full = *e.fill;
        const QColor faded = withAlpha(full, 0.7);
        QColor fill = deGlow ? mixColor(full, faded, ctx.t) : (ctx.acked ? faded : full);
        fill = withAlpha(fill, f.fill);
        // The fill is blended into the surface here and comes out opaque: at alpha 0.7 a channel
        // of 1.0 over a surface of 0.5 gives 0.7 + 0.15 = 0.85. The card must not be see-through,
        // because the glow beneath it is drawn without its middle.
        const double a = fill.alphaF();
        const auto mix = [a](double top, double under) { return top * a + under * (1 - a); };
        look.fill = QColor::fromRgbF(float(mix(fill.redF(), c.surface.redF())),
                                     float(mix(fill.greenF(), c.surface.greenF())),
                                     float(mix(fill.blueF(), c.surface.blueF())));
    } else {
        look.fill = c.surface;
    }
    if (e.border) {
        BorderSide b = *e.border;
        // The border colour is touched only while its ramp runs, so a settled card shows the
        // theme's colour unchanged.
        if (f.border < 1)
            b.color = withAlpha(b.color, f.border);
        look.border = b;
    }
    look.rail = e.stripe;
    look.contentOpacity = f.content;
    // An acknowledged card has no glow, except during a de-glow: the content is already
    // acknowledged then, and the glow has to stay drawable while it fades.
    look.glow = e.glow && (!ctx.acked || deGlow);
    // A de-glow counts down, so t = 0.25 leaves 0.75. An eruption brings the glow in together with
    // the fill.
    look.glowOpacity = (deGlow ? 1 - ctx.t : 1.0) * (erupting ? f.fill : 1.0);
    return look;
}

void paintAlarmCardShell(QPainter &p, const AlarmCardShellPaint &ctx)
{
    const AlarmCardShellLook look = alarmCardShellLook(ctx);
    const double radius = ctx.theme->elevation->radiusCard;
    const QRectF box(QPointF(), ctx.size);
    if (box.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, look.fill);
    if (look.rail) {
        // The stripe is a plain rectangle along the left edge; the clip gives its outer corners
        // the card's rounding.
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, look.rail->width, box.height()), look.rail->color);
        p.setClipping(false);
    }
    if (look.border && look.border->width > 0) {
        // A pen is centred on its path, so the outline moves in by half its width to stay inside
        // the card. A border of 2 on a radius of 12 is drawn 1 px in, with a radius of 11. The
        // floor at 0 covers borders wider than twice the radius.
        const double h = look.border->width / 2;
        p.setPen(QPen(look.border->color, look.border->width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(h, h, -h, -h), std::max(0.0, radius - h), std::max(0.0, radius - h));
    }
    p.restore();
    paintTopHighlight(p, ctx.size, radius, *ctx.theme->effects);
}

// How far the glow reaches past the card on each side, taken for twice the spec's blur, or 0
// without a glow. The layer's geometry, its dirty region and the card's offset inside the composed
// image all start from this value.
double alarmGlowMargin(const VorantisEffects &effects)
{
    const auto &glow = effects.alarmEmphasis.glow;
    return glow ? art::glowMargin(2 * glow->blur) : 0.0;
}

namespace {

// One shadow of the glow, drawn in nine pieces from the sprite of a small card:
// past its corners a blurred rounded box is the same all along each side, so
// one sprite serves every card size and a new size costs no blur.
void paintStretchedShadow(QPainter &p, const QRectF &card, double radius, const BoxShadow &shadow,
                          double opacity)
{
    const double m = art::glowMargin(shadow.blurRadius);
    const double k = 2 * m + radius; // from the sprite's edge to where its sides turn uniform
    // The sprite's card is just large enough to leave a uniform strip of 2 px between the corners.
    // With m = 20 and radius 12, k is 52, the side is 66 and the whole sprite is 106, of which 106
    // - 2 * 52 = 2 is left to stretch.
    const double side = 2 * (m + radius) + 2;
    const QRectF outer = card.adjusted(-m, -m, m, m);
    // The corner pieces keep their size, so on a small card they would overlap. With m = 20 and
    // radius 12 that is a card under 65 px in either direction, and its shadow is painted directly
    // instead.
    if (outer.width() < 2 * k + 1 || outer.height() < 2 * k + 1) {
        art::paintBoxShadow(p, card, radius, shadow, opacity);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage sprite = art::glowSprite(QSizeF(side, side), radius, shadow.color, shadow.blurRadius, dpr);
    if (sprite.isNull())
        return;
    const double total = side + 2 * m; // the sprite's logical side
    const double xs[] = {outer.left(), outer.left() + k, outer.right() - k, outer.right()};
    const double ys[] = {outer.top(), outer.top() + k, outer.bottom() - k, outer.bottom()};
    // Matching cut lines: xs and ys in the target, ss in the sprite. Corners map one to one, while
    // edges stretch the middle strip. The source rectangles are multiplied by dpr below because
    // drawImage() takes them in image pixels.
    const double ss[] = {0, k, total - k, total};
    p.save();
    p.setOpacity(p.opacity() * std::clamp(opacity, 0.0, 1.0));
    // The stretched pieces repeat one uniform line, so no smoothing is needed.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1) // the middle lies under the opaque card
                p.drawImage(
                    QRectF(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1])), sprite,
                    QRectF(QPointF(ss[i] * dpr, ss[j] * dpr), QPointF(ss[i + 1] * dpr, ss[j + 1] * dpr)));
    p.restore();
}

} // namespace

namespace {

// The whole glow of one card size at full strength, composed once from the
// sprites; a breathing frame draws it at another opacity.
QImage composedGlow(const VorantisTheme &theme, const QSizeF &cardSize, qreal dpr)
{
    const auto &fx = *theme.effects;
    const double m = alarmGlowMargin(fx);
    const double radius = theme.elevation->radiusCard;
    // The glow must be present: it is read without a check here, and paintAlarmGlow() returns
    // early for themes that have none.
    const GlowSpec glow = fx.alarmEmphasis.glow->scaled(fx.intensity);
    // The budget is 48 MiB. A glow image of 464 x 264 pixels at 4 bytes each costs 478, so about a
    // hundred of that size fit before the least recently used go.
    static QCache<QString, QImage> cache(48 * 1024); // cost in KiB
    // Everything that shapes the image is in the key except the breathing opacity, so all frames
    // of a breath share one entry. The intensity is already folded into the scaled glow.
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6|%7")
                            .arg(cardSize.width())
                            .arg(cardSize.height())
                            .arg(radius)
                            .arg(glow.color.rgba64(), 0, 16)
                            .arg(glow.blur)
                            .arg(glow.opacity)
                            .arg(dpr);
    if (const QImage *hit = cache.object(key))
        return *hit;
    const QSizeF full(cardSize.width() + 2 * m, cardSize.height() + 2 * m);
    QImage image((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied into the cache and returned.
        QPainter p(&image);
        for (const BoxShadow &s : glow.toBoxShadows())
            if (s.color.alpha() > 0)
                paintStretchedShadow(p, QRectF(QPointF(m, m), cardSize), radius, s, 1.0);
    }
    // The cache owns the copy and deletes it at once if it costs more than the whole budget, so
    // the caller is given the local image and not the cached one. The cost is at least 1, so that
    // small images count too.
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace

// Draws at the painter's origin, which must lie one glow margin above and left of the card, as it
// does in AlarmGlowLayer. Sizes that are empty or not finite are turned away before they reach the
// image allocation.
void paintAlarmGlow(QPainter &p, const AlarmGlowPaint &ctx)
{
    const auto &fx = *ctx.theme->effects;
    if (!fx.alarmEmphasis.glow || ctx.opacity <= 0 || ctx.cardSize.isEmpty() ||
        !std::isfinite(ctx.cardSize.width()) || !std::isfinite(ctx.cardSize.height()))
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage glow = composedGlow(*ctx.theme, ctx.cardSize, dpr);
    p.save();
    p.setOpacity(p.opacity() * std::clamp(ctx.opacity, 0.0, 1.0));
    p.drawImage(QPointF(0, 0), glow);
    p.restore();
}

// A triangle wave over two periods, eased and mapped to 0.7 to 1.0. With a period of 2000 ms it is
// 0.7 at 0, 0.85 at 1000, 1.0 at 2000 and 0.85 again at 3000.
double alarmBreathOpacity(std::chrono::milliseconds elapsed, std::chrono::milliseconds period)
{
    const qint64 per = std::max<qint64>(1, period.count());
    // The remainder is taken twice because % keeps the sign of a negative elapsed time. The phase
    // therefore lies in 0 up to, but not including, 2 * per.
    const qint64 phase = ((elapsed.count() % (2 * per)) + 2 * per) % (2 * per);
    const double linear = phase < per ? double(phase) / per : double(2 * per - phase) / per;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return 0.7 + 0.3 * curve.valueForProgress(linear);
}

// ---------------------------------------------------------------- body

namespace {

constexpr double kArtLarge = 128;
constexpr double kArtSmall = 48;
// Compared with the width inside the padding and the stripe, not with the card's own width.
constexpr double kBodyWideFrom = 480;
constexpr double kAckMinHeightFactor = 2; // the button is at least twice its height wide
constexpr double kChipBorder = 1.5;

// What the block builders need to know about look and state, gathered once per layout. The
// references point into the theme that `theme` keeps alive, so a copy stays valid on its own;
// metricsFooter() relies on that to change one flag.
struct Env {
    ThemePtr theme;
    const VorantisColors &c;
    const VorantisTypography &t;
    const VorantisSpacing &s;
    const VorantisElevation &e;
    const VorantisEffects &fx;
    double scale;
    bool banner; // high contrast: the header stands on a solid red banner
    bool acked;
    bool breathing;

    // `theme` has to stay the first member: members are initialised in the order of declaration,
    // and the references after it are read through it.
    explicit Env(ThemePtr th, double textScale, bool isAcked, bool isBreathing)
        : theme(std::move(th)), c(*theme->colors), t(*theme->typography), s(*theme->spacing),
          e(*theme->elevation), fx(*theme->effects), scale(textScale), banner(hasFlatEffects(fx)),
          acked(isAcked), breathing(isBreathing)
    {}

    QColor onAlarm() const { return readableForeground(c.alarm, c.onAccent, c.ink); }
};

StyledRun run(const QString &text, const TextStyle &style, const QColor &color)
{
    return {text, style, color};
}

CardBlock glyphBlock(double size, SafetySeverity severity, bool filled, const QColor &color)
{
    // The lambda captures by value because the block is painted long after this call has returned.
    return paintBlock(QSizeF(size, size),
                      [=](QPainter &p, const QRectF &r) { paintSafetyGlyph(p, r, severity, filled, color); });
}

CardBlock iconBlock(char16_t code, double size, const QColor &color)
{
    return paintBlock(QSizeF(size, size),
                      [=](QPainter &p, const QRectF &r) { icons::paintIcon(p, r, code, size, color); });
}

// A word in a box: filled and/or outlined, in the chip radius.
CardBlock boxedText(const Env &env, CardBlock text, double padX, double padY, const QColor &fill,
                    const QColor &border, double borderWidth)
{
    // The padding is added on both sides, so a text of 60 x 16 with paddings of 8 and 3 gives a
    // box of 76 x 22. The box's piece comes first and the text is added after it, which draws the
    // text on top.
    const QSizeF size(text.size.width() + 2 * padX, text.size.height() + 2 * padY);
    const double radius = env.e.radiusChip;
    CardBlock box = paintBlock(size, [=](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, r, radius, fill, border, borderWidth);
        p.restore();
    });
    box.add(text, QPointF(padX, padY));
    return box;
}

// On the banner the chip is an outline, since a fill in the alarm colour would vanish against the
// banner of the same colour. The board size takes the typography's own scale here, while the
// user's text scale goes to textBlock() separately.
CardBlock alarmChip(const Env &env, const QString &label, bool board)
{
    const TextStyle style = board ? env.t.labelStrong.withSize(18 * env.t.scale) : env.t.labelStrong;
    const QColor fg = env.banner ? env.c.onAccent : env.onAlarm();
    // One line with a practically unlimited width: the chip takes its natural size and the name
    // beside it gives way.
    CardBlock text = textBlock({run(label, style, fg)}, env.scale, 1, 1e9);
    CardBlock chip =
        env.banner ? boxedText(env, std::move(text), 2 * env.s.xs, 0.75 * env.s.xs, QColor(), env.c.onAccent,
                               kChipBorder)
                   : boxedText(env, std::move(text), 2 * env.s.xs, 0.75 * env.s.xs, env.c.alarm, QColor(), 0);
    return chip.keyed(partKey("chip"));
}

// `white` is for a badge that stands on the banner; elsewhere the alarm text colour is used. Text
// and outline share that one colour.
CardBlock lifecycleBadge(const Env &env, const QString &label, bool white)
{
    const QColor fg = white ? env.c.onAccent : env.c.alarmText;
    CardBlock text = textBlock({run(label, env.t.pill, fg)}, env.scale, 1, 1e9);
    return boxedText(env, std::move(text), 1.5 * env.s.xs, 0.5 * env.s.xs, QColor(), fg, env.e.hairlineWidth)
        .keyed(partKey("lifecycle-badge"));
}

// On the high-contrast banner the art is white and has no halo: red on red would vanish.
CardBlock artLayer(const Env &env, const EquipmentAlarmCardContent &content, bool large,
                   bool onBanner = false)
{
    const double side = large ? kArtLarge : kArtSmall;
    const QColor alarm = onBanner ? env.c.onAccent : env.c.alarm;
    const bool halo = !onBanner;
    const EquipmentType type = content.art;
    std::optional<QImage> ornament;
    // The ornament appears only behind the large art and only in themes with a glow. It is faded
    // once here, so painting just draws the finished image.
    if (large && content.ornament && !content.ornament->isNull() && env.fx.alarmEmphasis.glow)
        ornament = rimFadedImage(*content.ornament, side, env.c.ink);
    CardBlock b = paintBlock(QSizeF(side, side), [=](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (halo) {
            QRadialGradient glow(r.center(), r.width() / 2);
            glow.setColorAt(0, withAlpha(alarm, 0.18));
            glow.setColorAt(1, Qt::transparent);
            p.fillRect(r, glow);
        }
        if (ornament)
            p.drawImage(r, *ornament);
        p.restore();
        EquipmentArt::paint(p, r, type, alarm);
    });
    return b.keyed(partKey("art"));
}

// The value's soft glow, blurred once when laid out.
QImage valueGlow(const StyledText &text, const GlowSpec &glow, double &margin)
{
    constexpr qreal kDpr = 2;
    const double sigma = art::blurSigma(glow.blur);
    // A Gaussian blur has practically died out at three sigma, so this margin keeps the glow from
    // being cut off. With sigma 4 the margin is 12, and a text of 50 x 20 needs an image of 148 x
    // 88 pixels at the fixed ratio of 2.
    margin = std::ceil(3 * sigma);
    QImage coverage(QSize(int(std::ceil((text.width() + 2 * margin) * kDpr)),
                          int(std::ceil((text.height() + 2 * margin) * kDpr))),
                    QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.scale(kDpr, kDpr);
        text.paint(p, QPointF(margin, margin));
    }
    // The image has two pixels per logical unit, so the sigma is doubled as well; otherwise the
    // glow would come out half as wide.
    const QImage out = art::blurredInColor(coverage, sigma * kDpr, withAlpha(glow.color, 0.6 * glow.opacity));
    QImage result = out;
    result.setDevicePixelRatio(kDpr);
    return result;
}

CardBlock valueBadge(const Env &env, const QString &value, const TextStyle &style)
{
    auto text =
        std::make_shared<StyledText>(std::vector<StyledRun>{run(value, style, env.onAlarm())}, env.scale, 1);
    // The layout must come first: valueGlow() reads the text's width and height.
    text->layout(1e9);
    CardBlock inner = textBlock(text);
    // The glow marks an alarm that still waits for acknowledgement. An empty value has no text to
    // blur.
    if (!env.acked && env.fx.alarmTextGlow && !value.isEmpty()) {
        double margin = 0;
        const QImage glow = valueGlow(*text, *env.fx.alarmTextGlow, margin);
        CardBlock withGlow;
        // The glow's piece claims only the text's own size and draws past it by the margin, so the
        // badge keeps the same size with and without a glow. Its key is empty, so placeParts()
        // makes no widget for it.
        withGlow.size = inner.size;
        withGlow.pieces.push_back({QRectF(QPointF(), inner.size),
                                   [glow, margin](QPainter &p, const QRectF &r) {
                                       p.drawImage(r.topLeft() - QPointF(margin, margin), glow);
                                   },
                                   QString()});
        withGlow.add(inner, QPointF());
        inner = std::move(withGlow);
    }
    return boxedText(env, std::move(inner), 2 * env.s.xs, env.s.xs, env.c.alarm, QColor(), 0)
        .keyed(partKey("value"));
}

CardBlock sparklineBlock(const Env &env, const EquipmentAlarmCardContent &c, double width, double height)
{
    BreachSparklinePainter painter;
    painter.values = c.series;
    painter.limit = c.limit;
    painter.color = env.c.alarm;
    // An index outside the series is not passed on: with five values only 0 to 4 get through. The
    // sparkline is then drawn without a breach index.
    if (c.breachIndex && *c.breachIndex >= 0 && *c.breachIndex < int(c.series.size()))
        painter.breachIndex = c.breachIndex;
    return paintBlock(QSizeF(width, height),
                      [painter](QPainter &p, const QRectF &r) {
                          p.save();
                          // The sparkline painter is given only a size and draws from the origin,
                          // so the origin is moved to the block's corner first.
                          p.translate(r.topLeft());
                          painter.paint(p, r.size());
                          p.restore();
                      })
        .keyed(partKey("sparkline"));
}

CardBlock metricsFooter(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<CardBlock> columns;
    for (const SupportingMetric &m : c.supportingMetrics) {
        std::vector<CardBlock> top;
        top.push_back(textBlock({run(m.label, env.t.caption, env.c.textSecondary)}, env.scale, 1, width));
        if (m.inAlarm) {
            // The metrics stand on the card's surface even when the header is a banner. An
            // outlined chip in the banner's colours would be wrong there, so the copy switches to
            // the filled form.
            Env chipEnv = env;
            chipEnv.banner = false;
            top.push_back(alarmChip(chipEnv, QStringLiteral("ALARM"), false));
        }
        CardBlock label = rowOf(top, env.s.xs, CrossAlign::center);
        CardBlock value = textBlock({run(m.value, env.t.bodyFigure, m.color)}, env.scale, 1, width);
        columns.push_back(columnOf({{0, label}, {env.s.xs / 2, value}}));
    }
    return wrapOf(columns, width, 5 * env.s.xs, env.s.sm).keyed(partKey("metrics"));
}

// Check mark and attribution in one line, the text limited to what the icon and the gap leave
// over.
CardBlock ackLine(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    const double icon = 4 * env.s.xs;
    CardBlock text = textBlock({run(c.ackAttribution.value_or(QString()), env.t.meta, env.c.textSecondary)},
                               env.scale, 1, std::max(0.0, width - icon - env.s.xs));
    // Without an attribution a gap of zero width and one line's height takes the text's place, so
    // the row is not lower than a row with text.
    if (text.isEmpty())
        text = gapBlock(0, textHeight(env.t.meta, env.scale));
    return rowOf({iconBlock(icons::check, icon, env.c.textSecondary), text}, env.s.xs, CrossAlign::center)
        .keyed(partKey("ack-attribution"));
}

// The layout's gap and AlarmAckButton::sizeHint() both come from here. With a control height of
// 48, a unit of 4 and a label 85 wide, the width is the larger of 96 and 85 + 32, so 117.
QSizeF ackButtonSize(const Env &env)
{
    const double h = env.s.controlHeight;
    const double w =
        std::max(kAckMinHeightFactor * h,
                 measureTextWidth(env.t.label, QStringLiteral("Acknowledge"), env.scale) + 8 * env.s.xs);
    return {w, h};
}

// The last row of the stacked layout: the attribution once acknowledged, otherwise the badge and a
// gap for the button. A breathing card has no badge, which is why the start or stop of the breath
// needs a new layout. A card with neither gives an empty block, and stackedColumn() leaves that
// out.
CardBlock lifecycleRow(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    if (env.acked)
        return ackLine(env, c, width);
    std::vector<CardBlock> items;
    if (!env.breathing)
        items.push_back(lifecycleBadge(env, c.lifecycleLabel, false));
    // Only a gap of the button's size is laid out. placeParts() finds it by its key and moves the
    // real widget onto it.
    if (c.onAcknowledge)
        items.push_back(
            gapBlock(ackButtonSize(env).width(), ackButtonSize(env).height()).keyed(partKey("acknowledge")));
    CardBlock row;
    if (items.empty())
        return row;
    const double gap = env.s.sm;
    double total = 0;
    double h = 0;
    for (const CardBlock &b : items) {
        total += b.size.width();
        h = std::max(h, b.size.height());
    }
    total += gap * double(items.size() - 1);
    // One line if it fits, with the two items at opposite ends. A badge of 90 and a button of 117
    // with a gap of 8 need 215; in a width of 300 the button starts at 183. Below 215 the items
    // are stacked.
    if (total <= width) {
        if (env.breathing || items.size() == 1) {
            // Breathing pushes to the end; a lone item spread apart stays at the start.
            double x = env.breathing ? width - total : 0;
            for (const CardBlock &b : items) {
                row.add(b, QPointF(x, (h - b.size.height()) / 2));
                x += b.size.width() + gap;
            }
        } else {
            row.add(items.front(), QPointF(0, (h - items.front().size.height()) / 2));
            row.add(items.back(),
                    QPointF(width - items.back().size.width(), (h - items.back().size.height()) / 2));
        }
        row.size = QSizeF(width, h);
        return row;
    }
    double y = 0;
    for (const CardBlock &b : items) {
        row.add(b, QPointF(env.breathing ? std::max(0.0, width - b.size.width()) : 0, y));
        y += b.size.height() + gap;
    }
    // The loop adds a gap after the last item too, and it is taken off again here.
    row.size = QSizeF(width, y - gap);
    return row;
}

CardBlock limitLine(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<StyledRun> runs;
    const bool limit = isPresentText(c.limitText);
    const bool since = isPresentText(c.sinceText);
    if (limit && c.direction != BreachDirection::at)
        runs.push_back(
            run(c.direction == BreachDirection::above ? QStringLiteral("\u25B2 ") : QStringLiteral("\u25BC "),
                env.t.bodyFigure, env.c.alarmText));
    QString words;
    if (limit) {
        words = c.direction == BreachDirection::at ? QStringLiteral("at limit") : c.limitText;
        if (since)
            words += QStringLiteral(" \u00B7 ") + c.sinceText;
    } else if (since) {
        words = c.sinceText;
    }
    if (!words.isEmpty())
        runs.push_back(run(words, env.t.bodySmall, env.c.textSecondary));
    if (runs.empty())
        return {};
    CardBlock text = textBlock(runs, env.scale, 2, width).keyed(partKey("limit"));
    // The small gap underneath lifts the words a little off the badge's lower edge, to which the
    // row aligns them.
    return columnOf({{0, text}, {0, gapBlock(0, env.s.xs)}});
}

CardBlock stackedHeader(const Env &env, const EquipmentAlarmCardContent &c, bool narrow, double width)
{
    const bool board = c.scale == AlarmCardScale::board;
    // The banner's box adds this padding back on both sides, so the row inside must be narrower by
    // the same amount to end up as wide as the card's content.
    const double inset = env.banner ? 2 * env.s.sm : 0;
    const double inner = std::max(0.0, width - inset);
    const QColor glyphColor = env.banner ? env.c.onAccent : env.c.alarmText;
    TextStyle titleStyle = board ? env.t.title.withSize(40 * env.t.scale) : env.t.title;
    if (env.banner && !board)
        titleStyle = titleStyle.withSize(std::max(titleStyle.size, 18.0));
    const QColor titleColor = env.banner ? env.c.onAccent : env.c.textPrimary;
    // The small art belongs to the narrow body only. In the wide body the large art stands beside
    // the whole column.
    CardBlock art = narrow ? artLayer(env, c, false, env.banner) : CardBlock{};
    CardBlock glyph =
        glyphBlock(board ? 8 * env.s.xs : 5 * env.s.xs, SafetySeverity::critical, !env.acked, glyphColor);
    CardBlock chip = alarmChip(env, c.chipLabel, board);
    // Everything but the name has a fixed width. With an inner width of 320, a glyph of 20, a chip
    // of 60 and gaps of 8, that is 96 and the name gets 224. In the narrow body the art of 48 and
    // one more gap make it 152, leaving 168.
    double fixed = glyph.size.width() + chip.size.width() + 2 * env.s.sm;
    if (narrow)
        fixed += art.size.width() + env.s.sm;
    CardBlock name =
        textBlock({run(c.equipmentName, titleStyle, titleColor)}, env.scale, 2, std::max(0.0, inner - fixed))
            .keyed(partKey("name"));
    // The name takes the free width, so the chip always sits at the end.
    CardBlock nameBox = gapBlock(std::max(0.0, inner - fixed), name.size.height());
    nameBox.add(name, QPointF());
    CardBlock row = rowOf({art, glyph, nameBox, chip}, env.s.sm, CrossAlign::center);
    if (!env.banner)
        return row.keyed(partKey("header"));
    const double padY = 1.5 * env.s.xs;
    CardBlock banner = boxedText(env, row, env.s.sm, padY, env.c.alarm, QColor(), 0);
    return banner.keyed(partKey("header")).keyed(partKey("banner"));
}

// Header, breach row, sparkline and metrics form the summary, with the lifecycle row under it.
// `narrow` only decides whether the small art goes into the header.
CardBlock stackedColumn(const Env &env, const EquipmentAlarmCardContent &c, bool narrow, double width)
{
    CardBlock header = stackedHeader(env, c, narrow, width);
    const TextStyle valueStyle =
        c.scale == AlarmCardScale::board ? env.t.figureLarge.withSize(64 * env.t.scale) : env.t.figureLarge;
    CardBlock badge = valueBadge(env, c.valueText, valueStyle);
    // The badge is built first because its width depends on the value; the limit line then wraps
    // in what remains beside it.
    CardBlock limit = limitLine(env, c, std::max(0.0, width - badge.size.width() - env.s.sm));
    CardBlock breach = rowOf({badge, limit}, env.s.sm, CrossAlign::end);
    std::vector<std::pair<double, CardBlock>> items{{0, header}, {env.s.md, breach}};
    // A line needs at least two points, so a single sample shows no sparkline. buildBody() applies
    // the same test to the split layout.
    if (c.series.size() > 1)
        items.push_back({env.s.md, sparklineBlock(env, c, width, 14 * env.s.xs)});
    if (!c.supportingMetrics.empty())
        items.push_back({env.s.md, metricsFooter(env, c, width)});
    CardBlock summary = columnOf(items, width).keyed(partKey("summary"));
    // The row and its 12 px gap whenever it holds something (a lone badge too:
    // flush against the value it would read as part of it).
    CardBlock lifecycle = lifecycleRow(env, c, width);
    if (!lifecycle.isEmpty())
        lifecycle.keyed(partKey("lifecycle"));
    return columnOf({{0, summary}, {env.s.md, lifecycle}}, width);
}

// ---- split

CardBlock splitHeader(const Env &env, const EquipmentAlarmCardContent &c, bool wide, double width)
{
    const double inset = env.banner ? 2 * env.s.sm : 0;
    const double inner = std::max(0.0, width - inset);
    const QColor fg = env.banner ? env.c.onAccent : env.c.textPrimary;
    const QColor secondary = env.banner ? env.c.onAccent : env.c.textSecondary;
    const QColor mark = env.banner ? env.c.onAccent : env.c.alarmText;
    const TextStyle nameStyle =
        env.banner ? env.t.title.withSize(std::max(env.t.title.size, 18.0)) : env.t.title;
    CardBlock since;
    // The since text is built before the wrapping items, because in the wide form its width
    // decides how much room they get.
    if (isPresentText(c.sinceText)) {
        const double clock = 3.5 * env.s.xs;
        CardBlock words = textBlock({run(c.sinceText, env.t.meta, secondary)}, env.scale, 1,
                                    std::max(0.0, inner - clock - env.s.xs));
        since = rowOf({iconBlock(icons::clock, clock, secondary), words}, env.s.xs, CrossAlign::center)
                    .keyed(partKey("since"));
    }
    const double wrapWidth =
        wide && !since.isEmpty() ? std::max(0.0, inner - env.s.sm - since.size.width()) : inner;
    std::vector<CardBlock> items{
        artLayer(env, c, false, env.banner),
        glyphBlock(5 * env.s.xs, SafetySeverity::critical, !env.acked, mark),
        textBlock({run(c.equipmentName, nameStyle, fg)}, env.scale, 2, wrapWidth).keyed(partKey("name")),
        alarmChip(env, c.chipLabel, false)};
    // The split layout shows the badge whenever the alarm is unacknowledged, breathing or not, so
    // its body does not depend on the breath.
    if (!env.acked)
        items.push_back(lifecycleBadge(env, c.lifecycleLabel, env.banner));
    CardBlock wrap = wrapOf(items, wrapWidth, env.s.sm, env.s.xs);
    CardBlock header;
    if (since.isEmpty())
        header = wrap;
    else if (wide) {
        // The box takes the whole wrap width even when its content is narrower, which holds the
        // since text at the right edge.
        CardBlock wrapBox = gapBlock(wrapWidth, wrap.size.height());
        wrapBox.add(wrap, QPointF());
        header = rowOf({wrapBox, since}, env.s.sm, CrossAlign::center);
    } else
        header = columnOf({{0, wrap}, {env.s.xs, since}});
    if (!env.banner)
        return header.keyed(partKey("header"));
    // The banner spans the card, whatever the width of its wrap.
    header.size.setWidth(inner);
    return boxedText(env, header, env.s.sm, 1.5 * env.s.xs, env.c.alarm, QColor(), 0)
        .keyed(partKey("header"))
        .keyed(partKey("banner"));
}

// The large value style is used only in the wide form, where splitBreachNeed() has checked that it
// fits. The metric label and the limit share the width beside the badge, up to two lines each.
CardBlock splitBreach(const Env &env, const EquipmentAlarmCardContent &c, bool wide, double width)
{
    CardBlock badge = valueBadge(env, c.valueText, wide ? env.t.figureHero : env.t.figureLarge);
    const double free = std::max(0.0, width - badge.size.width() - env.s.md);
    std::vector<std::pair<double, CardBlock>> words;
    if (c.metricLabel && !c.metricLabel->isEmpty())
        words.push_back(
            {0, textBlock({run(*c.metricLabel, env.t.mono, env.c.textSecondary)}, env.scale, 2, free)
                    .keyed(partKey("metric-label"))});
    if (isPresentText(c.limitText)) {
        std::vector<StyledRun> runs;
        if (c.direction == BreachDirection::at) {
            runs.push_back(run(QStringLiteral("at limit"), env.t.bodySmall, env.c.textSecondary));
        } else {
            const bool above = c.direction == BreachDirection::above;
            runs.push_back(run(above ? QStringLiteral("\u25B2 ") : QStringLiteral("\u25BC "),
                               env.t.bodyFigure, env.c.alarmText));
            runs.push_back(run(above ? QStringLiteral("above limit ") : QStringLiteral("below limit "),
                               env.t.bodySmall, env.c.textSecondary));
            runs.push_back(run(c.limitText, env.t.bodyFigure, env.c.alarmText));
        }
        words.push_back({0, textBlock(runs, env.scale, 2, free).keyed(partKey("limit"))});
    }
    CardBlock column = columnOf(words);
    return rowOf({badge, column}, env.s.md, CrossAlign::end).keyed(partKey("breach"));
}

CardBlock splitEvidence(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    CardBlock caption =
        textBlock({run(QStringLiteral("EVIDENCE"), env.t.caption, env.c.textSecondary)}, env.scale, 1, width);
    CardBlock top = caption;
    if (c.onsetText && !c.onsetText->isEmpty()) {
        const double free = std::max(0.0, width - caption.size.width() - env.s.sm);
        CardBlock onset =
            textBlock({run(*c.onsetText, env.t.caption, env.c.textSecondary)}, env.scale, 1, free)
                .keyed(partKey("onset"));
        // The line spans the full width so that the onset can be set against its right end. The
        // onset was limited to what the caption leaves, so the two do not overlap.
        top = gapBlock(width, std::max(caption.size.height(), onset.size.height()));
        top.add(caption, QPointF());
        top.add(onset, QPointF(width - onset.size.width(), 0));
    }
    return columnOf({{0, top}, {env.s.xs, sparklineBlock(env, c, width, 16 * env.s.xs)}}, width)
        .keyed(partKey("evidence"));
}

// The width comes from the button class itself, so the gap fits the real button only if the label
// is the one given in the card's constructor. `tall` goes with setLarge(true) there.
QSizeF splitButtonSize(const Env &env, const QString &label, bool tall)
{
    return {SolvaneButton::measuredWidth(env.s, env.t, env.scale, label, true),
            tall ? env.s.controlHeight : env.s.minTapTarget};
}

// Must accept exactly the cases in which splitActions() produces an item, or the body would end in
// an empty row with a gap above it. An acknowledged card always has its attribution line.
bool splitActionsHaveContent(const EquipmentAlarmCardContent &c, bool acked)
{
    return (!acked && c.onAcknowledge) || acked || c.onOpenPanel;
}

// The acknowledge gap and the attribution line exclude each other; the panel button can follow
// either. The block is widened to the full width even when the items fill only part of it.
CardBlock splitActions(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<CardBlock> items;
    if (!env.acked && c.onAcknowledge) {
        const QSizeF s = splitButtonSize(env, QStringLiteral("Acknowledge"), true);
        items.push_back(gapBlock(s.width(), s.height()).keyed(partKey("split-acknowledge")));
    }
    if (env.acked)
        items.push_back(ackLine(env, c, width));
    if (c.onOpenPanel) {
        const QSizeF s = splitButtonSize(env, QStringLiteral("Open panel"), false);
        items.push_back(gapBlock(s.width(), s.height()).keyed(partKey("open-panel")));
    }
    CardBlock wrap = wrapOf(items, width, env.s.sm, env.s.sm);
    wrap.size.setWidth(width);
    return wrap.keyed(partKey("actions"));
}

} // namespace

// The finished layout for one card width. The block's coordinates start at the content's corner,
// so contentLeft and contentTop have to be added to reach the card's own; height already includes
// the padding. It is handed out as const and replaced, never changed.
struct EquipmentAlarmCard::Body {
    double width = 0;
    CardBlock block;
    double contentLeft = 0;
    double contentTop = 0;
    double height = 0;
    bool wide = false;
};

// Keeps one body, for the width last asked for here. The kept body depends on content, theme and
// breath as well, which are not compared, so relayout() and appearanceChanged() must drop it when
// they change.
std::shared_ptr<const EquipmentAlarmCard::Body> EquipmentAlarmCard::bodyFor(double width) const
{
    if (m_body && m_body->width == width)
        return m_body;
    m_body = buildBody(width);
    return m_body;
}

// Builds a body from the current content and theme without touching the kept one, so that
// heightForWidth() can try other widths freely.
std::shared_ptr<const EquipmentAlarmCard::Body> EquipmentAlarmCard::buildBody(double width) const
{
    const ThemePtr theme = themeOf(this);
    const Env env(theme, TextScale::of(this), m_content.lifecycle == AlarmLifecycle::acked,
                  m_breathingLaidOut);
    const auto &s = env.s;
    const double rail = env.fx.alarmEmphasis.stripe ? env.fx.alarmEmphasis.stripe->width : 0;
    // The stripe takes room on the left only. A card of 400 with a padding of 16 and a stripe of 4
    // has 364 for its content, which starts at x = 20.
    const double inner = std::max(0.0, width - 2 * s.cardPadding - rail);
    auto body = std::make_shared<Body>();
    body->width = width;
    body->contentLeft = s.cardPadding + rail;
    body->contentTop = s.cardPadding;
    const EquipmentAlarmCardContent &c = m_content;
    if (c.layout == AlarmCardLayout::stacked) {
        body->wide = inner >= kBodyWideFrom;
        if (body->wide) {
            // The large art and its gap come off first. An inner width of 480 with a gap of 16
            // leaves 336 for the column.
            const double rest = std::max(0.0, inner - kArtLarge - s.lg);
            CardBlock column = stackedColumn(env, c, false, rest);
            CardBlock art = artLayer(env, c, true);
            body->block = rowOf({art, column}, s.lg, CrossAlign::start);
        } else {
            body->block = stackedColumn(env, c, true, inner);
        }
    } else {
        const bool evidence = c.series.size() > 1;
        // One answer decides both the wide form and the evidence width. It is engaged but 0 for a
        // wide card without a series, so it is tested with has_value() and not by its number.
        const std::optional<double> ew =
            wideEvidenceWidth(inner, splitBreachNeed(c, env.t, s, env.scale), evidence);
        body->wide = ew.has_value();
        CardBlock header = splitHeader(env, c, body->wide, inner);
        CardBlock middle;
        if (!evidence)
            middle = splitBreach(env, c, body->wide, inner);
        else if (body->wide) {
            const double breachWidth = std::max(0.0, inner - *ew - s.lg);
            CardBlock breach = splitBreach(env, c, true, breachWidth);
            // The breach is put in a box of its full share, so the evidence starts at the same x
            // however short the words are.
            CardBlock breachBox = gapBlock(breachWidth, breach.size.height());
            breachBox.add(breach, QPointF());
            middle = rowOf({breachBox, splitEvidence(env, c, *ew)}, s.lg, CrossAlign::start);
        } else
            middle = columnOf({{0, splitBreach(env, c, false, inner)}, {s.md, splitEvidence(env, c, inner)}});
        std::vector<std::pair<double, CardBlock>> items{{0, header}, {s.md, middle}};
        if (!c.supportingMetrics.empty()) {
            const QColor rule = env.c.hairlineFaint.value_or(env.c.hairline);
            items.push_back(
                {s.md, paintBlock(QSizeF(inner, env.e.hairlineWidth), [rule](QPainter &p, const QRectF &r) {
                           p.fillRect(r, rule);
                       }).keyed(partKey("rule"))});
            items.push_back({s.sm, metricsFooter(env, c, inner)});
        }
        CardBlock summary = columnOf(items, inner).keyed(partKey("summary"));
        std::vector<std::pair<double, CardBlock>> all{{0, summary}};
        if (splitActionsHaveContent(c, env.acked))
            all.push_back({s.md, splitActions(env, c, inner)});
        body->block = columnOf(all, inner);
    }
    body->height = body->block.size.height() + 2 * s.cardPadding;
    return body;
}

// ---------------------------------------------------------------- glow layer

AlarmGlowLayer::AlarmGlowLayer(QWidget *card) : ThemedWidget(card->parentWidget()), m_card(card)
{
    // The layer is a sibling of the card, not a child: a child widget is clipped to its parent's
    // rectangle, and the glow lies outside the card's.
    setObjectName(QStringLiteral("solvane-equipment-alarm-card-glow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    hide();
    // As a sibling the layer does not move along with the card, so it watches the card's events to
    // follow it.
    card->installEventFilter(this);
}

// Shows, hides or repaints the layer only where something changed, so calling it on each tick with
// the same values costs no paint. Without a visible card and a parent the layer stays hidden
// whatever is asked.
void AlarmGlowLayer::setGlow(bool shown, double opacity)
{
    const bool show = shown && m_card && m_card->isVisible() && parentWidget();
    const bool changed = show != m_shown || (show && opacity != m_opacity);
    m_opacity = opacity;
    if (show != m_shown) {
        m_shown = show;
        if (show) {
            // Placed before it is shown, so that it does not appear at an old position first.
            place();
            QWidget::show();
        } else {
            hide();
        }
    }
    if (changed && m_shown && m_card)
        update(alarmGlowDirtyRegion(m_card->size(), effects(), elevation()));
}

QRegion alarmGlowDirtyRegion(const QSize &cardSize, const VorantisEffects &effects,
                             const VorantisElevation &elevation)
{
    const int m = int(std::ceil(alarmGlowMargin(effects)));
    const int r = int(std::ceil(elevation.radiusCard));
    // In the layer's coordinates the card starts one margin in. Two crossing bands are cut out,
    // which leaves the ring around the card and its four corner squares, where the rounding lets
    // the glow through. With m = 20, r = 12 and a card of 200 x 100, the bands are 176 x 100 and
    // 200 x 76, and each corner keeps 12 x 12.
    const QRect card(QPoint(m, m), cardSize);
    QRegion dirty(card.adjusted(-m, -m, m, m));
    dirty -= QRegion(card.adjusted(r, 0, -r, 0));
    dirty -= QRegion(card.adjusted(0, r, 0, -r));
    return dirty;
}

// Only watches: the answer is always false, so the card still receives its events.
bool AlarmGlowLayer::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::ParentChange:
        if (m_card && m_card->parentWidget() != parentWidget()) {
            // setParent() hides a widget, so m_shown is cleared to match. The next setGlow() then
            // places and shows the layer under the new parent.
            setParent(m_card->parentWidget());
            m_shown = false;
        }
        break;
    default:
        break;
    }
    return false;
}

void AlarmGlowLayer::place()
{
    if (!m_card)
        return;
    const int m = int(std::ceil(alarmGlowMargin(effects())));
    setGeometry(m_card->geometry().adjusted(-m, -m, m, m));
    // Repeated on each placement because raising or adding siblings can change the order. It works
    // only while both have the same parent, which the ParentChange case looks after.
    stackUnder(m_card);
}

void AlarmGlowLayer::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    ++m_paints;
    QPainter p(this);
    paintAlarmGlow(p, {themeOf(this), QSizeF(m_card->size()), m_opacity});
}

// ---------------------------------------------------------------- acknowledge button

AlarmAckButton::AlarmAckButton(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(partKey("acknowledge"));
    setAccessibleName(QStringLiteral("Acknowledge"));
    setAccessibleRole(this, QAccessible::Button);
    setRingRadius(6 * voSpacing(this).xs);
    // No action is set yet, so the button starts out marked as disabled.
    sync();
}

void AlarmAckButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    sync();
}

void AlarmAckButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    sync();
}

// Brings the activation, the accessible state and the spinner in line with m_action and m_busy;
// each setter ends here.
void AlarmAckButton::sync()
{
    if (m_action)
        setOnActivate([this] {
            // Busy is checked at the moment of the click. The handler stays installed meanwhile,
            // so a busy button takes the activation and does nothing with it.
            if (m_action && !m_busy)
                m_action();
        });
    else
        setOnActivate({});
    setAccessibleDisabled(this, !m_action || m_busy);
    // Clock ticks are needed only for a turning spinner. With animations off a busy button shows
    // the arc standing still.
    if (m_busy && !UiContext::current().animationsDisabled())
        m_spin = UiContext::current().animationClock().subscribe([this](auto) { update(); });
    else
        m_spin.cancel();
    update();
}

QSize AlarmAckButton::sizeHint() const
{
    // The two state flags do not affect the button's size, so any values serve here.
    const Env env(themeOf(this), TextScale::of(this), false, false);
    const QSizeF s = ackButtonSize(env);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void AlarmAckButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const QRectF box =
        QRectF(rect()).adjusted(kChipBorder / 2, kChipBorder / 2, -kChipBorder / 2, -kChipBorder / 2);
    const double r = box.height() / 2;
    const QColor hover = (isHovered() || isPressed()) && !m_busy ? withAlpha(c.alarm, 0.12) : QColor();
    paintRoundedBox(p, box, r, hover, m_busy ? withAlpha(c.alarm, 0.5) : c.alarm, kChipBorder);
    if (!m_busy) {
        paintTextLine(p, QRectF(rect()), typography().label, QStringLiteral("Acknowledge"), c.alarmText,
                      Qt::AlignCenter, TextScale::of(this));
        return;
    }
    const double side = 4 * spacing().xs;
    // One pixel in on each side, so that the pen of width 2 stays within the icon's square.
    const QRectF spin((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
    const double angle =
        m_spin.isActive()
            ? std::fmod(double(UiContext::current().animationClock().now().count()) * 0.36, 360.0)
            : 0;
    p.setPen(QPen(c.alarmText, 2, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // minus the angle and sweeping by a negative amount gives a three-quarter arc that begins at
    // the top and turns clockwise.
    p.drawArc(spin, int((90 - angle) * 16), -270 * 16);
}

// ---------------------------------------------------------------- card

namespace {

bool animationsOn()
{
    return !UiContext::current().animationsDisabled();
}

const QStringList kControlKeys = {partKey("acknowledge"), partKey("split-acknowledge"),
                                  partKey("open-panel")};

} // namespace

EquipmentAlarmCard::EquipmentAlarmCard(Content content, QWidget *parent)
    : SolvaneControl(parent), m_content(std::move(content)), m_glow(new AlarmGlowLayer(this)),
      m_ack(new AlarmAckButton(this)), m_splitAck(new SolvaneButton(QStringLiteral("Acknowledge"), this)),
      m_openPanel(new SolvaneButton(QStringLiteral("Open panel"), this))
{
    setObjectName(kPrefix);
    useHeightForWidth(this);
    setRingRadius(voElevation(this).radiusCard);
    setRingOffset(2);
    m_splitAck->setObjectName(partKey("split-acknowledge"));
    m_splitAck->setVariant(SolvaneButtonVariant::primary);
    m_splitAck->setIcon(icons::check);
    m_splitAck->setLarge(true);
    m_openPanel->setObjectName(partKey("open-panel"));
    m_openPanel->setVariant(SolvaneButtonVariant::secondary);
    m_openPanel->setIcon(icons::externalLink);
    // Switching the clock on or off can start or end the breath, and the breath changes the
    // layout, so a full rebuild is needed.
    m_clockSwitch = UiContext::current().animationClock().onEnabledChanged([this](bool) { rebuild(); });
    connect(&UiContext::current(), &UiContext::ambientLedgerChanged, this, [this] {
        if (m_handle) {
            m_handle->disconnect(this);
            m_handle.reset();
        }
        // Clearing the flag along with the handle makes syncAmbient() see a change, so a card that
        // still wants to breathe asks the ledger now in force.
        m_wantedAmbient = false;
        rebuild();
    });
    rebuild();
}

EquipmentAlarmCard::~EquipmentAlarmCard()
{
    // The tick callbacks hold a bare pointer to this card, so they have to stop before its members
    // go.
    m_choreoTicks.cancel();
    m_breathTicks.cancel();
    if (m_handle) {
        // Disconnected first, so that giving the grant back cannot call rebuild() on a card being
        // destroyed.
        m_handle->disconnect(this);
        m_handle->release();
    }
    // The layer belongs to the card's parent, so deleting the card's children would not remove it.
    delete m_glow;
}

void EquipmentAlarmCard::setContent(Content content)
{
    // Worked out before the old content is overwritten. Only the step from unacknowledged to
    // acknowledged fades the glow; a card that is acknowledged from the start has none.
    const bool acking =
        m_content.lifecycle == AlarmLifecycle::unacked && content.lifecycle == AlarmLifecycle::acked;
    m_content = std::move(content);
    if (acking) {
        // Stopping the ticks here freezes m_breath at its current value, and the de-glow goes on
        // from there. A breath of 0.8 halfway through the fade gives a glow of 0.8 * 0.5 = 0.4.
        m_breathTicks.cancel();
        if (animationsOn())
            startChoreography(AlarmChoreography::deGlow, kDeGlowDuration);
    }
    rebuild();
}

QString EquipmentAlarmCard::semanticLabel() const
{
    return m_content.layout == AlarmCardLayout::split ? equipmentAlarmLabelWithMetric(m_content)
                                                      : equipmentAlarmLabel(m_content);
}

// A run that is set but not ticking reports an end point: an eruption its start, a de-glow its
// finish.
double EquipmentAlarmCard::choreographyProgress() const
{
    if (m_choreography == AlarmChoreography::none)
        return 1;
    return m_choreoTicks.isActive() ? m_t : (m_choreography == AlarmChoreography::erupt ? 0 : 1);
}

// The one rule for whether the glow may breathe. An eruption goes first, and the rebuild at its
// end starts the breath. A card without a handle, outside any motion scope, may breathe freely;
// with one, the ledger decides.
bool EquipmentAlarmCard::shouldBreathe() const
{
    return m_content.lifecycle == AlarmLifecycle::unacked && effects().alarmEmphasis.glow.has_value() &&
           animationsOn() && m_choreography != AlarmChoreography::erupt && isVisible() &&
           (!m_handle || m_handle->mayAnimate());
}

bool EquipmentAlarmCard::isBreathing() const
{
    return shouldBreathe() && m_breathTicks.isActive();
}

double EquipmentAlarmCard::glowOpacity() const
{
    const AlarmCardShellLook look =
        alarmCardShellLook({themeOf(this), QSizeF(size()), m_content.lifecycle == AlarmLifecycle::acked,
                            m_choreography, choreographyProgress()});
    if (!look.glow)
        return 0;
    return look.glowOpacity * m_breath;
}

bool EquipmentAlarmCard::isWideBody() const
{
    return bodyFor(width())->wide;
}

// Answers in the card's coordinates for the current width, or none when the present layout has no
// part of that key.
std::optional<QRectF> EquipmentAlarmCard::partRect(const QString &key) const
{
    const auto body = bodyFor(width());
    const auto r = body->block.rectOf(key);
    if (!r)
        return std::nullopt;
    return r->translated(body->contentLeft, body->contentTop);
}

// Brings everything derived from the content and the surroundings up to date. It may be called at
// any time and repeatedly: a running breath keeps its phase and an unchanged grant is kept.
void EquipmentAlarmCard::rebuild()
{
    const QString label = semanticLabel();
    if (label != m_label) {
        // The first label is set silently, since nothing was there before it; later changes are
        // announced to assistive tools and through the signal.
        const bool announce = !m_label.isEmpty();
        m_label = label;
        setAccessibleName(label);
        if (announce) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
            emit semanticLabelChanged(label);
        }
    }
    setAccessibleRole(this, m_content.onTap ? QAccessible::Button : QAccessible::StaticText);
    setOnActivate(m_content.onTap);

    const bool acked = m_content.lifecycle == AlarmLifecycle::acked;
    const bool split = m_content.layout == AlarmCardLayout::split;
    const bool ackShown = !acked && bool(m_content.onAcknowledge);
    auto ack = m_content.onAcknowledge;
    // Both acknowledge buttons always receive the action and the busy state, and visibility alone
    // picks the one for the layout. A change of layout therefore needs no further wiring.
    m_ack->setAction(ack);
    m_ack->setBusy(m_content.acknowledgeBusy);
    m_ack->setVisible(!split && ackShown);
    m_splitAck->setOnPressed(ack);
    m_splitAck->setLoading(m_content.acknowledgeBusy);
    m_splitAck->setVisible(split && ackShown);
    m_openPanel->setOnPressed(m_content.onOpenPanel);
    m_openPanel->setVisible(split && bool(m_content.onOpenPanel));

    // The order matters: the grant decides whether the card may breathe, the running breath
    // decides whether the badge is laid out, and the glow reads the breath's current value.
    syncAmbient();
    syncBreath();
    relayout();
    syncGlow();
}

void EquipmentAlarmCard::relayout()
{
    // Recorded once, because the body is built later, on demand, and each width must be laid out
    // for the same state. Only the stacked layout changes with the breath.
    m_breathingLaidOut = m_content.layout == AlarmCardLayout::stacked && isBreathing();
    // Dropping the body is what makes the next bodyFor() build a new one. Its height may differ,
    // so the parent layout is told as well.
    m_body.reset();
    updateGeometry();
    // Parts are placed for a card on screen; a hidden one places them when shown.
    if (isVisible())
        placeParts();
    update();
}

// Moves the real buttons onto their gaps and gives every other keyed piece a widget of its own.
// Those widgets are reused in order from one layout to the next, so a widget may stand for a
// different part afterwards and gets its name anew each time.
void EquipmentAlarmCard::placeParts()
{
    const auto body = bodyFor(width());
    std::size_t used = 0;
    const QPointF origin(body->contentLeft, body->contentTop);
    for (const CardPiece &piece : body->block.pieces) {
        if (piece.key.isEmpty())
            continue;
        const QRectF r = piece.rect.translated(origin);
        if (piece.key == partKey("acknowledge"))
            m_ack->setGeometry(r.toAlignedRect());
        else if (piece.key == partKey("split-acknowledge"))
            m_splitAck->setGeometry(r.toAlignedRect());
        else if (piece.key == partKey("open-panel"))
            m_openPanel->setGeometry(r.toAlignedRect());
        else {
            if (used == m_parts.size()) {
                m_parts.push_back(new KeyedPart(piece.key, this));
                // Lowered so that a part made later does not cover the buttons and take their
                // clicks.
                m_parts.back()->lower();
                m_parts.back()->show();
            }
            KeyedPart *part = m_parts[used++];
            part->setObjectName(piece.key);
            part->place(r);
        }
    }
    // Widgets left over from a layout with more parts are removed, so no stale names remain.
    while (m_parts.size() > used) {
        delete m_parts.back();
        m_parts.pop_back();
    }
}

void EquipmentAlarmCard::considerErupt()
{
    // An eruption gets one chance per card. The flag is set even when animations are off, so
    // turning them on later does not replay it. Content that asks for no eruption leaves the
    // chance open for a later show.
    if (m_eruptConsidered || !m_content.erupt)
        return;
    m_eruptConsidered = true;
    if (animationsOn())
        startChoreography(AlarmChoreography::erupt, kEruptDuration);
}

// Replaces any run in progress and starts at 0. The start time comes from the same clock that
// drives the ticks, so both are on one time scale.
void EquipmentAlarmCard::startChoreography(AlarmChoreography kind, std::chrono::milliseconds duration)
{
    m_choreoTicks.cancel();
    auto &clock = UiContext::current().animationClock();
    m_choreography = kind;
    m_choreoDuration = duration;
    m_choreoStart = clock.now();
    m_t = 0;
    m_choreoTicks = clock.subscribe([this](std::chrono::milliseconds now) { tickChoreography(now); });
}

void EquipmentAlarmCard::tickChoreography(std::chrono::milliseconds now)
{
    // At least 1 ms, so that a zero duration does not divide by zero but ends at the first tick
    // after the start. With 700 ms, a tick 350 ms in gives 0.5.
    const double span = double(std::max<qint64>(1, m_choreoDuration.count()));
    m_t = std::clamp(double((now - m_choreoStart).count()) / span, 0.0, 1.0);
    if (m_t >= 1) {
        m_choreoTicks.cancel();
        // Cleared before the rebuild, because the breath does not start while an eruption is still
        // set.
        m_choreography = AlarmChoreography::none;
        m_t = 1;
        rebuild();
        return;
    }
    // Only the shell and the glow change during a run.
    update();
    syncGlow();
}

void EquipmentAlarmCard::syncAmbient()
{
    const bool wanted = m_content.lifecycle == AlarmLifecycle::unacked &&
                        effects().alarmEmphasis.glow.has_value() && animationsOn() && isVisible();
    // Nothing to do when the wish is unchanged and the handle matches it. The second half catches
    // a card that has since moved into or out of a motion scope: its wish is the same, but it now
    // needs a handle or has one too many.
    if (wanted == m_wantedAmbient && bool(m_handle) == (wanted && AmbientMotionScope::maybeOf(this)))
        return;
    m_wantedAmbient = wanted;
    if (m_handle) {
        // Disconnected before the release, so that giving up the grant does not lead back into
        // rebuild() from here.
        m_handle->disconnect(this);
        m_handle->release();
        m_handle.reset();
    }
    if (!wanted)
        return;
    if (AmbientMotionLedger *ledger = AmbientMotionScope::maybeOf(this)) {
        m_handle = ledger->acquire(AmbientPriority::alarmBreath);
        connect(m_handle.get(), &AmbientHandle::mayAnimateChanged, this, [this] { rebuild(); });
    }
}

void EquipmentAlarmCard::syncBreath()
{
    if (!shouldBreathe()) {
        m_breathTicks.cancel();
        // A de-glow fades the glow from where the breath left it.
        if (m_choreography != AlarmChoreography::deGlow)
            m_breath = 1;
        return;
    }
    // A breath already running is left alone, so a content update does not throw the glow back to
    // its start.
    if (m_breathTicks.isActive())
        return;
    auto &clock = UiContext::current().animationClock();
    m_breathStart = clock.now();
    // Set at once and not at the first tick, since syncGlow() reads it later in the same rebuild.
    // At time 0 it is 0.7.
    m_breath = alarmBreathOpacity(std::chrono::milliseconds(0), motion().breath);
    m_breathTicks = clock.subscribe([this](std::chrono::milliseconds now) {
        m_breath = alarmBreathOpacity(now - m_breathStart, motion().breath);
        syncGlow();
    });
}

// An opacity of 0 hides the layer entirely, so a card without a glow has no extra widget to paint.
void EquipmentAlarmCard::syncGlow()
{
    if (!m_glow)
        return;
    const double opacity = glowOpacity();
    m_glow->setGlow(opacity > 0, opacity);
}

QSize EquipmentAlarmCard::sizeHint() const
{
    // Before the first layout a widget's width says little, so the height is asked for at least
    // 360.
    const int w = std::max(width(), 360);
    return {w, heightForWidth(w)};
}

QSize EquipmentAlarmCard::minimumSizeHint() const
{
    // The card sets no lower bound of its own and leaves its width to the layout around it.
    return {0, 0};
}

// Layouts try several widths, so a width other than the kept one is built and thrown away. Storing
// it would replace the body the card is painted from. The height is rounded up so that the last
// row is not cut.
int EquipmentAlarmCard::heightForWidth(int width) const
{
    if (m_body && m_body->width == width)
        return int(std::ceil(m_body->height));
    return int(std::ceil(buildBody(width)->height));
}

void EquipmentAlarmCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AlarmCardShellPaint ctx{themeOf(this), QSizeF(size()), m_content.lifecycle == AlarmLifecycle::acked,
                                  m_choreography, choreographyProgress()};
    paintAlarmCardShell(p, ctx);
    const auto body = bodyFor(width());
    const double radius = elevation().radiusCard;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(clip);
    // Set only after the shell is painted: an eruption fades the content in on a shell that has
    // its own ramps.
    p.setOpacity(alarmCardShellLook(ctx).contentOpacity);
    // The body is drawn once per layout and then only copied: a frame of the
    // shell's animation does not lay out or draw text again.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    if (m_bodyImage.isNull() || m_bodyImageOf != body.get() || m_bodyImage.devicePixelRatio() != dpr) {
        const QSizeF size = body->block.size;
        // At least one pixel, since a painter cannot start on an empty image.
        m_bodyImage =
            QImage((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_bodyImage.setDevicePixelRatio(dpr);
        m_bodyImage.fill(Qt::transparent);
        QPainter bp(&m_bodyImage);
        bp.setRenderHint(QPainter::Antialiasing);
        body->block.paint(bp);
        bp.end();
        m_bodyImageOf = body.get();
    }
    p.drawImage(QPointF(body->contentLeft, body->contentTop), m_bodyImage);
    // The ink of a tappable card under the pointer.
    if (m_content.onTap && (isHovered() || isPressed())) {
        // Back to full, so that the pointer's tint does not depend on how far an eruption has
        // brought the content in.
        p.setOpacity(1);
        p.fillPath(clip, withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
}

void EquipmentAlarmCard::resizeEvent(QResizeEvent *)
{
    // The new width asks bodyFor() for a new body, and the buttons and parts move to it. A hidden
    // card leaves this to its next show.
    if (isVisible())
        placeParts();
}

void EquipmentAlarmCard::showEvent(QShowEvent *)
{
    // Comes before the rebuild, so that the rebuild already finds the eruption running and does
    // not start a breath.
    considerErupt();
    rebuild();
}

void EquipmentAlarmCard::hideEvent(QHideEvent *)
{
    // Off screen: give the grant back and stop ticking; the layout waits for the next show.
    syncAmbient();
    // isVisible() is already false in a hide event, so this stops the breath and the next line
    // hides the glow.
    syncBreath();
    syncGlow();
}

void EquipmentAlarmCard::appearanceChanged()
{
    // The kept body was measured and coloured with the previous appearance.
    m_body.reset();
    rebuild();
    SolvaneControl::appearanceChanged();
}

} // namespace vo

#include "moc_equipment_alarm_card.cpp"
