/*
 * Puts a recorder's pens and visible window into sentences: a head with the count of drawn pens,
 * the span and its two ends, then one sentence per drawn pen. For each pen the newest usable
 * sample inside the window is found, written out and tested against the pen's thresholds, whose
 * colours the palette sorts into families. No state is kept between calls.
 */
#include "app/rendering/instruments/recorder_description.h"

#include "app/rendering/instruments/recorder_layout.h"
#include "app/rendering/instruments/recorder_shading.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr double kOneDayMs = 86'400'000;

QString counted(long long n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString lowerFamilyWord(SafetyFamily family)
{
    // Neutral does not get here: recorderLimitCrossed returns nothing for it.
    return family == SafetyFamily::alarm ? QStringLiteral("alarm") : QStringLiteral("warning");
}

// The pen's last sample with a value inside the view, and whether it is the
// pen's latest reading of all.
struct InView {
    const RecorderPoint *point = nullptr;
    // Decides whether the pen's ready-made value text may be quoted or the sample is formatted
    // afresh.
    bool latest = false;
};

InView latestInView(const RecorderSeries &pen, double startMs, double endMs)
{
    // The binary search needs samples in ascending time. It finds the first one past the window's
    // end, and the walk goes back from there over gaps: with samples at 10, 20 (no value) and 30
    // and a window of 5 to 25, it skips 20 and returns 10.
    const auto points = pen.points.span();
    auto it = std::upper_bound(points.begin(), points.end(), endMs,
                               [](double t, const RecorderPoint &p) { return t < double(p.timeMs); });
    while (it != points.begin()) {
        --it;
        if (double(it->timeMs) < startMs)
            break;
        if (it->hasValue() && std::isfinite(it->value)) {
            const std::optional<RecorderPoint> last = pen.last();
            return {&*it, last && last->timeMs == it->timeMs};
        }
    }
    return {};
}

QString formatted(const RecorderSeries &pen, double value, std::optional<int> decimals)
{
    return pen.format ? pen.format(value, decimals) : QString::number(value, 'f', decimals.value_or(1));
}

} // namespace

std::optional<RecorderLimitCrossed> recorderLimitCrossed(const RecorderSeries &pen, double value,
                                                         const VorantisColors &palette)
{
    if (!std::isfinite(value) || pen.thresholds.empty())
        return std::nullopt;
    // Sorted on a copy, as the band search needs ascending edges. A step without a value counts as
    // minus infinity, so every finite reading reaches it.
    std::vector<RecorderThreshold> steps = pen.thresholds;
    const auto at = [](const RecorderThreshold &t) {
        return t.value.value_or(-std::numeric_limits<double>::infinity());
    };
    std::stable_sort(steps.begin(), steps.end(),
                     [&](const RecorderThreshold &a, const RecorderThreshold &b) { return at(a) < at(b); });
    // The band the reading stands in: the last step at or below it.
    std::optional<std::size_t> band;
    for (std::size_t i = 0; i < steps.size() && at(steps[i]) <= value; ++i)
        band = i;
    if (!band)
        return std::nullopt;
    const auto familyAt = [&](std::size_t i) { return familyOf(palette, steps[i].color); };
    const SafetyFamily family = familyAt(*band);
    if (family == SafetyFamily::neutral)
        return std::nullopt;
    // The normal side gives the direction, and below wins if both sides have a normal band. With
    // steps alarm (no value), normal from 10 and alarm from 80, a reading of 85 is above 80, and a
    // reading of 5 is below 10.
    bool normalBelow = false;
    for (std::size_t i = 0; i < *band; ++i)
        normalBelow = normalBelow || familyAt(i) == SafetyFamily::neutral;
    bool normalAbove = false;
    for (std::size_t i = *band + 1; i < steps.size(); ++i)
        normalAbove = normalAbove || familyAt(i) == SafetyFamily::neutral;
    std::optional<double> edge;
    bool above = true;
    if (normalBelow) {
        edge = steps[*band].value;
    } else if (normalAbove) {
        // The index is in range, since normalAbove was found at a step past the band.
        edge = steps[*band + 1].value;
        above = false;
    }
    if (!edge || !std::isfinite(*edge))
        return std::nullopt;
    const std::optional<int> decimals =
        pen.decimals ? std::optional<int>(int(*pen.decimals)) : std::optional<int>(limitLabelDecimals(*edge));
    return RecorderLimitCrossed{*edge, formatted(pen, *edge, decimals), above, family};
}

