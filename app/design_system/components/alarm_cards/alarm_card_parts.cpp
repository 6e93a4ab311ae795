/*
 * Builds the painted pieces of the alarm cards: text and captions that measure themselves, a
 * wrapping row, a button with busy and off states, and a slot that fades its content away. Text
 * runs go through a small layout store shared by measuring and painting, and CardText may then
 * copy them from a kept image. The store does not compare runs, so whoever changes runs or fonts
 * must clear it. The button passes changes of content, action, busy and off state through one sync
 * step. The slot hands a departing child to a timed fade, whose end deletes it and reports the new
 * size.
 */
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vo {

bool isPresentText(const std::optional<QString> &text)
{
    return text && isPresentText(*text);
}

void discardLater(QWidget *widget)
{
    if (!widget)
        return;
    // Hiding comes first so that the widget leaves the screen, and the items of a CardWrap, before
    // the deferred deletion runs.
    widget->hide();
    widget->deleteLater();
}

namespace {

// The spans laid out in lines of a width, at most maxLines kept.
StyledText spanLayout(const std::vector<StyledRun> &spans, double scale, int maxLines, double width)
{
    StyledText text(spans, scale, maxLines);
    text.layout(std::max(1.0, width));
    return text;
}

double spansNaturalWidth(const std::vector<StyledRun> &spans, double scale)
{
    double w = 0;
    for (const StyledRun &s : spans)
        w += measureTextWidth(s.style, s.text, scale);
    return w;
}

double spansLineHeight(const std::vector<StyledRun> &spans, double scale)
{
    double h = 0;
    for (const StyledRun &s : spans)
        h = std::max(h, textHeight(s.style, scale));
    return h;
}

} // namespace

// ---------------------------------------------------------------- KeptSpanLayouts

namespace {
// Widths kept per text: the painted one and the few a parent measures at.
constexpr std::size_t kKeptWidths = 3;
} // namespace

// Drops the layouts and both measurements. The value -1 means "not measured yet", because 0 is a
// real result for an empty list of runs. The new generation also tells KeptTextImage that its
// picture is stale.
void KeptSpanLayouts::clear()
{
    ++m_generation;
    m_laid.clear();
    m_natural = -1;
    m_lineHeight = -1;
}

// The store holds results for one text scale at a time. The initial scale of -1 differs from any
// real one, so the first request also passes through clear().
void KeptSpanLayouts::matchScale(double scale)
{
    if (scale != m_scale) {
        clear();
        m_scale = scale;
    }
}

// Finds or makes the layout for this width and line limit and puts it in front. The runs are not
// part of the comparison, so they must be the same ones until clear() is called. The returned
// reference points into the vector and holds only until the next call that reorders, adds or
// clears entries.
const StyledText &KeptSpanLayouts::at(const std::vector<StyledRun> &spans, double scale, int maxLines,
                                      double width)
{
    matchScale(scale);
    const double w = std::max(1.0, width);
    for (auto it = m_laid.begin(); it != m_laid.end(); ++it) {
        if (it->width == w && it->maxLines == maxLines) {
            if (it != m_laid.begin())
                std::rotate(m_laid.begin(), it, it + 1);
            return m_laid.front().text;
        }
    }
    // The last entry is the one unused for longest. With 100, 200, 150 kept, a request for 80
    // drops 150 and leaves 80, 100, 200.
    if (m_laid.size() == kKeptWidths)
        m_laid.pop_back();
    m_laid.insert(m_laid.begin(), Laid{w, maxLines, spanLayout(spans, scale, maxLines, w)});
    return m_laid.front().text;
}

void KeptTextImage::paint(QPainter &painter, const QSize &size, quint64 generation, const QColor &ground,
                          const std::function<void(QPainter &)> &draw)
{
    if (size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only an opaque ground, a plain painter and a whole pixel ratio copy pixel
    // for pixel; anything else draws directly.
    const QTransform device = painter.deviceTransform();
    // The painter may only scale by the pixel ratio and shift by whole device pixels. A shift of
    // 3.5 pixels, for instance, would make the copy resample the text and blur it.
    const bool wholePixels = device.type() <= QTransform::TxScale && device.m11() == dpr &&
                             device.m22() == dpr && device.dx() == std::floor(device.dx()) &&
                             device.dy() == std::floor(device.dy());
    if (!ground.isValid() || ground.alpha() != 255 || dpr != std::floor(dpr) || dpr < 1 || !wholePixels ||
        painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        // The kept picture is released here, so the next paint that qualifies for copying draws a
        // new one.
        m_image = QImage();
        draw(painter);
        return;
    }
    if (m_image.isNull() || m_size != size || m_generation != generation || m_dpr != dpr ||
        m_ground != ground.rgba()) {
        // The image is sized in device pixels while draw keeps using logical coordinates: a 120 by
        // 20 widget at ratio 2 gets a 240 by 40 image.
        m_image = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        m_image.fill(ground);
        QPainter ip(&m_image);
        // A new painter starts with its own default hints; taking over the caller's keeps the text
        // antialiased as it would be when drawn directly.
        ip.setRenderHints(painter.renderHints());
        draw(ip);
        ip.end();
        m_size = size;
        m_generation = generation;
        m_dpr = dpr;
        m_ground = ground.rgba();
    }
    painter.drawImage(QPointF(0, 0), m_image);
}

double KeptSpanLayouts::naturalWidth(const std::vector<StyledRun> &spans, double scale)
{
    matchScale(scale);
    if (m_natural < 0)
        m_natural = spansNaturalWidth(spans, scale);
    return m_natural;
}

double KeptSpanLayouts::lineHeight(const std::vector<StyledRun> &spans, double scale)
{
    matchScale(scale);
    if (m_lineHeight < 0)
        m_lineHeight = spansLineHeight(spans, scale);
    return m_lineHeight;
}

// ---------------------------------------------------------------- CardText

CardText::CardText(const QString &key, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(key);
    hideFromAccessibility(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardText::setSpans(std::vector<StyledRun> spans, int maxLines)
{
    m_spans = std::move(spans);
    m_maxLines = maxLines;
    // This has to come before syncToolTip(), which lays the text out to see whether it is cut and
    // would otherwise be answered from the old runs.
    m_kept.clear();
    syncToolTip();
    updateGeometry();
    update();
}

void CardText::setText(const QString &text, const TextStyle &style, const QColor &color, int maxLines)
{
    setSpans({StyledRun{text, style, color}}, maxLines);
}

// The function is kept and asked again at each paint, so a changed ground colour is noticed by
// comparison without another call here.
void CardText::setGround(std::function<QColor()> ground)
{
    m_ground = std::move(ground);
    m_image.clear();
    update();
}

void CardText::setToolTipWhenCut(bool on)
{
    m_toolTipWhenCut = on;
    syncToolTip();
}

QString CardText::text() const
{
    QString s;
    for (const StyledRun &span : m_spans)
        s += span.text;
    return s;
}

const StyledText &CardText::laidOutAt(double width) const
{
    return m_kept.at(m_spans, TextScale::of(this), m_maxLines, width);
}

double CardText::naturalWidth() const
{
    return m_kept.naturalWidth(m_spans, TextScale::of(this));
}

double CardText::heightAt(double width) const
{
    return laidOutAt(width).height();
}

bool CardText::isCutAt(double width) const
{
    return laidOutAt(width).didExceedMaxLines();
}

double CardText::firstBaselineAt(double width) const
{
    return laidOutAt(width).firstBaseline();
}

int CardText::heightForWidth(int width) const
{
    return int(std::ceil(heightAt(width)));
}

// The hint describes the text on one unbroken line; the height for a narrower width comes from
// heightForWidth().
QSize CardText::sizeHint() const
{
    return QSize(int(std::ceil(naturalWidth())),
                 int(std::ceil(m_kept.lineHeight(m_spans, TextScale::of(this)))));
}

// A minimum width of 0 lets a layout squeeze the text, which then wraps or is cut instead of
// forcing its parent wider.
QSize CardText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void CardText::resizeEvent(QResizeEvent *)
{
    syncToolTip();
}

void CardText::appearanceChanged()
{
    // Fonts or the text scale may have changed: measure again.
    m_kept.clear();
    syncToolTip();
    ThemedWidget::appearanceChanged();
}

// Runs after each change of text, width or fonts, since any of them can change whether the text is
// cut. A width of 0 is left out because the layout would treat it as 1 and could report a cut
// before the widget has a size.
void CardText::syncToolTip()
{
    // The whole text, plain, while what is shown is cut.
    setToolTip(m_toolTipWhenCut && width() > 0 && isCutAt(width()) ? plainToolTip(text()) : QString());
}

void CardText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The layout is fetched before the generation is read below, because a changed text scale
    // clears the store and raises the generation during this call.
    const StyledText &text = laidOutAt(width());
    m_image.paint(p, size(), m_kept.generation(), m_ground ? m_ground() : QColor(),
                  [&](QPainter &ip) { text.paint(ip, QPointF(0, 0)); });
}

// ---------------------------------------------------------------- IconCaption

IconCaption::IconCaption(const QString &key, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(key);
    hideFromAccessibility(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void IconCaption::setContent(std::optional<char16_t> icon, double iconSize, const QColor &iconColor,
                             double gap, std::vector<StyledRun> spans)
{
    m_icon = icon;
    // Without an icon both its size and the gap become 0, so measuring and painting can add them
    // without asking whether there is an icon.
    m_iconSize = icon ? iconSize : 0;
    m_iconColor = iconColor;
    m_gap = icon ? gap : 0;
    m_spans = std::move(spans);
    m_kept.clear();
    updateGeometry();
    update();
}

QString IconCaption::text() const
{
    QString s;
    for (const StyledRun &span : m_spans)
        s += span.text;
    return s;
}

QSize IconCaption::sizeHint() const
{
    const double scale = TextScale::of(this);
    const double w = m_iconSize + m_gap + m_kept.naturalWidth(m_spans, scale);
    const double h = std::max(m_iconSize, m_kept.lineHeight(m_spans, scale));
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Only the icon and its gap are guaranteed room; the caption gives way and is cut.
QSize IconCaption::minimumSizeHint() const
{
    return QSize(int(std::ceil(m_iconSize + m_gap)), sizeHint().height());
}

void IconCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_icon)
        icons::paintIcon(p, QRectF(0, (height() - m_iconSize) / 2, m_iconSize, m_iconSize), *m_icon,
                         m_iconSize, m_iconColor);
    const double scale = TextScale::of(this);
    const double textH = m_kept.lineHeight(m_spans, scale);
    const double x = m_iconSize + m_gap;
    m_kept.at(m_spans, scale, 1, width() - x).paint(p, QPointF(x, (height() - textH) / 2));
}

void IconCaption::appearanceChanged()
{
    m_kept.clear();
    ThemedWidget::appearanceChanged();
}

// ---------------------------------------------------------------- CardWrap

CardWrap::CardWrap(const QString &key, QWidget *parent, double gap, double lineGap, bool alignEnd)
    : QWidget(parent), m_gap(gap), m_lineGap(lineGap), m_alignEnd(alignEnd)
{
    setObjectName(key);
}

// Tests isHidden() and not isVisible(): children of a wrap that is itself not yet on screen still
// count, so it can be measured before it is shown.
QList<QWidget *> CardWrap::items() const
{
    QList<QWidget *> out;
    for (QObject *o : children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden() && !w->isWindow())
            out.push_back(w);
    return out;
}

// An item wider than the line is narrowed to it and its height taken at that narrowed width. The
// sizes follow the order of items(), which relayout() relies on when it assigns the rectangles.
WrapLayout CardWrap::layoutAt(double width) const
{
    QList<QSizeF> sizes;
    for (QWidget *w : items()) {
        const double iw = std::min<double>(w->sizeHint().width(), width);
        const double ih = heightAtWidth(w, int(iw));
        sizes.push_back(QSizeF(iw, ih));
    }
    return wrapLayout(sizes, width, m_gap, m_lineGap, m_alignEnd);
}

double CardWrap::naturalWidth() const
{
    double w = 0;
    int n = 0;
    for (QWidget *c : items()) {
        w += c->sizeHint().width();
        ++n;
    }
    // Gaps lie only between items: three items of 50 with a gap of 8 need 166. No items need
    // nothing, not a negative gap.
    return n ? w + (n - 1) * m_gap : 0;
}

int CardWrap::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).size.height()));
}

