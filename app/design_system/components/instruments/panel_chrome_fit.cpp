/*
 * Works out how a panel's title bar and error body adapt to the room they get. A bar is fitted in
 * two steps: resolveTitleBar picks a form from the height, then fitTitleBar keeps that form and
 * gives up the subtitle, the second line and finally type size until the measured text fits, or
 * drops the bar. The metric helpers at the top are shared with the painting widgets; if one side
 * stopped using them, text could wrap differently from how it was measured. The two scopes hold a
 * value per widget, which lookups read from the nearest provider.
 */
#include "app/design_system/components/instruments/panel_chrome.h"

#include "app/design_system/components/instruments/panel_chrome_parts.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"

#include <algorithm>
#include <cmath>

namespace vo {

namespace panel_chrome {

namespace {

constexpr double kUnboundedMeasureWidth = 1'000'000;

const ScopeKey<PanelTitleBarForm> kTitleBarScope{"panel title bar"};
const ScopeKey<int> kReserveScope{"panel title reserve"};

} // namespace

// NaN counts as unbounded too, since isfinite is false for it.
bool unbounded(double v)
{
    return !std::isfinite(v);
}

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

// Width left for the title after both pads and, with links, the gap and chevron. A 200 wide bar
// with pad 12, gap 4 and chevron 16 leaves 156; a bar narrower than its pads gives 0.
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
    // The dense box is counted from lines, not font metrics: one line of size 12 at scale 1 gives
    // 13.8. A layout with no lines still counts as one.
    if (dense)
        return std::max(1, text.lineCount) * kDenseLineHeight * titleStyleOf(t).size * scale;
    return text.height;
}

double measureWidth(double w)
{
    return unbounded(w) ? kUnboundedMeasureWidth : std::max(0.0, w);
}

} // namespace panel_chrome

using namespace panel_chrome;

// ---------------------------------------------------------------------------
// Fit value and scopes

