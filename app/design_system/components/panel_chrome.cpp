/*
 * Builds the frame around a panel's content: a rounded card with a title bar, a body that shows
 * the content, an error line or a loading line, and a border over them. Changes of size, options,
 * child or appearance end in relayout(), which picks a title bar form for the height, fits the
 * title into it, places the parts and publishes the form to the body's scope. heightForWidth()
 * runs the same fitting with an unlimited height, so both go through the same measuring helpers.
 * The parts are stacked with an opaque plate at the bottom and the border at the top, and the
 * error and loading lines lay themselves out within the body.
 */
#include "app/design_system/components/panel_chrome.h"

#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/plain_tool_tip.h"
#include "app/design_system/components/solvane_accessible.h"
#include "app/design_system/components/solvane_control.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/solvane_selection_chrome.h"
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Room kept free beside a title bar, so a body never shrinks to nothing under it.
constexpr double kBarSlack = 8;
// The dense title packs its line tighter than the font's own line height.
constexpr double kDenseLineHeight = 1.15;
constexpr double kLineBox = 36; // height of the flat or loading line
constexpr double kLineGap = 2;  // between the line and its text
constexpr double kFullFormMin = 60;
constexpr double kUnboundedMeasureWidth = 1'000'000;

// NaN counts as unbounded too, because it is not finite.
bool unbounded(double v)
{
    return !std::isfinite(v);
}

const ScopeKey<PanelTitleBarForm> kTitleBarScope{"panel title bar"};
// The reserve is stored as a plain int, so having no reserve is an absent entry and not a special
// value.
const ScopeKey<int> kReserveScope{"panel title reserve"};

const TextStyle &titleStyleOf(const VorantisTypography &t)
{
    return t.titleSmall;
}

const TextStyle &captionStyleOf(const VorantisTypography &t)
{
    return t.micro;
}

double horizontalPadOf(const VorantisSpacing &s, bool dense)
{
    return dense ? 2 * s.xs : s.md;
}

double chevronOf(const VorantisSpacing &s, bool dense)
{
    return dense ? s.titleBarHeightCompact * 0.7 : s.titleBarHeight / 2;
}

// Width left for the title after the padding on both sides and, with links, the chevron and its
// gap. With a width of 200, padding 12, gap 4 and chevron 16 that is 200 - 24 - 20 = 156.
// Measuring and painting both take it from here, so the title wraps the same way in each.
double titleWidthOf(const VorantisSpacing &s, bool dense, bool hasLinks, double maxWidth)
{
    if (unbounded(maxWidth))
        return kInf;
    const double chevronRoom = hasLinks ? s.xs + chevronOf(s, dense) : 0;
    return std::max(0.0, maxWidth - 2 * horizontalPadOf(s, dense) - chevronRoom);
}

// Height of the title laid out as the bar will paint it.
double titleHeight(const VorantisTypography &t, bool dense, const QString &title, int maxLines, double scale,
                   double width)
{
    const TextBlockSize text = textBlockSize(titleStyleOf(t), title, width, maxLines, true, scale);
    // A dense line takes 1.15 times the scaled font size: at size 12 and scale 1 one line is 13.8
    // high. The count is at least 1, so a title without lines still takes one.
    // PanelTitleBar::layOut repeats this formula for painting, and the two have to change
    // together.
    if (dense)
        return std::max(1, text.lineCount) * kDenseLineHeight * titleStyleOf(t).size * scale;
    return text.height;
}

double measureWidth(double w)
{
    // Text layout gets a wide finite width in place of an infinite one, and 0 in place of a
    // negative one, as happens when the padding exceeds a narrow widget.
    return unbounded(w) ? kUnboundedMeasureWidth : std::max(0.0, w);
}

} // namespace

// ---------------------------------------------------------------------------
// Fit value and scopes

PanelTitleBarFit PanelTitleBarFit::copyWith(std::optional<int> maxLines, std::optional<double> scaler) const
{
    // A copy loses its subtitle even when both arguments are empty; fitTitleBar uses exactly that
    // as its step without the caption. Arguments left empty keep the values of the fit being
    // copied.
    PanelTitleBarFit f = *this;
    f.showSubtitle = false;
    if (maxLines)
        f.titleMaxLines = *maxLines;
    if (scaler)
        f.titleScaler = scaler;
    return f;
}

