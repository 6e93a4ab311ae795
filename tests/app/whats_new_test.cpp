#include "app/features/whats_new/whats_new.h"
#include "lib/router/router.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;

namespace {

ReleaseNoteEntry entry(int seq, QStringList bullets) { return {seq, QStringLiteral("2026-10-27"), bullets}; }

router::RouterConfig twoPages()
{
    router::RouterConfig c;
    const auto page = [](const router::RouteState &) { return new QLabel; };
    c.routes.push_back(router::Route{QStringLiteral("/"), page});
    c.routes.push_back(router::Route{QStringLiteral("/whats-new"), page});
    return c;
}

TEST(WhatsNew, DecidesOnceAfterSignInFromTheLastSeenRelease)
{
    const std::vector<ReleaseNoteEntry> notes = {entry(83, {"c"}), entry(84, {"d"}), entry(85, {"e"}),
                                                 entry(86, {"f"}),  entry(87, {"g"}), entry(82, {"b"})};
    const std::vector<ReleaseNoteEntry> noBulletsAt86 = {entry(85, {"e"}), entry(86, {})};
    struct Case {
        const char *name;
        std::optional<int> lastSeen;
        std::vector<ReleaseNoteEntry> notes;
        bool shown;
        std::vector<int> seqs;          // unseen, in order
        std::optional<int> storedAfter; // the preference afterwards
    };
    const std::vector<Case> cases = {
        {"first run stores the release, shows nothing", std::nullopt, notes, false, {}, 86},
        {"an older release shows the newer entries newest first", 83, notes, true, {86, 85, 84}, 83},
        {"the same release shows nothing", 86, notes, false, {}, 86},
        {"a newer stored release shows nothing and stores nothing", 90, notes, false, {}, 90},
        {"a release without bullets is marked seen silently", 85, noBulletsAt86, false, {}, 86},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("p.ini")));
        if (c.lastSeen)
            prefs->set(kWhatsNewLastSeenSeq, *c.lastSeen);
        reactive::Container container{{sharedPreferencesProvider.overrideWithValue(prefs),
                                       releaseNotesProvider.overrideWithValue(c.notes)}};
        std::vector<int> seqs;
        for (const auto &n : container.read(unseenReleaseNotesProvider))
            seqs.push_back(n.seq);
        EXPECT_EQ(seqs, c.seqs) << c.name;

        router::Router router(twoPages());
        EXPECT_EQ(maybeShowWhatsNew(container, router), c.shown) << c.name;
        EXPECT_EQ(router.location(), c.shown ? QStringLiteral("/whats-new") : QStringLiteral("/")) << c.name;
        EXPECT_EQ(prefs->contains(kWhatsNewLastSeenSeq) ? std::optional(prefs->get(kWhatsNewLastSeenSeq)) : std::nullopt,
                  c.storedAfter)
            << c.name;
    }
}

TEST(WhatsNew, TheCompiledNotesCoverThisRelease)
{
    reactive::Container container;
    const auto &notes = container.read(releaseNotesProvider);
    EXPECT_EQ(notes.size(), 86u);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const auto &n) {
        return n.seq == 2 && n.bullets == QStringList{QStringLiteral(
                                             "After every update, the app shows you what changed \u2014 once, right "
                                             "after it installs.")};
    }));
}

} // namespace
