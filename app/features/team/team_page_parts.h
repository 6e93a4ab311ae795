#pragma once

// The pieces the site team page and a partner's team page share: a member's
// row, the refresh control and the one-row notice card.

#include "app/design_system/components/controls/solvane_member_row.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace vo {

class PullToRefresh;

class SolvaneSettingCard;
struct RosterEntry;

// The row of one roster entry; without `onTap` (the member is busy) it ignores
// taps and takes no focus. The partner page adds the origin pill; the site
// page shows on-call pills instead (origins are told by its groups).
SolvaneMemberRow *teamMemberRow(const RosterEntry &entry, TeamRowDensity density, const QDateTime &now,
                                bool withOriginPill, std::function<void()> onTap, const QString &key);

// A square icon button of the minimum tap size with the refresh glyph. A tap
// runs the page's refresh through pull; while any refresh of pull runs, the
// glyph turns and taps do nothing, and the pull's own indicator stays hidden
// for a refresh started here.
SolvaneControl *teamRefreshControl(PullToRefresh *pull, const QString &key, const QString &label,
                                   double glyphSize, bool bordered);

// Says that the read a stale note's tap started failed again ("Still
// couldn't refresh — showing the last known " + what): the page looks as it
// did, and the tap would seem to have done nothing.
void tellStillStale(QWidget *anchor, const QString &what);

// A card with one read-only row: title, text and a leading glyph.
SolvaneSettingCard *teamNoticeCard(const QString &title, const QString &text, char16_t glyph, const QString &key);

} // namespace vo