QString PanelTitleBarFit::debugText() const
{
    // Indexed by the form's integer value, so the order of the names has to follow the enum's.
    static const char *const forms[] = {"none", "dense", "standard"};
    return QStringLiteral("PanelTitleBarFit(%1, subtitle: %2, lines: %3, scaler: %4, max: %5)")
        .arg(QLatin1String(forms[int(form)]), showSubtitle ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(titleMaxLines)
        .arg(titleScaler ? QString::number(*titleScaler) : QStringLiteral("none"),
             unbounded(maxHeight) ? QStringLiteral("infinity") : QString::number(maxHeight));
}

PanelScopeSignals &PanelScopeSignals::instance()
{
    // One emitter serves all scopes, and its signals do not say which scope changed.
    static PanelScopeSignals signals_;
    return signals_;
}

void PanelTitleBarScope::provide(QWidget *scope, PanelTitleBarForm form)
{
    if (!scope)
        return;
    auto &scopes = UiContext::current().scope(kTitleBarScope);
    // relayout() provides the form each time it runs, so without this check each resize would
    // notify the listeners although nothing changed.
    if (const auto *old = scopes.at(scope); old && *old == form)
        return;
    scopes.set(scope, form);
    emit PanelScopeSignals::instance().titleBarChanged();
}

std::optional<PanelTitleBarForm> PanelTitleBarScope::maybeOf(const QWidget *widget)
{
    if (const auto *form = UiContext::current().scope(kTitleBarScope).nearest(widget))
        return *form;
    return std::nullopt;
}

QMetaObject::Connection PanelTitleBarScope::onChanged(QObject *receiver, std::function<void()> fn)
{
    // The connection ends with the receiver. The callback runs for a change in any scope, so it
    // has to read the value for its own widget again.
    return QObject::connect(&PanelScopeSignals::instance(), &PanelScopeSignals::titleBarChanged, receiver,
                            std::move(fn));
}

void PanelTitleReserve::provide(QWidget *scope, std::optional<int> lines)
{
    if (!scope)
        return;
    auto &scopes = UiContext::current().scope(kReserveScope);
    const int *old = scopes.at(scope);
    // Old and new are compared as optionals, so that clearing an absent reserve is no change,
    // while going from a reserve to none is one.
    if ((old ? std::optional<int>(*old) : std::nullopt) == lines)
        return;
    if (lines)
        scopes.set(scope, *lines);
    else
        scopes.clear(scope);
    emit PanelScopeSignals::instance().reserveChanged();
}

std::optional<int> PanelTitleReserve::maybeOf(const QWidget *widget)
{
    if (const int *lines = UiContext::current().scope(kReserveScope).nearest(widget))
        return *lines;
    return std::nullopt;
}

QMetaObject::Connection PanelTitleReserve::onChanged(QObject *receiver, std::function<void()> fn)
{
    return QObject::connect(&PanelScopeSignals::instance(), &PanelScopeSignals::reserveChanged, receiver,
                            std::move(fn));
}

// ---------------------------------------------------------------------------
// Pure fitting

PanelTitleBarForm PanelChrome::resolveTitleBar(bool dense, bool showTitle, double standardMin,
                                               double denseMin, double maxHeight)
{
    // With a standard minimum of 40, a dense minimum of 28 and the slack of 8, a height of 48 or
    // more gives the standard bar, 36 up to 48 the dense one, and less none. A panel that asks for
    // dense is never given the standard form, however tall it is.
    if (!showTitle)
        return PanelTitleBarForm::none;
    if (unbounded(maxHeight))
        return dense ? PanelTitleBarForm::dense : PanelTitleBarForm::standard;
    if (!dense && maxHeight >= standardMin + kBarSlack)
        return PanelTitleBarForm::standard;
    if (maxHeight >= denseMin + kBarSlack)
        return PanelTitleBarForm::dense;
    return PanelTitleBarForm::none;
}

// Tries ever smaller versions of the bar and returns the first that fits: the full title with its
// caption, the full title alone, one line at the normal size, one line at a reduced size, and at
// last no bar. The budget is the height less the slack, and the returned fit carries it as its
// maxHeight, which titleBarHeightFor() later uses as a cap.
PanelTitleBarFit PanelChrome::fitTitleBar(PanelTitleBarForm form, double textScale,
                                          const TitleMeasure &measure, double minBar, double fontSize,
                                          double maxHeight, double captionHeight, double minFontSize)
{
    if (form == PanelTitleBarForm::none)
        return PanelTitleBarFit::noBar();
    const bool dense = form == PanelTitleBarForm::dense;
    const double budget = unbounded(maxHeight) ? kInf : maxHeight - kBarSlack;
    const int baseLines = dense ? 1 : 2;
    const PanelTitleBarFit base{form, captionHeight > 0, baseLines, std::nullopt, budget};
    if (unbounded(budget))
        return base;
    // No title can make the bar lower than its minimum.
    if (minBar > budget)
        return PanelTitleBarFit::noBar();
    // The bar is as high as its content or its minimum, whichever is greater, and that height is
    // what has to stay within the budget.
    const auto fits = [&](double h) { return std::max(minBar, h) <= budget; };

    const double full = measure(baseLines, textScale);
    if (fits(captionHeight + full))
        return base;
    if (captionHeight > 0 && fits(full))
        return base.copyWith(std::nullopt, std::nullopt);
    const double oneLine = measure(1, textScale);
    if (fits(oneLine))
        return base.copyWith(1, std::nullopt);

    // Shrink, starting near the size whose line would just fit the budget.
    const double scaled = fontSize * textScale;
    // fontSize and oneLine are divisors below, so a zero in either has to leave before the loop.
    if (fontSize <= 0 || scaled <= 0 || oneLine <= 0)
        return PanelTitleBarFit::noBar();
    for (double size = std::min(scaled, scaled * budget / oneLine); size >= minFontSize; size -= 0.5) {
        // The scaler is relative to the unscaled font size and takes the place of the ambient text
        // scale when the title is measured and painted; it is not multiplied with it.
        const double scaler = size / fontSize;
        if (fits(measure(1, scaler)))
            return base.copyWith(1, scaler);
    }
    return PanelTitleBarFit::noBar();
}

// Height of a standard bar whose title has the given number of lines, measured on placeholder
// lines in the title style. A count below 1 is taken as 1, and the result is never below the
// theme's title bar height. titleBarHeightFor() uses it to hold space for a reserve.
double PanelChrome::standardTitleBarHeight(const QWidget *context, int lines)
{
    lines = std::max(1, lines);
    QStringList xs;
    for (int i = 0; i < lines; ++i)
        xs << QStringLiteral("X");
    // A line separator breaks the line even without a width limit.
    PaintedText text = PaintedText::forWidget(context, titleStyleOf(voType(context)),
                                              xs.join(QChar(QChar::LineSeparator)), lines);
    text.layout();
    return std::max(text.height(), voSpacing(context).titleBarHeight);
}

PanelErrorLayout panelErrorLayoutFor(double width, double height, double twoLineExtra, bool hasRetry,
                                     bool hasReport)
{
    constexpr double pad = 12;
    const double w = width - 2 * pad;
    double h = height - 2 * pad;
    PanelErrorLayout l;
    // Under 60 of inner height only the compact line is left, without message or buttons. A widget
    // 80 high has 80 - 24 = 56 and is compact.
    if (!unbounded(height) && h < kFullFormMin) {
        l.full = false;
        return l;
    }
    // twoLineExtra is what a second message line would add; near zero, the message needs no second
    // line. With a height of 100 and an extra of 14, the inner 76 drops to 62, still at least 60,
    // so two lines are granted.
    if (twoLineExtra > 0.5 && (unbounded(height) || h - twoLineExtra >= kFullFormMin)) {
        l.messageLines = 2;
        h -= twoLineExtra;
    }
    // Buttons are judged on the height left after the second line. At a height of 150 with an
    // extra of 14 that is 126 - 14 = 112, enough. At a width of 200 the inner 176 has room for the
    // retry button, but the report button beside it needs 312; without a retry callback, 156 is
    // enough for the report button.
    const bool room = h >= 108 && w >= 156;
    l.showRetry = hasRetry && room;
    l.showReport = hasReport && room && (!hasRetry || w >= 312);
    return l;
}

// ---------------------------------------------------------------------------
// Parts

class PanelTitleBar : public ThemedWidget {
public:
    explicit PanelTitleBar(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-panel-title-bar"));
        setAccessibleRole(this, QAccessible::StaticText);
    }

    void setContent(const QString &title, bool hasLinks, std::optional<QString> caption,
                    const PanelTitleBarFit &fit)
    {
        m_title = title;
        m_hasLinks = hasLinks;
        m_caption = std::move(caption);
        m_fit = fit;
        // The cache check in paintEvent compares styles, scales, widths and the caption but not
        // the title's text, so the laid-out lines have to be dropped here or a new title would not
        // appear.
        m_laidOut.reset();
        // The tooltip carries the whole title, which the bar itself may cut or shrink.
        setToolTip(plainToolTip(title));
        setAccessibleName(title);
        update();
    }

    const PanelTitleBarFit &fit() const { return m_fit; }
    bool showsCaption() const
    {
        // A caption can be set and still not show: the fit may have dropped it for height, and
        // only the standard form has room for one.
        return m_fit.showSubtitle && m_fit.form == PanelTitleBarForm::standard && m_caption.has_value();
    }
    QString caption() const { return showsCaption() ? *m_caption : QString(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_fit.form == PanelTitleBarForm::none)
            return;
        QPainter p(this);
        const auto &s = spacing();
        const auto &t = typography();
        const bool dense = m_fit.form == PanelTitleBarForm::dense;
        const double ambient = TextScale::of(this);
        // A title shrunk to fit uses the fit's scaler, while the caption stays at the ambient
        // scale. Both are therefore part of what the cached layout is compared on.
        const double scale = m_fit.titleScaler.value_or(ambient);
        const double pad = horizontalPadOf(s, dense);
        const double tw = titleWidthOf(s, dense, m_hasLinks, width());

        const TextStyle titleStyle = titleStyleOf(t);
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
        // Title box and caption are centred as one block: in a bar 40 high with a box of 20 and a
        // caption of 12, the block starts at 4. The title is then centred within its box, since
        // the dense box differs from the text's own height.
        const double top = (height() - titleBox - capH) / 2;
        title.paint(p, QPointF(pad, top + (titleBox - title.height()) / 2), colors().textPrimary);
        if (cap)
            cap->paint(p, QPointF(pad, top + titleBox), colors().textTertiary);
        if (m_hasLinks) {
            // The chevron goes into the room that titleWidthOf() kept free: one gap after the
            // title's full width, not after the end of its text.
            const double c = chevronOf(s, dense);
            icons::paintIcon(p, QRectF(pad + tw + s.xs, (height() - c) / 2, c, c), icons::chevronRight, c,
                             colors().textSecondary);
        }
    }

private:
    // The title and caption as last painted, with what they were laid out for.
    struct LaidOut {
        TextStyle titleStyle;
        int maxLines = 0;
        double scale = 1;
        double ambient = 1;
        double width = 0;
        bool dense = false;
        std::optional<QString> caption;
        TextStyle captionStyle;
        PaintedText title;
        double titleBox = 0;
        std::optional<PaintedText> cap;
    };

    std::unique_ptr<LaidOut> layOut(const TextStyle &titleStyle, bool dense, double scale, double tw,
                                    const std::optional<QString> &caption, const TextStyle &captionStyle,
                                    double ambient) const
    {
        // Takes its line limit from the current fit, and the scale and width from the caller. The
        // result records these inputs, so that paintEvent can tell when it no longer applies.
        PaintedText title(titleStyle, m_title, {.maxLines = m_fit.titleMaxLines, .textScale = scale, .elide = true});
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
        // The fields are filled by position, so this list has to follow the order in which LaidOut
        // declares them.
        return std::make_unique<LaidOut>(LaidOut{titleStyle, m_fit.titleMaxLines, scale, ambient, tw, dense,
                                                 caption, captionStyle, std::move(title), titleBox,
                                                 std::move(cap)});
    }

    QString m_title;
    bool m_hasLinks = false;
    std::optional<QString> m_caption;
    PanelTitleBarFit m_fit;
    std::unique_ptr<LaidOut> m_laidOut;
};

namespace {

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
        // The label gets 8 on each side and the button is at least 64 wide. The size is rounded up
        // so that the label is not squeezed: a label 70.2 wide gives 86.2, so 87.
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

} // namespace

// The error state of a body, in one of two shapes. The full one shows a flat line, the message and
// up to two buttons; the compact one shows the line alone and treats the whole widget as the retry
// button. place() chooses the shape and stores it in m_layout, from which painting, the cursor and
// mouse handling all take it.
class PanelErrorFlatline : public ThemedWidget {
public:
    explicit PanelErrorFlatline(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-panel-error"));
        m_retry = new FlatlineButton(QStringLiteral("solvane-panel-error-retry"), QStringLiteral("Try again"),
                                     true, this);
        m_report = new FlatlineButton(QStringLiteral("solvane-panel-error-report"),
                                      QStringLiteral("Report this"), false, this);
    }

    void setContent(const QString &message, std::function<void()> onReport, std::function<void()> onRetry)
    {
        // The message and callbacks have to be stored before place() runs, because the layout
        // depends on the message's height and on which callbacks are set. An empty callback means
        // its button is not shown.
        m_message = message;
        m_onReport = std::move(onReport);
        m_onRetry = std::move(onRetry);
        m_retry->setOnActivate(m_onRetry);
        m_report->setOnActivate(m_onReport);
        place();
    }

    const PanelErrorLayout &layoutShown() const { return m_layout; }

    double naturalHeight(double width) const
    {
        // Laid out for an unlimited height, so the width and the callbacks alone decide which
        // buttons are counted. PanelChrome::heightForWidth() asks for this before the body has its
        // final size.
        const PanelErrorLayout l = layoutFor(width, kInf);
        double h = 2 * 12 + kLineBox + kLineGap + messageHeight(width - 24, l.messageLines);
        if (l.showRetry || l.showReport)
            h += buttonsHeight(width - 24, l);
        return h;
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void appearanceChanged() override
    {
        // Styles, text scale and tap target can all differ now, so the parts are measured again
        // before the base class handles the change.
        place();
        ThemedWidget::appearanceChanged();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The compact line is one tap target for retrying.
        if (!m_layout.full && m_onRetry && rect().contains(e->position().toPoint()))
            m_onRetry();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The painter the loading line uses, here with no amplitude, no glow and a fixed phase, so
        // the line stays still and needs no ticks.
        const KardelLinePainter line{
            .amplitude = 0, .cycles = 1, .color = colors().textTertiary, .glow = 0, .phase = 0};
        if (!m_layout.full) {
            const QRectF box = QRectF(rect()).adjusted(12, 4, -12, -4);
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
            // A two-line message is centred as a block by its laid-out width, whereas the single
            // line above is centred within its box.
            PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), m_message, 2, true);
            t.layout(w);
            t.paint(p, QPointF(12 + (w - t.width()) / 2, msgBox.top()), colors().textTertiary);
        }
    }

private:
    PanelErrorLayout layoutFor(double width, double height) const
    {
        const double w = width - 24;
        // The difference between the heights under a limit of two lines and of one: zero when the
        // message fits on one line, about a line's height when it wraps.
        const double extra = messageHeight(w, 2) - messageHeight(w, 1);
        return panelErrorLayoutFor(width, height, extra, bool(m_onRetry), bool(m_onReport));
    }

    double messageHeight(double width, int lines) const
    {
        PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), m_message, lines, true);
        t.layout(measureWidth(width));
        return t.height();
    }

    double buttonsHeight(double width, const PanelErrorLayout &l) const
    {
        // One row of buttons, or two when the pair and its gap are wider than the room. Widths of
        // 170 and 160 with a gap of 8 need 338, so in 320 they stack, and with a tap target of 44
        // and a row gap of 4 they take 92. place() recognises the stacked case by a result greater
        // than one row.
        const double h = spacing().minTapTarget;
        if (l.showRetry && l.showReport &&
            m_retry->sizeHint().width() + m_report->sizeHint().width() + spacing().sm > width)
            return 2 * h + spacing().xs;
        return h;
    }

    void place()
    {
        // Everything below depends on this choice, so it comes first. It needs the widget's
        // current size, which is why resizing runs place() again.
        m_layout = layoutFor(width(), height());
        setCursor(!m_layout.full && m_onRetry ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // In the compact shape the widget itself is the control, so assistive tools see it as a
        // button when a retry is possible and as plain text otherwise. m_top and m_messageHeight
        // keep their old values, which compact painting does not read.
        if (!m_layout.full) {
            m_retry->hide();
            m_report->hide();
            setAccessibleName(m_message);
            setAccessibleDescription(m_onRetry ? QStringLiteral("Try again") : QString());
            setAccessibleRole(this, m_onRetry ? QAccessible::Button : QAccessible::StaticText);
            update();
            return;
        }
        setAccessibleName(m_message);
        // Undoes the description and role that an earlier compact layout may have set.
        setAccessibleDescription(QString());
        setAccessibleRole(this, QAccessible::StaticText);
        const double w = width() - 24;
        m_messageHeight = messageHeight(w, m_layout.messageLines);
        const bool anyButton = m_layout.showRetry || m_layout.showReport;
        const double buttons = anyButton ? buttonsHeight(w, m_layout) : 0;
        const double content = kLineBox + kLineGap + m_messageHeight + buttons;
        // Centres the content between the 12 margins. At a height of 200 with content of 120 the
        // top is 12 + (200 - 24 - 120) / 2 = 40. Content taller than the room starts at 12 and
        // runs over at the bottom, not at the top.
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
        // Only a stacked pair is taller than one tap target. Each button is then centred on its
        // own, the second one button height and a small gap below the first.
        if (shown.size() == 2 && buttons > h) {
            for (size_t i = 0; i < shown.size(); ++i) {
                const int bw = shown[i]->sizeHint().width();
                shown[i]->setGeometry(int(12 + (w - bw) / 2), int(rowTop + i * (h + spacing().xs)), bw,
                                      int(h));
            }
        } else {
            double total = 0;
            for (auto *b : shown)
                total += b->sizeHint().width();
            // The gap counts only between two buttons, so that a single one is centred exactly.
            total += shown.size() > 1 ? spacing().sm : 0;
            double x = 12 + (w - total) / 2;
            for (auto *b : shown) {
                const int bw = b->sizeHint().width();
                b->setGeometry(int(x), int(rowTop), bw, int(h));
                x += bw + spacing().sm;
            }
        }
        update();
    }

    QString m_message;
    std::function<void()> m_onReport;
    std::function<void()> m_onRetry;
    FlatlineButton *m_retry;
    FlatlineButton *m_report;
    PanelErrorLayout m_layout;
    double m_top = 12;
    double m_messageHeight = 0;
};

