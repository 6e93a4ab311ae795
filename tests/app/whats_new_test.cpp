/*
 * Checks which release notes count as unseen, when the page with them opens by itself and what
 * leaving it stores. The expectations take 86 as the running release: later entries are ignored,
 * and 86 is what gets stored once there is nothing to show or the reader presses Continue.
 * Temporary preferences and chosen notes are put into a reactive container, the router is asked
 * for its location, and the screen's widgets are found by key. The last test reads the notes
 * compiled into the program instead.
 */
#include "app/features/whats_new/whats_new.h"
#include "app/features/whats_new/whats_new_screen.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/site_fixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vo;

namespace {

// The date is the same for each entry, so order and selection can depend only on the sequence
// number and the bullets.
ReleaseNoteEntry entry(int seq, QStringList bullets)
{
    return {seq, QStringLiteral("2026-10-27"), bullets};
}

// Blank pages for the start, the dashboards and the notes. They are enough because the tests ask
// the router where it is and not what a page draws.
router::RouterConfig twoPages()
{
    router::RouterConfig c;
    const auto page = [](const router::RouteState &) { return new QLabel; };
    c.routes.push_back(router::Route{QStringLiteral("/"), page});
    c.routes.push_back(router::Route{QStringLiteral("/dashboards"), page});
    c.routes.push_back(router::Route{QStringLiteral("/whats-new"), page});
    return c;
}

// Collects the texts in the order the search finds the widgets. The cast is unchecked, so a key
// passed here must belong to QLabel widgets only.
QStringList texts(QWidget *root, const QString &key)
{
    QStringList out;
    for (QWidget *w : test::findAllByKey(root, key))
        out << static_cast<QLabel *>(w)->text();
    return out;
}

TEST(WhatsNew, DecidesOnceAfterSignInFromTheLastSeenRelease)
{
    // Deliberately out of order, with 82 after 87, and reaching past the running release, so
    // neither the order nor the upper limit can come out right by accident.
    const std::vector<ReleaseNoteEntry> notes = {entry(83, {"c"}), entry(84, {"d"}), entry(85, {"e"}),
                                                 entry(86, {"f"}), entry(87, {"g"}), entry(82, {"b"})};
    const std::vector<ReleaseNoteEntry> noBulletsAt86 = {entry(85, {"e"}), entry(86, {})};
    struct Case {
        const char *name;
        std::optional<int> lastSeen;
        std::vector<ReleaseNoteEntry> notes;
        bool shown;
        std::vector<int> seqs;          // unseen, in order
        std::optional<int> storedAfter; // the preference afterwards
    };
    // With 83 last seen, 82 and 83 are old and 87 is beyond the running release, which leaves 86,
    // 85 and 84. Opening the page does not store anything, so that case still ends at 83. The
    // cases that show nothing end at 86, except that a stored 90 is not lowered.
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
        // On a first run the key stays absent, which is a different case from any stored number.
        if (c.lastSeen)
            prefs->set(kWhatsNewLastSeenSeq, *c.lastSeen);
        reactive::Container container{{sharedPreferencesProvider.overrideWithValue(prefs),
                                       releaseNotesProvider.overrideWithValue(c.notes)}};
        std::vector<int> seqs;
        for (const auto &n : container.read(unseenReleaseNotesProvider))
            seqs.push_back(n.seq);
        EXPECT_EQ(seqs, c.seqs) << c.name;

        router::Router router(twoPages());
        // The return value and the location have to agree: true goes with /whats-new, and false
        // leaves the router on its start page.
        EXPECT_EQ(maybeShowWhatsNew(container, router), c.shown) << c.name;
        EXPECT_EQ(router.location(), c.shown ? QStringLiteral("/whats-new") : QStringLiteral("/")) << c.name;
        // Checked with contains first, so a missing preference compares as nullopt and not as
        // whatever get gives for an unset key.
        EXPECT_EQ(prefs->contains(kWhatsNewLastSeenSeq) ? std::optional(prefs->get(kWhatsNewLastSeenSeq))
                                                        : std::nullopt,
                  c.storedAfter)
            << c.name;
    }
}

