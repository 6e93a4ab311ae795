// The update feed: an appcast (RSS with Sparkle's version elements). Input:
// the running version on the first line, the feed after it. The feed is
// refused with a reason, or offers nothing, or offers one version newer than
// the running one. Versions compare as a total order.

#include "fuzz/fuzz_input.h"
#include "host/plugins/appcast.h"

namespace {

using vo::fuzz::require;

int sign(int n)
{
    return (n > 0) - (n < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const QString running = vo::fuzz::utf8(lines.next());
    const QByteArray feed(lines.rest().data(), qsizetype(lines.rest().size()));

    const host::AppcastReading reading = host::readAppcast(feed, running);
    if (!reading.error.isEmpty()) {
        require(!reading.offer, "a refused feed offers nothing", reading.error);
        return 0;
    }
    if (!reading.offer)
        return 0;
    const host::AppcastOffer &offer = *reading.offer;
    require(!offer.version.isEmpty() && host::compareVersions(offer.version, running) > 0,
            "only a newer version is offered", offer.version + QLatin1Char(' ') + running);
    require(host::compareVersions(offer.version, offer.version) == 0, "a version equals itself",
            offer.version);
    require(sign(host::compareVersions(running, offer.version)) ==
                -sign(host::compareVersions(offer.version, running)),
            "comparing both ways agrees", offer.version + QLatin1Char(' ') + running);

    // An offer read again as the running version offers nothing newer from the same feed.
    const host::AppcastReading again = host::readAppcast(feed, offer.version);
    require(again.error.isEmpty() && !again.offer, "the offer is the newest item", offer.version);
    return 0;
}