// The loading state of a body: a moving line with an optional label under it. It redraws on ticks
// of the shared animation clock and holds a subscription only while it is visible and animations
// are allowed; whether that subscription is active is also what decides between a moving and a
// still line.
class PanelAcquiringKardel : public ThemedWidget {
public:
    explicit PanelAcquiringKardel(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-panel-loading"));
        QObject::connect(&UiContext::current(), &UiContext::animationsDisabledChanged, this,
                         [this] { sync(); });
    }

    void setLabel(std::optional<QString> label)
    {
        m_label = std::move(label);
        // Without a label nothing is written under the line, but assistive tools still get a name
        // for the state.
        setAccessibleName(m_label.value_or(QStringLiteral("Loading data")));
        update();
    }

    // The line's phase: 0 to 1 over one period, still at a quarter without animations.
    double phase() const
    {
        if (!m_ticks.isActive())
            return 0.25;
        const auto period = motion().breath.count();
        const auto elapsed = (UiContext::current().animationClock().now() - m_start).count();
        // With a period of 4000 and 9000 elapsed, the remainder 1000 gives a phase of 0.25. A
        // period of zero gives 0 and avoids dividing by it.
        return period > 0 ? double(elapsed % period) / double(period) : 0;
    }
    bool isAnimating() const { return m_ticks.isActive(); }