PanelTitleBarFit PanelTitleBarFit::copyWith(std::optional<int> maxLines, std::optional<double> scaler) const
{
    // A copy loses the subtitle whatever is passed, and a null argument keeps the present value,
    // so it cannot clear a scaler.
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
    // Indexed by the enum's value, so the order must follow its enumerators.
    static const char *const forms[] = {"none", "dense", "standard"};
    return QStringLiteral("PanelTitleBarFit(%1, subtitle: %2, lines: %3, scaler: %4, max: %5)")
        .arg(QLatin1String(forms[int(form)]), showSubtitle ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(titleMaxLines)
        .arg(titleScaler ? QString::number(*titleScaler) : QStringLiteral("none"),
             unbounded(maxHeight) ? QStringLiteral("infinity") : QString::number(maxHeight));
}

void PanelTitleBarScope::provide(QWidget *scope, PanelTitleBarForm form)
{
    if (!scope)
        return;
    auto &scopes = UiContext::current().scope(kTitleBarScope);
    if (const auto *old = scopes.at(scope); old && *old == form)
        return;
    scopes.set(scope, form);
}

std::optional<PanelTitleBarForm> PanelTitleBarScope::maybeOf(const QWidget *widget)
{
    if (const auto *form = UiContext::current().scope(kTitleBarScope).nearest(widget))
        return *form;
    return std::nullopt;
}

void PanelTitleBarScope::onChanged(QWidget *receiver, std::function<void()> fn)
{
    UiContext::current().scope(kTitleBarScope).listen(receiver, std::move(fn));
}

void PanelTitleReserve::provide(QWidget *scope, std::optional<int> lines)
{
    if (!scope)
        return;
    auto &scopes = UiContext::current().scope(kReserveScope);
    const int *old = scopes.at(scope);
    // A missing entry and a null request compare equal here, so clearing what was not set does
    // nothing.
    if ((old ? std::optional<int>(*old) : std::nullopt) == lines)
        return;
    if (lines)
        scopes.set(scope, *lines);
    else
        scopes.clear(scope);
}

std::optional<int> PanelTitleReserve::maybeOf(const QWidget *widget)
{
    if (const int *lines = UiContext::current().scope(kReserveScope).nearest(widget))
        return *lines;
    return std::nullopt;
}

void PanelTitleReserve::onChanged(QWidget *receiver, std::function<void()> fn)
{
    UiContext::current().scope(kReserveScope).listen(receiver, std::move(fn));
}

// ---------------------------------------------------------------------------
// Pure fitting

PanelTitleBarForm PanelChrome::resolveTitleBar(bool dense, bool showTitle, double standardMin,
                                               double denseMin, double maxHeight)
{
    if (!showTitle)
        return PanelTitleBarForm::none;
    if (unbounded(maxHeight))
        return dense ? PanelTitleBarForm::dense : PanelTitleBarForm::standard;
    // With minimums of 40 and 24, a height of 48 gives standard, 47 falls to dense and 31 to none.
    if (!dense && maxHeight >= standardMin + kBarSlack)
        return PanelTitleBarForm::standard;
    if (maxHeight >= denseMin + kBarSlack)
        return PanelTitleBarForm::dense;
    return PanelTitleBarForm::none;
}

PanelTitleBarFit PanelChrome::fitTitleBar(PanelTitleBarForm form, double textScale,
                                          const TitleMeasure &measure, double minBar, double fontSize,
                                          double maxHeight, double captionHeight, double minFontSize)
{
    if (form == PanelTitleBarForm::none)
        return PanelTitleBarFit::noBar();
    const bool dense = form == PanelTitleBarForm::dense;
    // The slack comes off once, here: 60 becomes 52, which is also the maxHeight stored in the
    // fit.
    const double budget = unbounded(maxHeight) ? kInf : maxHeight - kBarSlack;
    const int baseLines = dense ? 1 : 2;
    const PanelTitleBarFit base{form, captionHeight > 0, baseLines, std::nullopt, budget};
    if (unbounded(budget))
        return base;
    // No title can make the bar lower than its minimum.
    if (minBar > budget)
        return PanelTitleBarFit::noBar();
    const auto fits = [&](double h) { return std::max(minBar, h) <= budget; };

    const double full = measure(baseLines, textScale);
    if (fits(captionHeight + full))
        return base;
    // Dropping the caption helps only when there is one; otherwise this would repeat the test
    // above.
    if (captionHeight > 0 && fits(full))
        return base.copyWith(std::nullopt, std::nullopt);
    const double oneLine = measure(1, textScale);
    if (fits(oneLine))
        return base.copyWith(1, std::nullopt);

    // Shrink, starting near the size whose line would just fit the budget.
    const double scaled = fontSize * textScale;
    // Guards the divisions below by oneLine and fontSize.
    if (fontSize <= 0 || scaled <= 0 || oneLine <= 0)
        return PanelTitleBarFit::noBar();
    // The first guess assumes height follows size: 14 at scale 1, with a 20 high line and a budget
    // of 15, starts at 10.5. Real line heights may not shrink so evenly, so each size is measured
    // before stepping down by half. The scaler is relative to the unscaled font size, so it takes
    // the place of the text scale.
    for (double size = std::min(scaled, scaled * budget / oneLine); size >= minFontSize; size -= 0.5) {
        const double scaler = size / fontSize;
        if (fits(measure(1, scaler)))
            return base.copyWith(1, scaler);
    }
    return PanelTitleBarFit::noBar();
}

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
    // Height 83 leaves 59 inside and gives the compact form, 84 leaves 60 and the full one. The
    // compact return leaves the other fields at their defaults.
    if (!unbounded(height) && h < kFullFormMin) {
        l.full = false;
        return l;
    }
    // The extra is near zero when the message fits on one line. At height 100, 76 remain inside,
    // so an extra of 16 is granted and 17 is not.
    if (twoLineExtra > 0.5 && (unbounded(height) || h - twoLineExtra >= kFullFormMin)) {
        l.messageLines = 2;
        h -= twoLineExtra;
    }
    // Tested after the second line took its share, so a wrapped message can cost the buttons.
    const bool room = h >= 108 && w >= 156;
    l.showRetry = hasRetry && room;
    // Retry has priority: beside it report needs an inner width of 312, alone 156.
    l.showReport = hasReport && room && (!hasRetry || w >= 312);
    return l;
}

} // namespace vo
