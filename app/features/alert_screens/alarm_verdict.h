#pragma once

// The one-line judgement at the top of the alerts screen: a short title ("All
// clear", "2 critical alarms standing") and a sentence in which alert names
// stand out. Pure: the hero calls it on every rebuild with the screen's clock.

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alerts/alert.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vo::alert_screens {

// Only allClear changes the hero's look.
enum class AlarmVerdictKind { allClear, quiet, acknowledged, standing };

// "AlarmVerdictKind.allClear", …
QString alarmVerdictKindText(AlarmVerdictKind kind);

// Part of the sentence: an alert name (emphasised) or the words between names.
struct VerdictSpan {
    bool emphasis = false;
    QString text;
    bool operator==(const VerdictSpan &) const = default;
};

struct AlarmVerdict {
    QString title;
    AlarmVerdictKind kind = AlarmVerdictKind::allClear;
    std::vector<VerdictSpan> spans; // never empty
    // The spans joined.
    QString sentence() const;
    bool operator==(const AlarmVerdict &) const = default;
};

// `alerts` in the active list's priority order (the first one is the worst
// unacknowledged alarm whenever any is unacknowledged); `unwatched` readings
// outside limits that no rule watches; `listed` the fingerprints the list
// shows as standing. Clock texts are in `zone`; `viewer` is who reads it (an
// acknowledgement of theirs is "Acked by you"), `people` whom it can name;
// `muteKeys` are the viewer's mutes: a shelved or muted alarm is never the one
// the verdict leads with.
AlarmVerdict alarmVerdict(const std::vector<alerts::Alert> &alerts, int unwatched,
                          const std::optional<QDateTime> &lastResolved, const QDateTime &now,
                          const QSet<QString> &listed, const QTimeZone &zone = SolvaneFormats::localZone(),
                          const std::optional<QString> &viewer = std::nullopt,
                          const QSet<QString> &muteKeys = {}, const KnownPeople &people = {});

} // namespace vo::alert_screens
