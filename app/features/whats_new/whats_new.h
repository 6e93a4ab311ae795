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

inline const auto releaseNotesProvider = reactive::Provider<std::vector<ReleaseNoteEntry>>(
    QStringLiteral("releaseNotesProvider"), [](reactive::Ref &) { return compiledReleaseNotes(); });

// The release this build is.
inline const auto releaseSeqProvider =
    reactive::Provider<int>(QStringLiteral("releaseSeqProvider"), [](reactive::Ref &) { return 86; });

// The newest release this device has shown (or started with); none on a first run.
class LastSeenReleaseSeq final : public reactive::Notifier<std::optional<int>> {
public:
    std::optional<int> build() override;
    void markSeen(int seq);
};
inline const auto lastSeenReleaseSeqProvider =
    reactive::NotifierProvider<LastSeenReleaseSeq>(QStringLiteral("lastSeenReleaseSeqProvider")).keepAlive();

// The entries to show, newest first.
std::vector<ReleaseNoteEntry> unseenReleaseNotes(std::optional<int> lastSeen, int release,
                                                 const std::vector<ReleaseNoteEntry> &notes);
inline const auto unseenReleaseNotesProvider = reactive::Provider<std::vector<ReleaseNoteEntry>>(
    QStringLiteral("unseenReleaseNotesProvider"), [](reactive::Ref &ref) {
        return unseenReleaseNotes(ref.watch(lastSeenReleaseSeqProvider), ref.watch(releaseSeqProvider),
                                  ref.watch(releaseNotesProvider));
    });

// Pushes "/whats-new" when this device has unseen notes; answers whether it did.
bool maybeShowWhatsNew(reactive::Container &container, router::Router &router);

} // namespace vo