    double naturalHeight(double width) const
    {
        double h = 2 * 12 + kLineBox;
        // Allows for two label lines, the most that paintEvent shows.
        if (m_label)
            h += kLineGap + labelHeight(width - 24, 2);
        return h;
    }

protected:
    void showEvent(QShowEvent *e) override
    {
        // Qt has already updated the visible state when show and hide events arrive, so sync()
        // reads the new state from isVisible().
        ThemedWidget::showEvent(e);
        sync();
    }
    void hideEvent(QHideEvent *e) override
    {
        ThemedWidget::hideEvent(e);
        sync();
    }

    void paintEvent(QPaintEvent *) override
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
        // The same limit as the error line's: under 60 of inner height the label is dropped and
        // the line takes the widget, 12 in from the sides and 4 from top and bottom.
        if (h < kFullFormMin) {
            const QRectF box = QRectF(rect()).adjusted(12, 4, -12, -4);
            p.translate(box.topLeft());
            m_strip.paint(p, line, box.size());
            return;
        }
        int lines = 0;
        double labelH = 0;
        if (m_label) {
            const double two = labelHeight(w, 2);
            const double one = labelHeight(w, 1);
            // The label gets two lines if they fit under the line, else one, else none. With an
            // inner height of 70 there is 70 - 36 - 2 = 32 left: a two-line label 28 high fits,
            // one 34 high falls back to a single line.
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

private:
    double labelHeight(double width, int lines) const
    {
        // Measured with the same style, line limit and eliding that paintEvent draws with, so the
        // space set aside matches the text.
        PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()),
                                               m_label.value_or(QString()), lines, true);
        t.layout(measureWidth(width));
        return t.height();
    }

    // Runs only while shown and animations are allowed, so a hidden or still
    // panel costs nothing.
    void sync()
    {
        const bool want = isVisible() && !UiContext::current().animationsDisabled();
        // Both branches check the subscription, so repeated calls neither restart the phase nor
        // subscribe twice. A start takes the current time as phase zero; a stop asks for one more
        // repaint, which draws the still line.
        if (want && !m_ticks.isActive()) {
            auto &clock = UiContext::current().animationClock();
            m_start = clock.now();
            m_ticks = clock.subscribe([this](std::chrono::milliseconds) { update(); });
        } else if (!want && m_ticks.isActive()) {
            m_ticks.cancel();
            update();
        }
    }

    std::optional<QString> m_label;
    async::AnimationClock::Subscription m_ticks;
    std::chrono::milliseconds m_start{0};
    KardelLineStrip m_strip;
};

