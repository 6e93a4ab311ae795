#pragma once

// The last hour of an alert's evidence, as the focused alert card draws it:
// the values, where they first went past the limit, and a caption and a limit
// line that say which hour that is.

#include "app/design_system/formats/solvane_formats.h"
#include "app/features/alert_screens/alert_evidence.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vo::alert_screens {

struct FocusEvidence {
    std::optional<int> crossingIndex; // into values
    QString windowCaption;            // "Last 1 h", "Since 9:40 AM", "Cached · hour to 7:00 AM"
    double limit = 0;
    QString limitLine;          // "limit 90.0% · crossed 9:42 AM"
    std::vector<double> values; // oldest first
    bool operator==(const FocusEvidence &) const = default;
};

// None without a breach or with fewer than two samples in the hour (which
// ends at the fetch for cached data, else at now).
std::optional<FocusEvidence> focusEvidenceFor(const AlertEvidence &evidence, const QDateTime &now,
                                              const QTimeZone &zone = SolvaneFormats::localZone());

} // namespace vo::alert_screens
