#pragma once

// Release notes after an update: shown once, at the first sign-in after the
// device moved to a newer release.

#include "app/core/config/config_providers.h"
#include "app/features/whats_new/release_note_entry.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace router {
class Router;
}

namespace vo {

inline const PrefKey<int> kWhatsNewLastSeenSeq{"whats_new_last_seen_seq", 0};

extern const reactive::Provider<std::vector<ReleaseNoteEntry>> releaseNotesProvider;

// The release this build is.
extern const reactive::Provider<int> releaseSeqProvider;

// The newest release this device has shown (or started with); none on a first run.
class LastSeenReleaseSeq final : public reactive::Notifier<std::optional<int>> {
public:
    std::optional<int> build() override;
    void markSeen(int seq);
};
extern const reactive::NotifierProvider<LastSeenReleaseSeq> lastSeenReleaseSeqProvider;

// The entries to show, newest first.
std::vector<ReleaseNoteEntry> unseenReleaseNotes(std::optional<int> lastSeen, int release,
                                                 const std::vector<ReleaseNoteEntry> &notes);
extern const reactive::Provider<std::vector<ReleaseNoteEntry>> unseenReleaseNotesProvider;

// Pushes "/whats-new" when this device has unseen notes; answers whether it did.
bool maybeShowWhatsNew(reactive::Container &container, router::Router &router);

} // namespace vo