// One corner of the outline a rounded rectangle of radius `r` is stroked along,
// with a little of the straight edges either side so that, clipped to the
// corner, it strokes the pixels the whole outline would: top left, top right,
// bottom left, bottom right. The curve is the one rounded rectangles are drawn with.
namespace {

QPainterPath roundedCornerRun(const QRectF &rect, double r, int corner)
{
    constexpr double kKappa = 0.5522847498;
    constexpr double kRun = 2;
    const double x1 = rect.left(), x2 = rect.right(), y1 = rect.top(), y2 = rect.bottom();
    // Distance of the curve's control points from the square corner. With a radius of 10 it is
    // about 4.48, which puts each control point about 5.52 from its end of the arc, the usual
    // cubic approximation of a quarter circle.
    const double k = (1 - kKappa) * r;
    QPainterPath path;
    switch (corner) {
    case 0:
        path.moveTo(x1, y1 + r + kRun);
        path.lineTo(x1, y1 + r);
        path.cubicTo(x1, y1 + k, x1 + k, y1, x1 + r, y1);
        path.lineTo(x1 + r + kRun, y1);
        break;
    case 1:
        path.moveTo(x2 - r - kRun, y1);
        path.lineTo(x2 - r, y1);
        path.cubicTo(x2 - k, y1, x2, y1 + k, x2, y1 + r);
        path.lineTo(x2, y1 + r + kRun);
        break;
    case 2:
        path.moveTo(x1 + r + kRun, y2);
        path.lineTo(x1 + r, y2);
        path.cubicTo(x1 + k, y2, x1, y2 - k, x1, y2 - r);
        path.lineTo(x1, y2 - r - kRun);
        break;
    default:
        path.moveTo(x2, y2 - r - kRun);
        path.lineTo(x2, y2 - r);
        path.cubicTo(x2, y2 - k, x2 - k, y2, x2 - r, y2);
        path.lineTo(x2 - r - kRun, y2);
        break;
    }
    return path;
}

// A border's corners stroked along a rounded rectangle: stroked once on a
// small card with the same radius and width, each tile the pixels of its
// corner square that the border of any larger card has there.
CornerTiles borderCorners(const CornerTileKey &key)
{
    const double radius = key.radius;
    // Twice the radius plus 4 leaves 4 of straight edge between two corners, just enough for the 2
    // that each corner's path runs on past its arc.
    const QRectF card(0, 0, 2 * radius + 4, 2 * radius + 4);
    const QRectF corners[] = {QRectF(card.left(), card.top(), radius, radius),
                              QRectF(card.right() - radius, card.top(), radius, radius),
                              QRectF(card.left(), card.bottom() - radius, radius, radius),
                              QRectF(card.right() - radius, card.bottom() - radius, radius, radius)};
    // The tile's side in device pixels: a radius of 12 at a scale of 1.5 gives 18. paintBorder()
    // asks for tiles only when this product is whole, so the rounding drops no part of a pixel.
    const int side = int(std::lround(radius * key.scale));
    CornerTiles tiles;
    for (int i = 0; i < 4; ++i) {
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        {
            // The painter lives in its own block because it has to finish before the image it
            // draws on is changed and moved into the array.
            QPainter q(&tile);
            // Scales first and then shifts in device pixels, so that the corner square lands at
            // the tile's origin. With radius 12 the small card is 28 wide; at scale 2 its right
            // corners begin at 16, device pixel 32, and are moved back by 32.
            q.setTransform(
                QTransform::fromScale(key.scale, key.scale) *
                QTransform::fromTranslate(-corners[i].left() * key.scale, -corners[i].top() * key.scale));
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(QPen(QColor::fromRgba(key.colour), key.width));
            q.setBrush(Qt::NoBrush);
            q.setClipRect(corners[i]);
            // The pen straddles its path, so the path lies half a width inside the card and the
            // stroke's outer side meets the card's edge. With width 1 and radius 12 the inset is
            // 0.5 and the path's radius 11.5.
            const double h = key.width / 2;
            q.drawPath(roundedCornerRun(card.adjusted(h, h, -h, -h), std::max(0.0, radius - h), i));
        }
        // Set only after painting, which worked in raw pixels. From here on the tile draws at its
        // logical size, the corner square's.
        tile.setDevicePixelRatio(key.scale);
        tiles[std::size_t(i)] = std::move(tile);
    }
    return tiles;
}

} // namespace

// The border and top highlight, drawn over the content so content never covers them.
class PanelChromeEdge : public ThemedWidget {
public:
    explicit PanelChromeEdge(PanelChrome *chrome) : ThemedWidget(chrome), m_chrome(chrome)
    {
        // This widget covers the whole frame and lies on top, so without this attribute it would
        // take the mouse events meant for the title bar and body.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(this);
    }
    BorderSide side() const
    {
        // An emphasis border replaces the usual one entirely, the stale colour included.
        const auto &o = m_chrome->options();
        if (o.emphasis && o.emphasis->border)
            return *o.emphasis->border;
        return BorderSide{o.isStale ? colors().inactive : colors().border, elevation().borderWidth};
    }
    // Set by relayout() before it asks for a repaint. The edge has the frame's own geometry, so
    // the card's coordinates hold in both widgets.
    QRectF card;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double radius = elevation().radiusPanel;
        const BorderSide s = side();
        paintBorder(p, radius, s);
        // The highlight takes only a size and draws from the origin, so the origin is moved to the
        // card's corner. It comes after the border and so lies over it.
        p.translate(card.topLeft());
        paintTopHighlight(p, card.size(), radius, effects());
    }

