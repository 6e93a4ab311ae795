// Release notes after an update, decided from the device's preferences file
// (INI text, maybe hand-edited), which holds the newest release shown. The
// notes to show are exactly the compiled entries with bullets after that
// release up to this one, newest first; deciding after sign-in pushes them
// when there are any, and a release it marks seen is in the file at the next
// start whatever else the file holds.

#include "app/features/whats_new/whats_new.h"
#include "fuzz/fuzz_async.h"
#include "lib/async/microtask.h"
#include "lib/router/router.h"

#include <algorithm>

namespace {

using vo::fuzz::require;

router::RouterConfig pages()
{
    router::RouterConfig c;
    // The router only asks whether a route builds a page; no view shows one here.
    const auto page = [](const router::RouteState &) -> QWidget * { return nullptr; };
    c.routes.push_back(router::Route{QStringLiteral("/"), page});
    c.routes.push_back(router::Route{QStringLiteral("/whats-new"), page});
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const vo::fuzz::ScratchFile file(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    bool marked = false;
    int release = 0;
    {
        auto prefs = std::make_shared<vo::Preferences>(file.path());
        reactive::Container container{{vo::sharedPreferencesProvider.overrideWithValue(prefs)}};
        release = container.read(vo::releaseSeqProvider);
        const std::optional<int> last = container.read(vo::lastSeenReleaseSeqProvider);
        const std::vector<vo::ReleaseNoteEntry> unseen = container.read(vo::unseenReleaseNotesProvider);

        const std::vector<vo::ReleaseNoteEntry> notes = container.read(vo::releaseNotesProvider);
        const auto toShow = [&](const vo::ReleaseNoteEntry &n) {
            return last && n.seq > *last && n.seq <= release && !n.bullets.isEmpty();
        };
        const QString seen = last ? QString::number(*last) : QStringLiteral("none");
        require(std::all_of(unseen.begin(), unseen.end(), toShow),
                "only entries after the last seen, with bullets", seen);
        require(std::ptrdiff_t(unseen.size()) == std::count_if(notes.begin(), notes.end(), toShow),
                "every such entry", seen);
        require(std::is_sorted(unseen.begin(), unseen.end(),
                               [](const auto &a, const auto &b) { return a.seq > b.seq; }),
                "newest first", seen);

        router::Router router(pages());
        const bool pushed = vo::maybeShowWhatsNew(container, router);
        require(pushed == !unseen.empty(), "the notes are pushed when there are some", seen);
        require(router.location() == (pushed ? QStringLiteral("/whats-new") : QStringLiteral("/")),
                "pushed over where the user is", router.location());
        marked = !last || (*last < release && unseen.empty());
        if (marked)
            require(container.read(vo::unseenReleaseNotesProvider).empty(), "nothing is left to show", seen);
    }
    async::drainMicrotasks(); // the end of the turn, as the event loop has it
    if (marked) {
        // Read as the next start reads it (a copy: past the reader's cache).
        const vo::fuzz::ScratchFile next(file.read());
        require(vo::Preferences(next.path()).get(vo::kWhatsNewLastSeenSeq) == release,
                "a release marked seen is kept");
    }
    return 0;
}