QSize CardWrap::sizeHint() const
{
    const int w = int(std::ceil(naturalWidth()));
    return QSize(w, heightForWidth(w));
}

void CardWrap::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool CardWrap::event(QEvent *e)
{
    // Posted when a child is shown, hidden or changes its size hint. The items are placed anew at
    // the present width, and the parent is told because the number of lines, and so the height,
    // may differ.
    if (e->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
    }
    // Items shown while the wrap was off screen ask for no layout (Qt posts
    // that only to a visible parent), and an unchanged size brings no resize:
    // place them as the wrap comes on screen.
    if (e->type() == QEvent::Show)
        relayout();
    return QWidget::event(e);
}

void CardWrap::relayout()
{
    const WrapLayout l = layoutAt(width());
    const QList<QWidget *> ws = items();
    for (int i = 0; i < ws.size() && i < l.rects.size(); ++i)
        ws[i]->setGeometry(l.rects[i].toAlignedRect());
}

// ---------------------------------------------------------------- CardButton

CardButton::CardButton(const QString &key, QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(key);
    sync();
}

void CardButton::setContent(const QString &label, const TextStyle &style, std::optional<char16_t> icon,
                            double iconSize, double iconGap, std::optional<char16_t> trailingIcon)
{
    m_label = label;
    m_style = style;
    m_icon = icon;
    m_trailingIcon = trailingIcon;
    m_iconSize = iconSize;
    m_iconGap = iconGap;
    sync();
}

