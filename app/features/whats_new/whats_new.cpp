/*
 * Works out which release notes this device has not shown and opens their page. The last seen
 * number lives in the preferences and in a notifier; unseenReleaseNotesProvider combines it with
 * the release number and the notes, and recomputes when one of them changes. maybeShowWhatsNew
 * reads the result and either opens the page or moves the number on.
 */
#include "app/features/whats_new/whats_new.h"

#include "lib/router/router.h"

#include <algorithm>

namespace vo {

std::optional<int> LastSeenReleaseSeq::build()
{
    auto prefs = ref().watch(sharedPreferencesProvider);
    // The key's default is 0, so a missing key is told apart here: it means a first run, not
    // release 0.
    if (!prefs->contains(kWhatsNewLastSeenSeq))
        return std::nullopt;
    return prefs->get(kWhatsNewLastSeenSeq);
}

void LastSeenReleaseSeq::markSeen(int seq)
{
    setState(seq);
    ref().read(sharedPreferencesProvider)->set(kWhatsNewLastSeenSeq, seq);
}

std::vector<ReleaseNoteEntry> unseenReleaseNotes(std::optional<int> lastSeen, int release,
                                                 const std::vector<ReleaseNoteEntry> &notes)
{
    std::vector<ReleaseNoteEntry> out;
    if (!lastSeen || *lastSeen >= release)
        return out;
    // With 4 last seen and release 86 this keeps 5 and 86; 6 to 85 have no bullets.
    for (const auto &n : notes)
        if (n.seq > *lastSeen && n.seq <= release && !n.bullets.isEmpty())
            out.push_back(n);
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.seq > b.seq; });
    return out;
}

bool maybeShowWhatsNew(reactive::Container &container, router::Router &router)
{
    auto &seen = container.notifier(lastSeenReleaseSeqProvider);
    const int release = container.read(releaseSeqProvider);
    const std::optional<int> last = container.read(lastSeenReleaseSeqProvider);
    if (!last) {
        seen.markSeen(release); // a fresh install shows nothing
        return false;
    }
    // The number is not moved on here: the page does that when it is dismissed, so until then the
    // notes count as unseen.
    if (!container.read(unseenReleaseNotesProvider).empty()) {
        router.push(QStringLiteral("/whats-new"));
        return true;
    }
    if (*last >= release)
        return false;
    // Nothing between the two releases has bullets, so the number moves on without a page.
    seen.markSeen(release);
    return false;
}

const reactive::Provider<std::vector<ReleaseNoteEntry>> releaseNotesProvider =
    reactive::Provider<std::vector<ReleaseNoteEntry>>(QStringLiteral("releaseNotesProvider"),
                                                      [](reactive::Ref &) { return compiledReleaseNotes(); });

const reactive::Provider<int> releaseSeqProvider =
    reactive::Provider<int>(QStringLiteral("releaseSeqProvider"), [](reactive::Ref &) { return 86; });

const reactive::NotifierProvider<LastSeenReleaseSeq> lastSeenReleaseSeqProvider =
    reactive::NotifierProvider<LastSeenReleaseSeq>(QStringLiteral("lastSeenReleaseSeqProvider")).keepAlive();

const reactive::Provider<std::vector<ReleaseNoteEntry>> unseenReleaseNotesProvider =
    reactive::Provider<std::vector<ReleaseNoteEntry>>(
        QStringLiteral("unseenReleaseNotesProvider"), [](reactive::Ref &ref) {
            return unseenReleaseNotes(ref.watch(lastSeenReleaseSeqProvider), ref.watch(releaseSeqProvider),
                                      ref.watch(releaseNotesProvider));
        });

} // namespace vo
