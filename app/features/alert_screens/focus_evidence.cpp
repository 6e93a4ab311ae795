/*
 * Cuts an alert's samples down to one hour and turns them into the values and two lines of text.
 * The window is chosen first, then scanned for the first value past the limit, and the captions
 * are worded from both results. Samples must come oldest first, because the scan and the captions
 * rely on that order.
 */
#include "app/features/alert_screens/focus_evidence.h"

#include <cmath>

namespace vo::alert_screens {

std::optional<FocusEvidence> focusEvidenceFor(const AlertEvidence &evidence, const QDateTime &now,
                                              const QTimeZone &zone)
{
    if (!evidence.breach)
        return std::nullopt;
    const overview::BreachInfo &breach = *evidence.breach;
    const QDateTime end = evidence.fromCache ? evidence.fetchedAt : now;
    const QDateTime start = end.addSecs(-3600);
    std::vector<const EvidenceSample *> window;
    for (const EvidenceSample &s : evidence.samples)
        if (s.at >= start)
            window.push_back(&s);
    if (window.size() < 2)
        return std::nullopt;

    FocusEvidence f;
    f.limit = breach.limit;
    f.values.reserve(window.size());
    for (const EvidenceSample *s : window)
        f.values.push_back(s->value);
    for (std::size_t i = 0; i < f.values.size(); ++i) {
        const double v = f.values[i];
        // Gaps stay in the values and are only passed over here, so the crossing index still
        // matches both values and window.
        if (std::isnan(v))
            continue;
        // An upper limit counts as crossed on reaching it, a lower one only below it: at limit 90,
        // a value of 90 crosses the upper but not the lower.
        if (breach.isUpper ? v >= breach.limit : v < breach.limit) {
            f.crossingIndex = int(i);
            break;
        }
    }

    // The hour is whole when the oldest sample is no later than its start. For an hour ending at
    // 10:00, a first sample at 9:40 gives "Since" instead.
    const bool wholeHour = !(evidence.samples.front().at > start);
    const QString firstClock = SolvaneFormats::clockTime(window.front()->at, zone);
    if (evidence.fromCache)
        f.windowCaption = wholeHour ? QStringLiteral("Cached · hour to ") +
                                          SolvaneFormats::clockTime(evidence.fetchedAt, zone)
                                    : QStringLiteral("Cached · since ") + firstClock;
    else
        f.windowCaption = wholeHour ? QStringLiteral("Last 1 h") : QStringLiteral("Since ") + firstClock;

    const auto &format = evidence.reading.formatValue;
    f.limitLine = QStringLiteral("limit ") + (format ? format(breach.limit) : QString::number(breach.limit));
    if (!f.crossingIndex)
        f.limitLine += QStringLiteral(" · not crossed in this window");
    else if (*f.crossingIndex == 0)
        f.limitLine += QStringLiteral(" · past it the whole window");
    else
        f.limitLine += QStringLiteral(" · crossed ") +
                       SolvaneFormats::clockTime(window[std::size_t(*f.crossingIndex)]->at, zone);
    return f;
}

} // namespace vo::alert_screens