void CardButton::setLook(const CardButtonLook &look)
{
    m_look = look;
    setRingRadius(look.radius);
    update();
}

void CardButton::setMetrics(QSizeF minimum, double horizontalPadding)
{
    m_minimum = minimum;
    m_padding = horizontalPadding;
    updateGeometry();
}

void CardButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    sync();
}

void CardButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    sync();
}

// Any reason, even an empty text, turns the button off; nullopt turns it on again. The reason also
// takes the place of the hint in the tool tip while it lasts.
void CardButton::setOff(const std::optional<QString> &why)
{
    if (m_off == why)
        return;
    m_off = why;
    setAccessibleDescription(why.value_or(QString()));
    syncToolTip();
    sync();
}

void CardButton::syncToolTip()
{
    setToolTip(plainToolTip(m_off.value_or(m_hint)));
}

// An off button keeps its shape but loses its fill, and its outline, if it has one, becomes the
// faint text colour at 55 % opacity.
CardButtonLook CardButton::paintedLook() const
{
    if (!m_off)
        return m_look;
    const QColor faint = colors().textTertiary;
    CardButtonLook look = m_look;
    look.foreground = faint;
    look.fill = QColor();
    if (look.outline.isValid())
        look.outline = withAlpha(faint, 0.55);
    return look;
}

