// The user's sites: a "/clients" answer, the site list cached on the device
// (the same text read back at the next start) and the "/me/fleet" health of
// each site (the input is read as each). Every site has a slug and a name;
// the list stored as the cache in the preferences file is the list the next
// start reads without a fetch; a fleet answer gives a health per named site
// or fails with a shape error.

#include "app/core/sites/site.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

void checkList(const vo::SiteList &sites, const char *what)
{
    for (const vo::Site &s : sites)
        require(!s.slug.isEmpty() && !s.name.isEmpty(), what, s.slug);
    const auto cached = vo::decodeCachedClients(vo::encodeCachedClients(sites));
    require(cached == sites, "the list stored as the cache reads back equal", vo::encodeCachedClients(sites));

    const vo::fuzz::ScratchFile file({});
    {
        vo::Preferences prefs(file.path());
        require(vo::resolveSiteList(sites, prefs, {}) == sites, "a fetched list is the list");
    }
    // The next start, without a fetch (a copy of the file: past the reader's cache).
    const vo::fuzz::ScratchFile next(file.read());
    vo::Preferences prefs(next.path());
    require(vo::resolveSiteList(std::nullopt, prefs, {QStringLiteral("entitled")}) == sites,
            "the next start reads the cached list", QString::fromUtf8(file.read()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view bytes = vo::fuzz::bytes(data, size);
    const QByteArray body(bytes.data(), qsizetype(bytes.size()));

    if (const auto sites = vo::sitesFromClientsResponse(200, body))
        checkList(*sites, "a listed site has a slug and a name");
    require(!vo::sitesFromClientsResponse(404, body), "only a 200 lists sites");

    if (const auto cached = vo::decodeCachedClients(vo::fuzz::utf8(bytes))) {
        for (const vo::Site &s : *cached)
            require(!s.slug.isEmpty(), "a cached site has a slug");
        (void)vo::pickActiveSite(*cached, std::nullopt, QStringLiteral("north-works"));
    }

    const auto answer = json::tryParse(bytes);
    if (!answer)
        return 0;
    try {
        const vo::FleetStatus fleet = vo::parseFleetStatus(*answer);
        for (auto it = fleet.constBegin(); it != fleet.constEnd(); ++it) {
            require(!it->lastResolvedAt || it->lastResolvedAt->isValid(), "a resolve time is a time",
                    it.key());
            (void)it->activeAlarms;
        }
    } catch (const json::JsonError &) {
    }
    return 0;
}
