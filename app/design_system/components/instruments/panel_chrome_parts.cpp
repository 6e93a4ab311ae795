/*
 * Paints the title bar, the error body and the loading body of a panel. The title bar caches its
 * laid-out text and rebuilds it in paintEvent when a style, scale or width it was made for has
 * changed. In the error body, place() decides the layout on new content, resize or theme change,
 * positions the buttons and stores the offsets that painting and clicks then read. The loading
 * body measures as it paints, while sync() ties its clock subscription to visibility and the
 * animation setting.
 */
#include "app/design_system/components/instruments/panel_chrome_parts.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vo {

using namespace panel_chrome;

// ---------------------------------------------------------------------------
// The title bar

PanelTitleBar::PanelTitleBar(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-panel-title-bar"));
    setAccessibleRole(this, QAccessible::StaticText);
}

void PanelTitleBar::setContent(const QString &title, bool hasLinks, std::optional<QString> caption,
                               const PanelTitleBarFit &fit)
{
    m_title = title;
    m_hasLinks = hasLinks;
    m_caption = std::move(caption);
    m_fit = fit;
    // The title text is not among the values paintEvent compares, so without this reset the old
    // title would stay on screen.
    m_laidOut.reset();
    setToolTip(plainToolTip(title));
    setAccessibleName(title);
    update();
}

bool PanelTitleBar::showsCaption() const
{
    // fitTitleBar can leave showSubtitle set on a dense fit, so the form is checked as well.
    return m_fit.showSubtitle && m_fit.form == PanelTitleBarForm::standard && m_caption.has_value();
}

QString PanelTitleBar::caption() const
{
    return showsCaption() ? *m_caption : QString();
}

void PanelTitleBar::paintEvent(QPaintEvent *)
{
    if (m_fit.form == PanelTitleBarForm::none)
        return;
    QPainter p(this);
    const auto &s = spacing();
    const auto &t = typography();
    const bool dense = m_fit.form == PanelTitleBarForm::dense;
    const double ambient = TextScale::of(this);
    // A fitted scaler replaces the ambient scale and is not multiplied with it; the caption keeps
    // the ambient one.
    const double scale = m_fit.titleScaler.value_or(ambient);
    const double pad = horizontalPadOf(s, dense);
    const double tw = titleWidthOf(s, dense, m_hasLinks, width());

    const TextStyle titleStyle = titleStyleOf(t);
    // Null while the caption is hidden, so showing or hiding it counts as a change of the cached
    // layout below.
    const std::optional<QString> caption = showsCaption() ? m_caption : std::nullopt;
    const TextStyle captionStyle = caption ? captionStyleOf(t) : TextStyle{};
    // A new frame repaints the bar with the same title: the laid-out lines are kept.
    if (!m_laidOut || m_laidOut->titleStyle != titleStyle || m_laidOut->maxLines != m_fit.titleMaxLines ||
        m_laidOut->scale != scale || m_laidOut->ambient != ambient || m_laidOut->width != tw ||
        m_laidOut->dense != dense || m_laidOut->caption != caption ||
        (caption && m_laidOut->captionStyle != captionStyle))
        m_laidOut = layOut(titleStyle, dense, scale, tw, caption, captionStyle, ambient);
    const PaintedText &title = m_laidOut->title;
    const double titleBox = m_laidOut->titleBox;
    const std::optional<PaintedText> &cap = m_laidOut->cap;
    const double capH = cap ? cap->height() : 0;
    // Title and caption are centred as one block: in a 48 high bar, a 20 high title box with a 12
    // high caption starts at 8.
    const double top = (height() - titleBox - capH) / 2;
    // The dense box can be lower than the text, making the inner offset negative: 18 high text in
    // a 13.8 box moves up 2.1, so the overhang is even above and below.
    title.paint(p, QPointF(pad, top + (titleBox - title.height()) / 2), colors().textPrimary);
    if (cap)
        cap->paint(p, QPointF(pad, top + titleBox), colors().textTertiary);
    if (m_hasLinks) {
        const double c = chevronOf(s, dense);
        // titleWidthOf already set this room aside: in a 200 wide bar with pad 12, gap 4 and
        // chevron 16 the title is 156 wide, and the icon spans 172 to 188.
        icons::paintIcon(p, QRectF(pad + tw + s.xs, (height() - c) / 2, c, c), icons::chevronRight, c,
                         colors().textSecondary);
    }
}

