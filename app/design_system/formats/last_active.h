#pragma once

// When a person was last active, as the team screens and the view-as picker
// tell it: a short label ("5m ago", "Yesterday 2:05 PM", "Mar 4"), the half of
// a roster row's second line, the phrase a screen reader speaks, the full date
// for a person's sheet and the presence dot of their avatar. Every function
// takes now and the zone that dates are read in (the device's unless a test
// fixes one), so any moment can be worded.

#include "app/design_system/formats/solvane_formats.h"
#include "app/domain/entities/account_state.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vo {

enum class AvatarPresence;

// The backend records last-seen times from midnight UTC, 12 October 2026: a
// person with none may still have been active before then.
extern const QDateTime kActivityTrackedSince;

using OptionalInstant = std::optional<QDateTime>;

// "Just now", "5m ago", "23h ago", "Yesterday 2:05 PM", "Mar 4", "Mar 4, 2025";
// without an instant "Never" for someone who never signed in, else "Before Oct 12".
QString lastActiveLabel(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn = true,
                        const QTimeZone &zone = SolvaneFormats::localZone());
// "Active just now", "Active 5m ago" within a day; the label alone after that.
QString lastActiveRowText(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn,
                          const QTimeZone &zone = SolvaneFormats::localZone());
// "last active 5m ago", "never active", "not active since Oct 12".
QString lastActiveSpoken(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn = true,
                         const QTimeZone &zone = SolvaneFormats::localZone());
// Both of the above for one instant, the label worked out once (lists of many people).
struct LastActiveWords {
    QString rowText;
    QString spoken;
};
LastActiveWords lastActiveWords(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn,
                                const QTimeZone &zone = SolvaneFormats::localZone());
// "Mar 4, 2026 · 2:05 PM"; without an instant "Never" or "Before Oct 12, 2026".
QString lastActiveAbsolute(const OptionalInstant &at, const QDateTime &now, bool neverSignedIn = true,
                           const QTimeZone &zone = SolvaneFormats::localZone());
// Inactive for a disabled account; active when seen within the last ten minutes.
AvatarPresence avatarPresenceFor(bool enabled, const OptionalInstant &lastSeen, const QDateTime &now,
                                 AccountState state);

} // namespace vo