private:
    // The border as one stroke would draw it. On whole device pixels the
    // straight runs are the same pixels filled as rectangles, and only the four
    // corners are stroked (clipped to them): a stroke around the whole card
    // rasterises every row of it, and on a page of panels that adds up.
    void paintBorder(QPainter &p, double radius, const BorderSide &s)
    {
        if (!s.color.isValid() || s.color.alpha() == 0 || s.width <= 0)
            return;
        const QTransform &t = p.deviceTransform();
        const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        const QRectF device = t.mapRect(card);
        // Card edges, border width and radius all have to land on whole device pixels, or plain
        // rectangles would not match an antialiased stroke. At a scale of 1.5 a radius of 12
        // becomes 18, but a width of 1 becomes 1.5, so the whole outline is stroked instead.
        const bool aligned = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
                             whole(device.left()) && whole(device.top()) && whole(device.right()) &&
                             whole(device.bottom()) && whole(s.width * t.m11()) && whole(s.width * t.m22()) &&
                             whole(radius * t.m11()) && whole(radius * t.m22());
        const double r = std::min({radius, card.width() / 2, card.height() / 2});
        // On a card no larger than two radii the corner squares would meet or overlap and leave no
        // straight run between them, so it also gets the whole stroke.
        if (!aligned || r != radius || card.width() <= 2 * r || card.height() <= 2 * r) {
            paintRoundedBox(p, card, radius, QColor(), s.color, s.width);
            return;
        }
        const QRectF corners[] = {
            QRectF(card.left(), card.top(), r, r), QRectF(card.right() - r, card.top(), r, r),
            QRectF(card.left(), card.bottom() - r, r, r), QRectF(card.right() - r, card.bottom() - r, r, r)};
        // A tile's key holds one scale and a colour but no opacity or composition mode, so other
        // painter states stroke the corners directly.
        if (t.m11() == t.m22() && p.opacity() == 1 &&
            p.compositionMode() == QPainter::CompositionMode_SourceOver) {
            // The corners stroked once, kept as tiles.
            const CornerTiles &tiles = keptCornerTiles(
                borderCorners, {.colour = s.color.rgba(), .radius = r, .width = s.width, .scale = t.m11()});
            for (int i = 0; i < 4; ++i)
                p.drawImage(corners[i].topLeft(), tiles[std::size_t(i)]);
        } else {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(s.color, s.width));
            p.setBrush(Qt::NoBrush);
            const double h = s.width / 2;
            const QRectF outline = card.adjusted(h, h, -h, -h);
            for (int i = 0; i < 4; ++i) {
                p.save();
                // Each corner is stroked inside its own square, so the straight ends of its path
                // do not spill into the runs filled below.
                p.setClipRect(corners[i], Qt::IntersectClip);
                p.drawPath(roundedCornerRun(outline, std::max(0.0, r - h), i));
                p.restore();
            }
            p.restore();
        }
        const double w = s.width;
        // The runs begin one radius in from the corners and the side runs stop one radius short of
        // them, so no pixel is painted twice. With a translucent colour an overlap would show as a
        // darker spot.
        p.fillRect(QRectF(card.left() + r, card.top(), card.width() - 2 * r, w), s.color);
        p.fillRect(QRectF(card.left() + r, card.bottom() - w, card.width() - 2 * r, w), s.color);
        // The side runs in pieces of 64 device rows: Qt hands a taller translucent
        // fill to its worker threads, and waking them costs more than a thin column.
        const double piece = 64 / t.m22();
        for (double y = card.top() + r; y < card.bottom() - r; y += piece) {
            // The last piece is cut to what remains: at scale 1 a side run of 150 is filled as 64,
            // 64 and 22.
            const double h = std::min(piece, card.bottom() - r - y);
            p.fillRect(QRectF(card.left(), y, w, h), s.color);
            p.fillRect(QRectF(card.right() - w, y, w, h), s.color);
        }
    }

    PanelChrome *m_chrome;
};

// The inside of the card, away from its rounded corners and edges, where the
// surface is one opaque colour: an opaque widget under the title bar and body,
// so that what lies under the card (the sheet's background, the frame's own
// surface) is not filled there only to be covered.
class PanelSurfacePlate : public QWidget {
public:
    explicit PanelSurfacePlate(PanelChrome *chrome) : QWidget(chrome), m_chrome(chrome)
    {
        // Tells Qt that this widget covers its whole region, so nothing beneath is painted there.
        // That holds only because placePlate() shows the plate for a surface of full alpha alone
        // and masks the corners away.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Rectangle by rectangle of the region to paint: each lies inside the
        // painter's clip and fills as plain memory, where the whole widget
        // would be clipped to the region (the plate's corners cut away) span
        // by span.
        QPainter p(this);
        const QColor surface = m_chrome->surface();
        for (const QRect &r : event->region())
            p.fillRect(r, surface);
    }

private:
    PanelChrome *m_chrome;
};

// ---------------------------------------------------------------------------
// The frame