std::unique_ptr<PanelTitleBar::LaidOut> PanelTitleBar::layOut(const TextStyle &titleStyle, bool dense,
                                                              double scale, double tw,
                                                              const std::optional<QString> &caption,
                                                              const TextStyle &captionStyle,
                                                              double ambient) const
{
    PaintedText title(titleStyle, m_title,
                      {.maxLines = m_fit.titleMaxLines, .textScale = scale, .elide = true});
    title.layout(tw);
    // The box titleHeight gives for the same text, options and width.
    const double titleBox =
        dense ? std::max(1, title.lineCount()) * kDenseLineHeight * titleStyle.size * scale : title.height();
    std::optional<PaintedText> cap;
    if (caption) {
        cap.emplace(captionStyle, *caption,
                    PaintedText::Options{.maxLines = 2, .textScale = ambient, .elide = true});
        cap->layout(tw);
    }
    // The values must stay in LaidOut's field order. The texts are moved in here, after the box
    // height was read from the title.
    return std::make_unique<LaidOut>(LaidOut{titleStyle, m_fit.titleMaxLines, scale, ambient, tw, dense,
                                             caption, captionStyle, std::move(title), titleBox,
                                             std::move(cap)});
}

// ---------------------------------------------------------------------------
// The error line

namespace panel_chrome {

// A text button of the error line: the label alone, at least a tap target high.
class FlatlineButton : public SolvaneControl {
public:
    FlatlineButton(const QString &key, const QString &label, bool accent, QWidget *parent)
        : SolvaneControl(parent), m_label(label), m_accent(accent)
    {
        setObjectName(key);
        setAccessibleName(label);
        setAccessibleRole(this, QAccessible::Button);
        setRingRadius(voElevation(this).radiusControl);
        setRingOffset(2);
    }
    QSize sizeHint() const override
    {
        // A 40 wide label gives 56 with its padding and is raised to 64; a 60 wide one gives 76.
        const double w = std::max(64.0, textWidth(typography().label, m_label, TextScale::of(this)) + 16);
        return QSize(int(std::ceil(w)), int(std::ceil(spacing().minTapTarget)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (isHovered() || isPressed())
            paintRoundedBox(
                p, rect(), elevation().radiusControl,
                withAlpha(m_accent ? colors().accent : colors().textSecondary, isPressed() ? 0.16 : 0.08));
        paintTextLine(p, rect(), typography().label, m_label,
                      m_accent ? colors().accent : colors().textSecondary, Qt::AlignCenter,
                      TextScale::of(this));
    }

private:
    QString m_label;
    bool m_accent;
};

} // namespace panel_chrome

PanelErrorFlatline::PanelErrorFlatline(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-panel-error"));
    m_retry = new FlatlineButton(QStringLiteral("solvane-panel-error-retry"), QStringLiteral("Try again"),
                                 true, this);
    m_report = new FlatlineButton(QStringLiteral("solvane-panel-error-report"), QStringLiteral("Report this"),
                                  false, this);
}

void PanelErrorFlatline::setContent(const QString &message, std::function<void()> onReport,
                                    std::function<void()> onRetry)
{
    m_message = message;
    m_onReport = std::move(onReport);
    m_onRetry = std::move(onRetry);
    // The callbacks are also kept as members because layoutFor() takes their presence as the wish
    // for a button, and the compact form calls retry itself. place() must follow, since it reads
    // both.
    m_retry->setOnActivate(m_onRetry);
    m_report->setOnActivate(m_onReport);
    place();
}

double PanelErrorFlatline::naturalHeight(double width) const
{
    // With an infinite height the compact form is ruled out, and a message that wraps gets its
    // second line.
    const PanelErrorLayout l = layoutFor(width, kInf);
    double h = 2 * 12 + kLineBox + kLineGap + messageHeight(width - 24, l.messageLines);
    if (l.showRetry || l.showReport)
        h += buttonsHeight(width - 24, l);
    return h;
}

void PanelErrorFlatline::resizeEvent(QResizeEvent *)
{
    place();
}

void PanelErrorFlatline::appearanceChanged()
{
    place();
    ThemedWidget::appearanceChanged();
}

void PanelErrorFlatline::mouseReleaseEvent(QMouseEvent *e)
{
    // The compact line is one tap target for retrying.
    if (!m_layout.full && m_onRetry && rect().contains(e->position().toPoint()))
        m_onRetry();
}

void PanelErrorFlatline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KardelLinePainter line{
        .amplitude = 0, .cycles = 1, .color = colors().textTertiary, .glow = 0, .phase = 0};
    if (!m_layout.full) {
        const QRectF box = QRectF(rect()).adjusted(spacing().md, spacing().xs, -spacing().md, -spacing().xs);
        p.translate(box.topLeft());
        line.paint(p, box.size());
        return;
    }
    const double w = width() - 24;
    p.save();
    p.translate(12, m_top);
    line.paint(p, QSizeF(w, kLineBox));
    p.restore();
    const QRectF msgBox(12, m_top + kLineBox + kLineGap, w, m_messageHeight);
    if (m_layout.messageLines == 1) {
        paintTextLine(p, msgBox, captionStyleOf(typography()), m_message, colors().textTertiary,
                      Qt::AlignCenter, TextScale::of(this));
    } else {
        // The wrapped block is centred by its own width: 150 wide text in a width of 200 starts at
        // 37.
        PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), m_message, 2, true);
        t.layout(w);
        t.paint(p, QPointF(12 + (w - t.width()) / 2, msgBox.top()), colors().textTertiary);
    }
}