// An ignored mouse event travels on to the parent widget. Off, the button has no activation
// handler, so the event is accepted here after the base class has had its turn.
void CardButton::mousePressEvent(QMouseEvent *e)
{
    SolvaneControl::mousePressEvent(e);
    if (m_off)
        e->accept();
}

void CardButton::mouseReleaseEvent(QMouseEvent *e)
{
    SolvaneControl::mouseReleaseEvent(e);
    if (m_off)
        e->accept();
}

void CardButton::setSpokenLabel(const QString &label)
{
    m_spoken = label;
    sync();
}

void CardButton::setHint(const QString &hint)
{
    m_hint = hint;
    syncToolTip();
}

// Brings the activation handler, accessible state, spinner and size in line with the fields.
// Setters that change any of these inputs must end here. Off or without an action the handler is
// removed; busy it stays installed but does nothing, so the button works again as soon as the busy
// state ends.
void CardButton::sync()
{
    if (m_onPressed && !m_off)
        setOnActivate([this] {
            if (m_onPressed && !m_busy)
                m_onPressed();
        });
    else
        setOnActivate({});
    setAccessibleName(m_spoken.isEmpty() ? m_label : m_spoken);
    setAccessibleDisabled(this, !m_onPressed || m_busy || m_off);
    if (m_busy && ControlAnimation::animationsEnabled()) {
        // sync() can run many times during one busy spell; the check keeps the existing clock
        // subscription instead of replacing it.
        if (!m_spin.isActive())
            m_spin = UiContext::current().animationClock().subscribe([this](auto) { update(); });
    } else {
        m_spin.cancel();
    }
    updateGeometry();
    update();
}

double CardButton::contentWidth() const
{
    const double scale = TextScale::of(this);
    double w = textWidth(m_style, m_label, scale);
    if (m_icon)
        w += m_iconSize + m_iconGap;
    if (m_trailingIcon)
        w += m_iconSize + m_iconGap;
    return w;
}

