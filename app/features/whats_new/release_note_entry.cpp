/*
 * Holds the release notes built into the program as one list, made once and shared by its callers.
 */
#include "app/features/whats_new/release_note_entry.h"

namespace vo {

const std::vector<ReleaseNoteEntry> &compiledReleaseNotes()
{
    // The list is built on the first call and kept for the life of the program, so the returned
    // reference stays valid.
    static const std::vector<ReleaseNoteEntry> notes = [] {
        std::vector<ReleaseNoteEntry> list = {
            {1, QStringLiteral("2026-10-07"),
             {QStringLiteral("Your plant's dashboards now open as native gauges, tiles and strip-chart recorders.")}},
            {2, QStringLiteral("2026-10-07"),
             {QStringLiteral("After every update, the app shows you what changed \u2014 once, right after it installs.")}},
            {3, QStringLiteral("2026-10-14"),
             {QStringLiteral("Switch between your sites from the site button in the header; each site shows how many "
                             "alarms are active.")}},
            {4, QStringLiteral("2026-10-21"),
             {QStringLiteral("Dashboards you opened before stay readable when the connection drops, marked as cached.")}},
            {5, QStringLiteral("2026-10-27"),
             {QStringLiteral("Sign in with your company account through your browser.")}},
        };
        // Maintenance releases with nothing a user would notice.
        for (int seq = 6; seq <= 85; ++seq)
            list.push_back({seq, QStringLiteral("2026-10-27"), {}});
        // Its number matches the 86 of releaseSeqProvider. unseenReleaseNotes drops entries above
        // that value, so a newer entry added here shows only once the provider's number is raised
        // too.
        list.push_back({86, QStringLiteral("2026-10-27"),
                        {QStringLiteral("Vorantis now runs on Linux desktops, with desktop notifications for alarms.")}});
        return list;
    }();
    return notes;
}

} // namespace vo