PanelErrorLayout PanelErrorFlatline::layoutFor(double width, double height) const
{
    const double w = width - 24;
    // What a second line would add: 14 if a message with 14 high lines wraps, 0 if it fits on one.
    const double extra = messageHeight(w, 2) - messageHeight(w, 1);
    return panelErrorLayoutFor(width, height, extra, bool(m_onRetry), bool(m_onReport));
}

double PanelErrorFlatline::messageHeight(double width, int lines) const
{
    PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), m_message, lines, true);
    // A widget narrower than its pads gives a negative width, which measureWidth turns into 0.
    t.layout(measureWidth(width));
    return t.height();
}

double PanelErrorFlatline::buttonsHeight(double width, const PanelErrorLayout &l) const
{
    const double h = spacing().minTapTarget;
    // Buttons 160 wide each with a gap of 8 need 328; in 320 they stack, and two 44 high rows with
    // a gap of 4 take 92.
    if (l.showRetry && l.showReport &&
        m_retry->sizeHint().width() + m_report->sizeHint().width() + spacing().sm > width)
        return 2 * h + spacing().xs;
    return h;
}

// Computes m_layout first, since the message height, the button rows and m_top are all derived
// from it. Both forms set visibility, cursor and accessibility anew, so the widget can switch
// between them in either direction.
void PanelErrorFlatline::place()
{
    m_layout = layoutFor(width(), height());
    setCursor(!m_layout.full && m_onRetry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!m_layout.full) {
        m_retry->hide();
        m_report->hide();
        // With the buttons hidden, the widget itself stands in for the retry button, so assistive
        // tools get its role and action text.
        setAccessibleName(m_message);
        setAccessibleDescription(m_onRetry ? QStringLiteral("Try again") : QString());
        setAccessibleRole(this, m_onRetry ? QAccessible::Button : QAccessible::StaticText);
        update();
        return;
    }
    setAccessibleName(m_message);
    // Undoes what the compact form set, for a panel that grew.
    setAccessibleDescription(QString());
    setAccessibleRole(this, QAccessible::StaticText);
    const double w = width() - 24;
    m_messageHeight = messageHeight(w, m_layout.messageLines);
    const bool anyButton = m_layout.showRetry || m_layout.showReport;
    const double buttons = anyButton ? buttonsHeight(w, m_layout) : 0;
    const double content = kLineBox + kLineGap + m_messageHeight + buttons;
    // Centred between the pads: at height 200, a 14 high message and one 44 high row make the
    // content 96 and the top 52. Content taller than the room starts at 12 and does not move above
    // the pad.
    m_top = 12 + std::max(0.0, (height() - 24 - content) / 2);

    // A centred row, wrapping to two when the pair does not fit side by side.
    std::vector<FlatlineButton *> shown;
    if (m_layout.showRetry)
        shown.push_back(m_retry);
    if (m_layout.showReport)
        shown.push_back(m_report);
    m_retry->setVisible(m_layout.showRetry);
    m_report->setVisible(m_layout.showReport);
    const double rowTop = m_top + kLineBox + kLineGap + m_messageHeight;
    const double h = spacing().minTapTarget;
    // buttonsHeight() reports more than one tap target only when the pair wraps, so its result
    // picks the arrangement.
    if (shown.size() == 2 && buttons > h) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const int bw = shown[i]->sizeHint().width();
            shown[i]->setGeometry(int(12 + (w - bw) / 2), int(rowTop + i * (h + spacing().xs)), bw, int(h));
        }
    } else {
        double total = 0;
        for (auto *b : shown)
            total += b->sizeHint().width();
        total += shown.size() > 1 ? spacing().sm : 0;
        // Retry 80, report 100 and a gap of 8 make 188; in a width of 336 retry starts at 86 and
        // report at 174. With no button shown the loop does nothing.
        double x = 12 + (w - total) / 2;
        for (auto *b : shown) {
            const int bw = b->sizeHint().width();
            b->setGeometry(int(x), int(rowTop), bw, int(h));
            x += bw + spacing().sm;
        }
    }
    update();
}