QString recorderSpanWords(double spanMs)
{
    // A negative span counts as zero. Each unit runs on past one of the next, so 80 seconds stay
    // seconds, while 90 seconds are 1.5 minutes and round to "2 minutes"; 48 hours become "2
    // days".
    const double seconds = std::max(0.0, spanMs) / 1000;
    if (seconds < 90)
        return counted(std::llround(seconds), "second", "seconds");
    const double minutes = seconds / 60;
    if (minutes < 90)
        return counted(std::llround(minutes), "minute", "minutes");
    const double hours = minutes / 60;
    if (hours < 48)
        return counted(std::llround(hours), "hour", "hours");
    return counted(std::llround(hours / 24), "day", "days");
}

QString recorderChartDescription(const std::vector<RecorderSeries> &pens, double viewStartMs,
                                 double viewEndMs, bool isStale, const VorantisColors &palette)
{
    std::vector<const RecorderSeries *> drawn;
    int hidden = 0;
    for (const RecorderSeries &pen : pens) {
        if (pen.isSetpoint)
            continue;
        if (pen.visible)
            drawn.push_back(&pen);
        else
            ++hidden;
    }
    if (drawn.empty() || !(viewEndMs > viewStartMs))
        return QStringLiteral("No data.");
    const double span = viewEndMs - viewStartMs;
    // The axis's own texts; a window of a day or less that runs over midnight
    // says the days too, as the axis of a longer window does.
    const qint64 startMs = qint64(viewStartMs);
    const qint64 endMs = qint64(viewEndMs);
    const bool overMidnight =
        QDateTime::fromMSecsSinceEpoch(startMs).date() != QDateTime::fromMSecsSinceEpoch(endMs).date();
    // One millisecond over a day is enough to get the longer label form: 22:00 to 02:00 spans 4
    // hours but is labelled as 86,400,001 ms. The spoken span still uses the true length.
    const double labelSpan = overMidnight ? std::max(span, kOneDayMs + 1) : span;
    QStringList sentences;
    QString head = counted(qsizetype(drawn.size()), "series", "series") + QStringLiteral(" over ") +
                   recorderSpanWords(span) + QStringLiteral(", ") + recorderAxisLabel(startMs, labelSpan) +
                   QStringLiteral(" to ") + recorderAxisLabel(endMs, labelSpan);
    if (hidden > 0)
        head += QStringLiteral(", ") + counted(hidden, "more series hidden", "more series hidden");
    sentences << head;
    if (isStale)
        sentences << QStringLiteral("The data are stale");
    for (const RecorderSeries *pen : drawn) {
        const QString name = pen->seriesShort.isEmpty() ? pen->name : pen->seriesShort;
        const InView reading = latestInView(*pen, viewStartMs, viewEndMs);
        if (!reading.point) {
            sentences << name + QStringLiteral(": no reading in view");
            continue;
        }
        const double v = reading.point->value;
        // The pen's own text belongs to its latest reading, so an older sample in a panned window
        // is formatted from its value, as is one whose text is just a dash.
        QString line = name + QStringLiteral(": ") +
                       (reading.latest && pen->valueText != QStringLiteral("\u2014")
                            ? pen->valueText
                            : formatted(*pen, v, pen->decimals ? int(*pen->decimals) : 1));
        if (const auto crossed = recorderLimitCrossed(*pen, v, palette))
            line += (crossed->above ? QStringLiteral(", above the ") : QStringLiteral(", below the ")) +
                    lowerFamilyWord(crossed->family) + QStringLiteral(" limit ") + crossed->label;
        sentences << line;
    }
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.');
}

} // namespace vo
