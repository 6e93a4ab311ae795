#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vo {

// One release's changes as users see them; an entry without bullets changed
// nothing a user would notice.
struct ReleaseNoteEntry {
    int seq = 0;
    QString date; // "2026-10-07"; not shown
    QStringList bullets;
    bool operator==(const ReleaseNoteEntry &) const = default;
};

// The notes compiled into this build, in no particular order.
const std::vector<ReleaseNoteEntry> &compiledReleaseNotes();

} // namespace vo