// ---------------------------------------------------------------------------
// The loading line

PanelAcquiringKardel::PanelAcquiringKardel(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-panel-loading"));
    // The widget is the receiver, so the connection ends with it.
    QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this, [this] { sync(); });
}

void PanelAcquiringKardel::setLabel(std::optional<QString> label)
{
    m_label = std::move(label);
    setAccessibleName(m_label.value_or(QStringLiteral("Loading data")));
    update();
}

double PanelAcquiringKardel::phase() const
{
    if (!m_ticks.isActive())
        return 0.25;
    // The remainder restarts the phase each period: 10000 elapsed over a period of 4000 leaves
    // 2000, so 0.5. A period of zero cannot be divided by and gives 0.
    const auto period = motion().breath.count();
    const auto elapsed = (UiContext::current().animationClock().now() - m_start).count();
    return period > 0 ? double(elapsed % period) / double(period) : 0;
}

double PanelAcquiringKardel::naturalHeight(double width) const
{
    double h = 2 * 12 + kLineBox;
    if (m_label)
        h += kLineGap + labelHeight(width - 24, 2);
    return h;
}

void PanelAcquiringKardel::showEvent(QShowEvent *e)
{
    ThemedWidget::showEvent(e);
    // Qt updates isVisible() before it sends show and hide events, so sync() sees the new state.
    sync();
}

void PanelAcquiringKardel::hideEvent(QHideEvent *e)
{
    ThemedWidget::hideEvent(e);
    sync();
}

void PanelAcquiringKardel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool glow = effects().signalEmphasis.glow.has_value();
    const KardelLinePainter line{.amplitude = 0.42,
                                 .cycles = 1.6,
                                 .color = colors().accent,
                                 .glow = glow ? 6.0 : 0.0,
                                 .phase = phase()};
    const double h = height() - 24;
    const double w = width() - 24;
    // Too low for the full form: the line fills the inset box and the label is left out.
    if (h < kFullFormMin) {
        const QRectF box = QRectF(rect()).adjusted(spacing().md, spacing().xs, -spacing().md, -spacing().xs);
        p.translate(box.topLeft());
        m_strip.paint(p, line, box.size());
        return;
    }
    int lines = 0;
    double labelH = 0;
    if (m_label) {
        const double two = labelHeight(w, 2);
        const double one = labelHeight(w, 1);
        // The label gets two lines, one or none, by the room under the line: height 100 leaves 38
        // and takes a 28 high pair, height 84 leaves 22 and takes one 14 high line.
        if (two <= h - kLineBox - kLineGap) {
            lines = 2;
            labelH = two;
        } else if (one <= h - kLineBox - kLineGap) {
            lines = 1;
            labelH = one;
        }
    }
    const double content = kLineBox + (lines ? kLineGap + labelH : 0);
    const double top = 12 + (h - content) / 2;
    p.save();
    p.translate(12, top);
    m_strip.paint(p, line, QSizeF(w, kLineBox));
    p.restore();
    if (lines) {
        PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), *m_label, lines, true);
        t.layout(w);
        t.paint(p, QPointF(12 + (w - t.width()) / 2, top + kLineBox + kLineGap), colors().textTertiary);
    }
}

double PanelAcquiringKardel::labelHeight(double width, int lines) const
{
    PaintedText t =
        PaintedText::forWidget(this, captionStyleOf(typography()), m_label.value_or(QString()), lines, true);
    t.layout(measureWidth(width));
    return t.height();
}

void PanelAcquiringKardel::sync()
{
    // Compares the wanted state with the actual one, so repeated calls neither subscribe twice nor
    // restart a running phase.
    const bool want = isVisible() && !UiContext::current().animationsDisabled();
    if (want && !m_ticks.isActive()) {
        auto &clock = UiContext::current().animationClock();
        // Counting from now makes the line begin at phase 0.
        m_start = clock.now();
        m_ticks = clock.subscribe([this](std::chrono::milliseconds) { update(); });
    } else if (!want && m_ticks.isActive()) {
        // The repaint replaces the last moving frame with the still one that phase() gives while
        // inactive.
        m_ticks.cancel();
        update();
    }
}

} // namespace vo