PanelChrome::PanelChrome(PanelChromeOptions options, QWidget *child, QWidget *parent)
    : ThemedWidget(parent), m_options(std::move(options)), m_plate(nullptr)
{
    // Created first, so that it lies under every other part.
    m_plate = new PanelSurfacePlate(this);
    // Stays hidden until placePlate() finds a card that suits it.
    m_plate->hide();
    // Siblings stack in the order they are created, so the title bar lies over the body and the
    // edge over both.
    m_body = new QWidget(this);
    m_titleBar = new PanelTitleBar(this);
    m_edge = new PanelChromeEdge(this);
    setObjectName(QStringLiteral("solvane-panel-chrome"));
    m_body->setObjectName(QStringLiteral("solvane-panel-body"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A reserve changes the preferred height as well as the present layout, so the parent layout
    // has to be told too.
    PanelTitleReserve::onChanged(this, [this] {
        updateGeometry();
        relayout();
    });
    // The stale caption's stamp is worked out against the current clock, so a change of clock can
    // alter its text and the way it fits.
    QObject::connect(&UiContext::current(), &UiContext::clockChanged, this, [this] { relayout(); });
    if (child)
        setChild(child);
    else
        rebuildBody();
}

PanelChrome::~PanelChrome() = default;

namespace {

// Options that look the same: every field but the callbacks, of which only
// whether each is there (it decides the error line's buttons).
bool sameLook(const PanelChromeOptions &a, const PanelChromeOptions &b)
{
    // A field left out of this comparison would make setOptions() skip the layout when only that
    // field changes, so a new option that affects the picture has to be added here.
    return a.title == b.title && a.hasLinks == b.hasLinks && a.isStale == b.isStale &&
           a.staleTimestamp == b.staleTimestamp && a.hasError == b.hasError && a.isLoading == b.isLoading &&
           bool(a.onReport) == bool(b.onReport) && bool(a.onRetry) == bool(b.onRetry) &&
           a.errorMessage == b.errorMessage && a.loadingLabel == b.loadingLabel &&
           a.showTitle == b.showTitle && a.dense == b.dense && a.emphasis == b.emphasis &&
           a.surfaceColor == b.surfaceColor && a.suppressTitleSemantics == b.suppressTitleSemantics;
}

} // namespace

void PanelChrome::setOptions(PanelChromeOptions options)
{
    // The same look again, as a panel's new frames mostly give: the new
    // callbacks are taken and nothing is laid out again.
    const bool same = sameLook(m_options, options);
    // The comparison above has to come before this move, which replaces the old options.
    m_options = std::move(options);
    if (same) {
        // The error line holds its own copies of the callbacks and would go on calling the old
        // ones without this. It may exist while hidden, left from an earlier error, and is kept up
        // to date then as well.
        if (m_error)
            m_error->setContent(m_options.errorMessage.value_or(QStringLiteral("Data unavailable")),
                                m_options.onReport, m_options.onRetry);
        return;
    }
    rebuildBody();
    updateGeometry();
}

void PanelChrome::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // The frame owns its child: the previous one is deleted and the new one moves into the body.
    // The check above keeps the same pointer from being deleted and then used again. Passing null
    // leaves the body empty.
    delete m_child;
    m_child = child;
    if (child)
        child->setParent(m_body);
    rebuildBody();
    updateGeometry();
}

void PanelChrome::rebuildBody()
{
    // An error takes precedence over loading, and both over the child. The error and loading lines
    // are made when first needed and afterwards only hidden, and the child stays alive while one
    // of them is shown.
    const bool error = m_options.hasError;
    const bool loading = !error && m_options.isLoading;
    if (error && !m_error)
        m_error = new PanelErrorFlatline(m_body);
    if (loading && !m_loading)
        m_loading = new PanelAcquiringKardel(m_body);
    if (m_error) {
        m_error->setContent(m_options.errorMessage.value_or(QStringLiteral("Data unavailable")),
                            m_options.onReport, m_options.onRetry);
        m_error->setVisible(error);
    }
    if (m_loading) {
        m_loading->setLabel(m_options.loadingLabel);
        m_loading->setVisible(loading);
    }
    // Giving a widget a new parent hides it in Qt, so a child just set needs this call to appear.
    if (m_child)
        m_child->setVisible(!error && !loading);
    relayout();
    update();
}

QString PanelChrome::titleBarCaption() const
{
    // Visibility is asked relative to the frame, so the caption is reported even while the frame
    // itself is not on screen.
    return m_titleBar->isVisibleTo(this) ? m_titleBar->caption() : QString();
}

QRectF PanelChrome::cardRect() const
{
    // A raised card keeps its shadow inside the widget, under the card.
    return QRectF(0, 0, width(), std::max(0.0, height() - elevation().dialogElevation));
}

double PanelChrome::stripeWidth() const
{
    return m_options.emphasis && m_options.emphasis->stripe ? m_options.emphasis->stripe->width : 0;
}

std::optional<PanelChrome::Caption> PanelChrome::fitCaption(double width) const
{
    if (!m_options.isStale || !m_options.staleTimestamp)
        return std::nullopt;
    const QString stamp = SolvaneFormats::stampShort(*m_options.staleTimestamp, SolvaneClock::nowOf(this));
    const QString forms[] = {QStringLiteral("Data from ") + stamp, QStringLiteral("From ") + stamp};
    const double w = titleWidthOf(spacing(), false, m_options.hasLinks, width);
    // Fewer lines count for more than longer wording: both texts are tried on one line before
    // either may take two. "From" on one line therefore wins over "Data from" on two, and if even
    // the short text needs more than two lines there is no caption.
    for (int lines : {1, 2}) {
        for (const QString &text : forms) {
            PaintedText t = PaintedText::forWidget(this, captionStyleOf(typography()), text, lines);
            t.layout(w);
            if (!t.didExceedMaxLines())
                return Caption{text, t.height()};
        }
    }
    return std::nullopt;
}

PanelTitleBarFit PanelChrome::fitFor(PanelTitleBarForm form, double width, double maxHeight,
                                     const std::optional<Caption> &caption) const
{
    if (form == PanelTitleBarForm::none)
        return PanelTitleBarFit::noBar();
    const bool dense = form == PanelTitleBarForm::dense;
    const auto &s = spacing();
    const auto &t = typography();
    const double minBar = dense ? s.titleBarHeightCompact : s.titleBarHeight;
    // An unlimited height needs no fitting, so the title is not measured: the bar gets its full
    // number of lines, and the caption if there is one.
    if (unbounded(maxHeight))
        return {form, !dense && caption.has_value(), dense ? 1 : 2, std::nullopt, kInf};
    const double tw = titleWidthOf(s, dense, m_options.hasLinks, width);
    const QString title = m_options.title;
    // Handed to fitTitleBar() so that the fitting itself needs no widget. It measures at the width
    // the bar will paint at, with the chevron's room already taken off.
    const TitleMeasure measure = [&](int lines, double scale) {
        return titleHeight(t, dense, title, lines, scale, tw);
    };
    const double captionHeight = !dense && caption ? caption->height : 0;
    return fitTitleBar(form, TextScale::of(this), measure, minBar, titleStyleOf(t).size, maxHeight,
                       captionHeight, 11 * t.scale);
}

double PanelChrome::titleBarHeightFor(const PanelTitleBarFit &fit, double width,
                                      const std::optional<Caption> &caption) const
{
    if (fit.form == PanelTitleBarForm::none)
        return 0;
    const bool dense = fit.form == PanelTitleBarForm::dense;
    const auto &s = spacing();
    const double minBar = dense ? s.titleBarHeightCompact : s.titleBarHeight;
    const double tw = titleWidthOf(s, dense, m_options.hasLinks, width);
    double content = titleHeight(typography(), dense, m_options.title, fit.titleMaxLines,
                                 fit.titleScaler.value_or(TextScale::of(this)), tw);
    if (fit.showSubtitle && !dense && caption)
        content += caption->height;
    double reserved = 0;
    if (!dense) {
        // Only the standard form honours a reserve; a dense bar keeps to its content and its own
        // minimum.
        if (const auto lines = PanelTitleReserve::maybeOf(this))
            reserved = standardTitleBarHeight(this, *lines);
    }
    // The reserve raises the lower limit but cannot exceed the budget. With a minimum of 40,
    // content of 34 and a reserve of 58, a budget of 192 gives a bar of 58 and a budget of 50
    // gives one of 50.
    const double lower = std::max(minBar, std::min(reserved, fit.maxHeight));
    return std::min(std::max(content, lower), fit.maxHeight);
}

// Recomputes the frame from its current size and options. The order matters: the form comes from
// the height, the caption is fitted only for the standard form, the fit needs both, the bar's
// height needs the fit, and the body takes what is left. The masks come after the geometry because
// they depend on the parts' positions.
void PanelChrome::relayout()
{
    const QRectF card = cardRect();
    const double stripe = stripeWidth();
    // An emphasis stripe takes its width from the left, so the title bar and body begin after it
    // while the border still goes round the whole card.
    const QRectF body = card.adjusted(stripe, 0, 0, 0);
    const auto &s = spacing();
    const PanelTitleBarForm form = resolveTitleBar(m_options.dense, m_options.showTitle, s.titleBarHeight,
                                                   s.titleBarHeightCompact, body.height());
    const auto caption = form == PanelTitleBarForm::standard ? fitCaption(body.width()) : std::nullopt;
    m_fit = fitFor(form, body.width(), body.height(), caption);
    // Rounded to a whole height so that the bar's lower edge and the body's upper edge fall on the
    // same pixel row.
    const double bar = std::round(titleBarHeightFor(m_fit, body.width(), caption));

    m_titleBar->setContent(m_options.title, m_options.hasLinks,
                           caption ? std::optional<QString>(caption->text) : std::nullopt, m_fit);
    m_titleBar->setVisible(m_fit.form != PanelTitleBarForm::none);
    m_titleBar->setGeometry(QRectF(body.left(), body.top(), body.width(), bar).toRect());
    m_body->setGeometry(QRectF(body.left(), body.top() + bar, body.width(), body.height() - bar).toRect());
    // In the body's own coordinates. The child and the two state lines each get the full area,
    // hidden or not, since only one of them shows at a time.
    const QRect inner = m_body->rect();
    for (QWidget *w : {static_cast<QWidget *>(m_child.data()), static_cast<QWidget *>(m_error),
                       static_cast<QWidget *>(m_loading)}) {
        if (w)
            w->setGeometry(inner);
    }
    // Content in the body can look up which bar it sits under. When the form is unchanged this
    // notifies nobody.
    PanelTitleBarScope::provide(m_body, m_fit.form);
    // A frame too short for its title bar still announces the title.
    const bool labelBody = m_options.showTitle && m_fit.form == PanelTitleBarForm::none &&
                           !m_options.suppressTitleSemantics && !m_options.title.isEmpty();
    // Set to an empty name when the title bar shows, so that the title is not announced twice.
    m_body->setAccessibleName(labelBody ? m_options.title : QString());

    // Content is clipped to the rounded card.
    QPainterPath shape;
    // The outline is in the frame's coordinates and is shifted by each part's position into that
    // part's own, so pos() has to be final here.
    shape.addRoundedRect(card, elevation().radiusPanel, elevation().radiusPanel);
    m_titleBar->setMask(QRegion(shape.translated(-m_titleBar->pos()).toFillPolygon().toPolygon()));
    m_body->setMask(QRegion(shape.translated(-m_body->pos()).toFillPolygon().toPolygon()));
    m_edge->card = card;
    m_edge->setGeometry(rect());
    // Keeps the border above the other parts of the frame.
    m_edge->raise();
    m_edge->update();
    placePlate(card);
}

// An explicit colour comes first; otherwise the choice depends on whether the frame lies within
// another surface. The card, the plate and the plate's opacity check all read the colour here, so
// the plate cannot be told apart from the card around it.
QColor PanelChrome::surface() const
{
    return m_options.surfaceColor.value_or(NestedSurfaceScope::isNested(this) ? colors().surfaceVariant
                                                                              : colors().surface);
}

void PanelChrome::placePlate(const QRectF &card)
{
    // A pixel in from the card's edges and clear of its corners, the surface
    // covers every pixel whole at any pixel ratio. An emphasis paints over the
    // surface, and a translucent surface shows what is under it: no plate then.
    const int corner = int(std::ceil(elevation().radiusPanel)) + 1;
    // For a card of 200 by 100 with radius 12 the plate is 198 by 98 and each corner cut is 13, so
    // a plate no wider or higher than 26 would have nothing useful left and is hidden.
    const QRect inner = card.toAlignedRect().adjusted(1, 1, -1, -1);
    const bool emphasised = m_options.emphasis && (m_options.emphasis->fill || m_options.emphasis->stripe);
    // The last test finds a card that does not lie on whole coordinates, as with a fractional
    // elevation: its outward rounding then differs from its nearest one, and the plate could reach
    // past the card's true edge.
    if (emphasised || surface().alpha() != 255 || inner.width() <= 2 * corner ||
        inner.height() <= 2 * corner || card.toAlignedRect() != card.toRect()) {
        m_plate->hide();
        return;
    }
    m_plate->setGeometry(inner);
    // Starts from the full rectangle and takes a square out of each corner, which leaves a cross
    // shape clear of the card's curves.
    QRegion shape(m_plate->rect());
    const int w = inner.width(), h = inner.height();
    for (const QPoint &at :
         {QPoint(0, 0), QPoint(w - corner, 0), QPoint(0, h - corner), QPoint(w - corner, h - corner)})
        shape -= QRegion(QRect(at, QSize(corner, corner)));
    m_plate->setMask(shape);
    m_plate->lower();
    m_plate->show();
    m_plate->update();
}

void PanelChrome::resizeEvent(QResizeEvent *)
{
    relayout();
}

void PanelChrome::appearanceChanged()
{
    // Spacing, type and radius may all have changed, so the parts are placed again before the base
    // class handles the change.
    relayout();
    ThemedWidget::appearanceChanged();
}

QSize PanelChrome::sizeHint() const
{
    // The child's width counts only while the child is what shows, and then at least 120; an
    // error, a loading line or an empty body asks for 240.
    const int w = m_child && !m_options.hasError && !m_options.isLoading
                      ? std::max(120, m_child->sizeHint().width())
                      : 240;
    return QSize(w, heightForWidth(w));
}

// Follows the steps of relayout() with no height limit, so the title is neither shrunk nor
// dropped, and adds the natural height of whatever the body shows, in the same precedence as
// rebuildBody(). The stripe comes off the width first, as it does there.
int PanelChrome::heightForWidth(int width) const
{
    const double w = width - stripeWidth();
    const auto &s = spacing();
    const PanelTitleBarForm form = resolveTitleBar(m_options.dense, m_options.showTitle, s.titleBarHeight,
                                                   s.titleBarHeightCompact, kInf);
    const auto caption = form == PanelTitleBarForm::standard ? fitCaption(w) : std::nullopt;
    const PanelTitleBarFit fit = fitFor(form, w, kInf, caption);
    double h = titleBarHeightFor(fit, w, caption);
    if (m_options.hasError && m_error)
        h += m_error->naturalHeight(w);
    else if (m_options.isLoading && m_loading)
        h += m_loading->naturalHeight(w);
    else if (m_child)
        h += m_child->hasHeightForWidth() ? m_child->heightForWidth(int(w)) : m_child->sizeHint().height();
    // The elevation is added back because cardRect() takes it off for the shadow, and the sum is
    // rounded up: a bar of 40, a child of 100.5 and an elevation of 4 give 145.
    return int(std::ceil(h + elevation().dialogElevation));
}

void PanelChrome::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const double radius = elevation().radiusPanel;
    // The shadow is a stack of copies of the card, each one lower than the last: an elevation of 3
    // draws them at 1, 2 and 3, the last ending at the widget's bottom edge. The card itself is
    // drawn afterwards and covers all but the strip below it.
    for (int i = 1; i <= int(elevation().dialogElevation); ++i)
        paintRoundedBox(p, card.translated(0, i), radius, elevation().shadowColor);
    paintRoundedBox(p, card, radius, surface());
    if (m_options.emphasis && (m_options.emphasis->fill || m_options.emphasis->stripe)) {
        QPainterPath shape;
        shape.addRoundedRect(card, radius, radius);
        // Fill and stripe are plain rectangles, so the clip gives them the card's rounded corners.
        // The stripe is drawn after the fill and so lies on top of it.
        p.setClipPath(shape);
        if (m_options.emphasis->fill)
            p.fillRect(card, *m_options.emphasis->fill);
        if (const auto &stripe = m_options.emphasis->stripe)
            p.fillRect(QRectF(card.left(), card.top(), stripe->width, card.height()), stripe->color);
    }
}

} // namespace vo

#include "moc_panel_chrome.cpp"