QSize CardButton::sizeHint() const
{
    const double h = std::max({m_minimum.height(), textHeight(m_style, TextScale::of(this)), m_iconSize});
    const double w = std::max(m_minimum.width(), contentWidth() + 2 * m_padding);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const CardButtonLook look = paintedLook();
    paintRoundedBox(p, box, look.radius, look.fill, look.outline,
                    look.outline.isValid() ? look.outlineWidth : 0);
    if (isActivatable() && (isHovered() || isPressed()))
        paintRoundedBox(p, box, look.radius, withAlpha(look.foreground, isPressed() ? 0.12 : 0.06));
    if (m_busy) {
        // The spinner, turning while animations run.
        const double side = std::min(16.0, std::min(box.width(), box.height()) - 4);
        const QRectF spin(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        QPen pen(look.foreground, 2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // The factor 0.36 gives one full turn per 1000 counts of the clock; without a subscription
        // the arc stands still at 0.
        const double angle =
            m_spin.isActive()
                ? std::fmod(double(UiContext::current().animationClock().now().count()) * 0.36, 360)
                : 0;
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc therefore starts at the top, covers three quarters clockwise, and a growing
        // angle turns it clockwise.
        p.drawArc(spin, int((90 - angle) * 16), -270 * 16);
        return;
    }
    const double scale = TextScale::of(this);
    // The content is centred as one block, capped at the space inside the padding. In a box of 100
    // with padding 10, content of 60 starts at x 20 and ends at 80.
    const double cw = std::min(contentWidth(), std::max(0.0, box.width() - 2 * m_padding));
    double x = (box.width() - cw) / 2;
    if (m_icon) {
        icons::paintIcon(p, QRectF(x, (box.height() - m_iconSize) / 2, m_iconSize, m_iconSize), *m_icon,
                         m_iconSize, look.foreground);
        x += m_iconSize + m_iconGap;
    }
    const double trailing = m_trailingIcon ? m_iconSize + m_iconGap : 0;
    // The text gets what remains of that block: with a leading icon of 16 and a gap of 4, x is 40
    // and the text has 80 - 40 = 40, less the room of a trailing icon.
    const double textW = std::max(0.0, (box.width() + cw) / 2 - x - trailing);
    const double painted = paintTextLine(p, QRectF(x, 0, textW, box.height()), m_style, m_label,
                                         look.foreground, Qt::AlignLeft | Qt::AlignVCenter, scale);
    // Placed after the width actually painted, not after the space reserved for the text, so the
    // icon stays next to the label.
    if (m_trailingIcon)
        icons::paintIcon(
            p, QRectF(x + painted + m_iconGap, (box.height() - m_iconSize) / 2, m_iconSize, m_iconSize),
            *m_trailingIcon, m_iconSize, look.foreground);
}

// ---------------------------------------------------------------- PressStop

PressStop::PressStop(QWidget *control) : QObject(control)
{
    control->installEventFilter(this);
}

// Both steps are needed: returning true keeps the event from the control, and accepting it keeps
// Qt from offering it to the parent widget. Other events, such as hover and keys, pass through.
bool PressStop::eventFilter(QObject *watched, QEvent *event)
{
    if (m_on) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- FocusActionSlot

namespace {
constexpr auto kSlotFade = std::chrono::milliseconds(200);
}

FocusActionSlot::FocusActionSlot(const QString &key, QWidget *parent) : QWidget(parent)
{
    setObjectName(key);
}

FocusActionSlot::~FocusActionSlot()
{
    // The fade's callbacks use this slot, so it is destroyed while the slot's other members still
    // exist.
    m_fade.reset();
}

double FocusActionSlot::childOpacity() const
{
    if (!m_fade)
        return 1;
    return m_fade->value();
}

void FocusActionSlot::applyOpacity(QWidget *w, double opacity)
{
    // Both children are held by QPointer, which turns null if the widget is deleted elsewhere
    // during a fade.
    if (w)
        setFadeOpacity(w, opacity);
}

// Swaps, removes or restores the content. Replacing one child by another happens at once; only a
// change between content and nothing can fade. The child that is fading out may itself be passed
// back in, and is then kept instead of deleted.
void FocusActionSlot::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    QWidget *previous = m_child;
    m_child = child;
    if (child) {
        child->setParent(this);
        // A child arriving ends a departure at once.
        if (m_leaving && m_leaving != child)
            discardLater(m_leaving);
        m_leaving = nullptr;
        m_fade.reset();
        // Undoes what a departure does to a widget, for a child that returns in the middle of its
        // own fade: full opacity, pointer input and Tab access.
        applyOpacity(child, 1);
        child->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        keepTabOut(child, false);
        // The first child is simply there; a later one fades in when asked to.
        const bool first = !m_settled;
        m_settled = true;
        if (previous)
            discardLater(previous);
        else if (m_fadeIn && !first && ControlAnimation::animationsEnabled()) {
            m_fade =
                std::make_unique<ControlAnimation>([this] { applyOpacity(m_child, m_fade->value()); }, 0);
            m_fade->setOnFinished([this] { applyOpacity(m_child, 1); });
            // Set before show() so the child does not appear at full opacity for a moment.
            applyOpacity(child, 0);
            m_fade->animateTo(1, kSlotFade, QEasingCurve(QEasingCurve::Linear));
        }
        // Moving a widget to a new parent hides it, so it has to be shown explicitly.
        child->show();
        emit sizeChanged();
        return;
    }
    m_settled = true;
    if (!previous)
        return;
    if (!ControlAnimation::animationsEnabled()) {
        discardLater(previous);
        emit sizeChanged();
        return;
    }
    // The previous child stays in place while it fades, deaf to the pointer.
    if (m_leaving)
        discardLater(m_leaving);
    m_leaving = previous;
    previous->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    keepTabOut(previous); // nor does Tab reach it
    // A child leaving while it still fades in starts from the opacity it has reached, say 0.4, and
    // does not jump to 1. The value must be read before m_fade is replaced.
    const double from = m_fade ? m_fade->value() : 1.0;
    m_fade = std::make_unique<ControlAnimation>([this] { applyOpacity(m_leaving, m_fade->value()); }, from);
    m_fade->setOnFinished([this] { endLeave(); });
    m_fade->animateTo(0, kSlotFade, QEasingCurve(QEasingCurve::Linear));
    // If the animation is not running after the start, the departure is finished here. Should
    // endLeave() have run already, m_leaving is null and discardLater() ignores it.
    if (!m_fade->isRunning())
        endLeave();
}

void FocusActionSlot::endLeave()
{
    discardLater(m_leaving);
    m_leaving = nullptr;
    if (m_fade) {
        // Finished: the animation goes once its callback has returned, unless
        // a newer one replaced it meanwhile.
        const ControlAnimation *done = m_fade.get();
        // Queued because this method can run inside the animation's own finished callback, where
        // deleting it would destroy the object being executed. With the slot as context, Qt drops
        // the call if the slot is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                // The pointer alone is not enough, as a new animation could be allocated at the
                // same address; one that is running is left alone.
                if (m_fade.get() == done && !m_fade->isRunning())
                    m_fade.reset();
            },
            Qt::QueuedConnection);
    }
    emit sizeChanged();
}

