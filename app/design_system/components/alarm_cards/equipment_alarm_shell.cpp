#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"

#include "app/design_system/art/glow.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include <QCache>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vo {

// ---------------------------------------------------------------- shell and glow

AlarmCardShellLook alarmCardShellLook(const AlarmCardShellPaint &ctx)
{
    const auto &c = *ctx.theme->colors;
    const EmphasisSpec &e = ctx.theme->effects->alarmEmphasis;
    const bool erupting = ctx.choreography == AlarmChoreography::erupt;
    const bool deGlow = ctx.choreography == AlarmChoreography::deGlow;
    const EruptFactors f = erupting ? eruptFactors(ctx.t) : EruptFactors{};
    AlarmCardShellLook look;
    if (e.fill) {
        const QColor full = *e.fill;
        const QColor faded = withAlpha(full, 0.7);
        QColor fill = deGlow ? mixColor(full, faded, ctx.t) : (ctx.acked ? faded : full);
        fill = withAlpha(fill, f.fill);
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
        if (f.border < 1)
            b.color = withAlpha(b.color, f.border);
        look.border = b;
    }
    look.rail = e.stripe;
    look.contentOpacity = f.content;
    look.glow = e.glow && (!ctx.acked || deGlow);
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
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, look.rail->width, box.height()), look.rail->color);
        p.setClipping(false);
    }
    if (look.border && look.border->width > 0) {
        const double h = look.border->width / 2;
        p.setPen(QPen(look.border->color, look.border->width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(h, h, -h, -h), std::max(0.0, radius - h), std::max(0.0, radius - h));
    }
    p.restore();
    paintTopHighlight(p, ctx.size, radius, *ctx.theme->effects);
}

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
    const double side = 2 * (m + radius) + 2;
    const QRectF outer = card.adjusted(-m, -m, m, m);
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
    const GlowSpec glow = fx.alarmEmphasis.glow->scaled(fx.intensity);
    // Cost in KiB: room for the few cards that glow at once at full-screen
    // widths (about 2 MB each); sizes passed through while a window was
    // resized go first.
    static QCache<QString, QImage> cache(8 * 1024);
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
        QPainter p(&image);
        for (const BoxShadow &s : glow.toBoxShadows())
            if (s.color.alpha() > 0)
                paintStretchedShadow(p, QRectF(QPointF(m, m), cardSize), radius, s, 1.0);
    }
    cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace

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

double alarmBreathOpacity(std::chrono::milliseconds elapsed, std::chrono::milliseconds period)
{
    const qint64 per = std::max<qint64>(1, period.count());
    const qint64 phase = ((elapsed.count() % (2 * per)) + 2 * per) % (2 * per);
    const double linear = phase < per ? double(phase) / per : double(2 * per - phase) / per;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return 0.7 + 0.3 * curve.valueForProgress(linear);
}

// ---------------------------------------------------------------- glow layer

AlarmGlowLayer::AlarmGlowLayer(QWidget *card) : ThemedWidget(card->parentWidget()), m_card(card)
{
    setObjectName(QStringLiteral("solvane-equipment-alarm-card-glow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    hide();
    card->installEventFilter(this);
}

void AlarmGlowLayer::setGlow(bool shown, double opacity)
{
    const bool show = shown && m_card && m_card->isVisible() && parentWidget();
    const bool changed = show != m_shown || (show && opacity != m_shownOpacity);
    m_opacity = opacity;
    m_shownOpacity = opacity;
    if (show != m_shown) {
        m_shown = show;
        if (show) {
            place();
            QWidget::show();
        } else {
            hide();
        }
    }
    if (changed && m_shown && m_card)
        update(alarmGlowDirtyRegion(m_card->size(), effects(), elevation()));
}

void AlarmGlowLayer::breathe(double opacity)
{
    // About two steps in 255 of opacity: a soft glow that moved less than that
    // looks the same, so the frame is not painted (and every widget under the
    // ring with it). What is on screen stays one moment's glow: the parts a
    // repaint for another reason redraws use the shown opacity too.
    constexpr double kVisibleStep = 1.0 / 128;
    if (m_shown && opacity > 0 && m_card && m_card->isVisible() &&
        std::abs(opacity - m_shownOpacity) < kVisibleStep) {
        m_opacity = opacity;
        return;
    }
    setGlow(opacity > 0, opacity);
}

QRegion alarmGlowDirtyRegion(const QSize &cardSize, const VorantisEffects &effects,
                             const VorantisElevation &elevation)
{
    const int m = int(std::ceil(alarmGlowMargin(effects)));
    const int r = int(std::ceil(elevation.radiusCard));
    const QRect card(QPoint(m, m), cardSize);
    QRegion dirty(card.adjusted(-m, -m, m, m));
    dirty -= QRegion(card.adjusted(r, 0, -r, 0));
    dirty -= QRegion(card.adjusted(0, r, 0, -r));
    return dirty;
}

bool AlarmGlowLayer::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::ParentChange:
        if (m_card && m_card->parentWidget() != parentWidget()) {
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
    stackUnder(m_card);
}

void AlarmGlowLayer::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    ++m_paints;
    QPainter p(this);
    paintAlarmGlow(p, {themeOf(this), QSizeF(m_card->size()), m_shownOpacity});
}

} // namespace vo