TEST(WhatsNewScreen, ShowsTheUnseenReleasesNewestFirstAndContinueLeavesThem)
{
    test::ThemeScope theme(AppearanceMode::dark);
    // With 83 stored, only 84 to 86 may appear. Releases are listed newest first, but the bullets
    // within one keep their order, hence f, e, d1, d2.
    const std::vector<ReleaseNoteEntry> allBullets = {entry(83, {"c"}), entry(84, {"d1", "d2"}),
                                                      entry(85, {"e"}), entry(86, {"f"}), entry(87, {"g"})};
    const std::vector<ReleaseNoteEntry> quiet85 = {entry(84, {"d1", "d2"}), entry(85, {}), entry(86, {"f"})};
    struct Case {
        const char *name;
        std::vector<ReleaseNoteEntry> notes;
        QStringList bullets; // as shown, top to bottom
        // Dividers stand between releases and not after each one: three shown releases have 2, and
        // two have 1.
        int dividers;
        QString below; // the page under the notes; empty: opened directly
        QString after; // where Continue leads
    };
    const std::vector<Case> cases = {
        {"pushed over the dashboards", allBullets, {"f", "e", "d1", "d2"}, 2, "/dashboards", "/dashboards"},
        {"opened directly", allBullets, {"f", "e", "d1", "d2"}, 2, {}, "/"},
        {"a release without bullets is left out",
         quiet85,
         {"f", "d1", "d2"},
         1,
         "/dashboards",
         "/dashboards"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("p.ini")));
        prefs->set(kWhatsNewLastSeenSeq, 83);
        auto router = std::make_shared<router::Router>(twoPages());
        // Pushing keeps the dashboards beneath the notes, so Continue returns there. When the
        // notes are opened with go, there is no page to return to and Continue leads to the start
        // page.
        if (c.below.isEmpty()) {
            router->go(QStringLiteral("/whats-new"));
        } else {
            router->go(c.below);
            router->push(QStringLiteral("/whats-new"));
        }
        reactive::Container container{{sharedPreferencesProvider.overrideWithValue(prefs),
                                       releaseNotesProvider.overrideWithValue(c.notes),
                                       appRouterProvider.overrideWithValue(router)}};
        WhatsNewScreen screen(container);
        screen.resize(900, 700);
        screen.show();
        EXPECT_EQ(texts(&screen, QStringLiteral("whats-new-title")),
                  QStringList{QStringLiteral("What's new")});
        EXPECT_EQ(texts(&screen, QStringLiteral("whats-new-bullet")), c.bullets) << c.name;
        EXPECT_EQ(texts(&screen, QStringLiteral("whats-new-bullet-mark")).size(), c.bullets.size()) << c.name;
        EXPECT_EQ(test::findAllByKey(&screen, QStringLiteral("whats-new-divider")).size(), c.dividers)
            << c.name;

        // Continue both stores and navigates. The stored number is 86, the running release,
        // although the first two cases also contain a note for 87.
        QTest::mouseClick(test::findByKey(&screen, QStringLiteral("whats-new-continue")), Qt::LeftButton);
        EXPECT_EQ(prefs->get(kWhatsNewLastSeenSeq), 86) << c.name;
        EXPECT_EQ(router->location(), c.after) << c.name;
        // Lets the container pass on the changed preference, so the screen has rebuilt its list
        // before the bullets are counted again.
        container.flush();
        // Marked seen: nothing is left to show.
        EXPECT_TRUE(texts(&screen, QStringLiteral("whats-new-bullet")).isEmpty()) << c.name;
    }
}

TEST(WhatsNewScreen, OpenedWithNothingUnseenShowsTheTitleAndContinue)
{
    test::ThemeScope theme(AppearanceMode::dark);
    QTemporaryDir dir;
    auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("p.ini")));
    prefs->set(kWhatsNewLastSeenSeq, 86);
    // The notes are not overridden here, so the screen works with the compiled ones. With 86
    // already stored, none of them is unseen.
    reactive::Container container{{sharedPreferencesProvider.overrideWithValue(prefs)}};
    WhatsNewScreen screen(container);
    screen.resize(500, 700);
    screen.show();
    EXPECT_EQ(texts(&screen, QStringLiteral("whats-new-title")), QStringList{QStringLiteral("What's new")});
    EXPECT_TRUE(test::findByKey(&screen, QStringLiteral("whats-new-continue"))->isVisible());
    EXPECT_TRUE(test::findAllByKey(&screen, QStringLiteral("whats-new-entry")).isEmpty());
    // The running version, once known.
    EXPECT_TRUE(test::processUntil(
        [&] { return test::findByKey(&screen, QStringLiteral("whats-new-version"))->isVisible(); }));
    EXPECT_TRUE(texts(&screen, QStringLiteral("whats-new-version"))
                    .value(0)
                    .startsWith(QStringLiteral("Vorantis " VO_VERSION)));
    // The column keeps the compact gutter on a narrow window.
    EXPECT_EQ(test::findByKey(&screen, QStringLiteral("whats-new-column"))->geometry(),
              QRect(16, 0, 468, 700));
}

TEST(WhatsNew, TheCompiledNotesCoverThisRelease)
{
    reactive::Container container;
    const auto &notes = container.read(releaseNotesProvider);
    // A new release has to raise this number, as it does the 86 in the tests above.
    EXPECT_EQ(notes.size(), 86u);
    // One known entry is compared in full, including its dash, so text damaged on its way into the
    // program would show up here and not only a wrong count.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const auto &n) {
        return n.seq == 2 &&
               n.bullets == QStringList{QStringLiteral(
                                "After every update, the app shows you what changed \u2014 once, right "
                                "after it installs.")};
    }));
}

} // namespace