// The gap counts only while there is a child, so an empty slot takes no room at all. Vertically, a
// child 30 high with a gap of 8 makes a width of 200 into 200 by 38; horizontally the argument is
// unused and a box of 90 gives 98.
QSizeF FocusActionSlot::sizeFor(double width) const
{
    QWidget *w = shown();
    if (!w)
        return QSizeF(0, 0);
    if (m_axis == Axis::vertical) {
        const double h = heightAtWidth(w, int(width));
        return QSizeF(width, h + m_gap);
    }
    const double boxW = m_width ? *m_width : w->sizeHint().width();
    const double h = heightAtWidth(w, int(boxW));
    return QSizeF(boxW + m_gap, h);
}

// The counterpart of sizeFor(): from a 200 by 38 rectangle with a gap of 8 the child gets 200 by
// 30 at y 8. A rectangle smaller than the gap leaves it size 0, not a negative one.
void FocusActionSlot::place(const QRectF &rect)
{
    setGeometry(rect.toAlignedRect());
    QWidget *w = shown();
    if (!w)
        return;
    if (m_axis == Axis::vertical)
        w->setGeometry(QRectF(0, m_gap, rect.width(), std::max(0.0, rect.height() - m_gap)).toAlignedRect());
    else
        w->setGeometry(QRectF(m_gap, 0, std::max(0.0, rect.width() - m_gap), rect.height()).toAlignedRect());
}

} // namespace vo

#include "moc_alarm_card_parts.cpp"
