// The session read back from the keyring at start-up: the one item that holds
// the token set, or the item-per-token layout an earlier version left. Input:
// "session" on the first line, then the item's text; or "items", then the ID
// token, access token, refresh token and expiry a line each (the lines not
// there were never stored).
//
// A read gives a whole set (ID token, refresh token, a valid expiry) or none,
// and never throws. An unreadable item is removed and reported once; an
// earlier layout read whole moves into the one item. What was read, saved
// again, reads back equal.

#include "app/core/error/report_error.h"
#include "app/features/auth/token_store.h"
#include "fuzz/fuzz_async.h"

namespace {

using vo::fuzz::require;
using Store = vo::SecureTokenStore;

class CountingReporter final : public vo::ErrorReporter {
public:
    void report(const std::exception_ptr &, const QString &, const QString &) override { ++count; }
    int count = 0;
};

const QString kSession = QString::fromLatin1(Store::kSession);
const QString kItems[] = {QString::fromLatin1(Store::kIdToken), QString::fromLatin1(Store::kAccessToken),
                          QString::fromLatin1(Store::kRefreshToken), QString::fromLatin1(Store::kExpiry)};

void checkWhole(const vo::AuthTokens &t)
{
    require(!t.idToken.isEmpty() && !t.refreshToken.isEmpty(), "a set has an ID and a refresh token");
    require(t.expiry.isValid(), "a set has a valid expiry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto reporter = [] {
        auto r = std::make_shared<CountingReporter>();
        vo::setErrorReporter(r);
        return r;
    }();
    reporter->count = 0;

    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const bool items = lines.next() == "items";
    const auto storage = std::make_shared<vo::InMemorySecureStorage>();
    Store store(storage);
    if (items) {
        for (const QString &key : kItems) {
            if (lines.rest().empty() && key != kItems[0])
                break;
            vo::fuzz::runNow(storage->write(key, vo::fuzz::utf8(lines.next())));
        }
    } else {
        vo::fuzz::runNow(storage->write(kSession, vo::fuzz::utf8(lines.rest())));
    }

    const std::optional<vo::AuthTokens> read = vo::fuzz::runNow(store.read());
    if (read) {
        checkWhole(*read);
        require(storage->contains(kSession), "a session read is kept in the one item");
        for (const QString &key : kItems)
            require(!storage->contains(key), "a session moved leaves no item behind", key);
        require(reporter->count == 0, "a readable session is not reported");
        require(vo::fuzz::runNow(store.read()) == read, "the session reads the same at the next start");

        vo::fuzz::runNow(store.save(*read));
        require(vo::fuzz::runNow(store.read()) == read, "a session saved reads back equal");
    } else if (items) {
        require(!storage->contains(kSession), "a partial session is not moved");
        require(storage->contains(kItems[0]), "a partial session is left as it was");
        require(reporter->count == 0, "an earlier layout is not reported");
    } else {
        require(!storage->contains(kSession), "an unreadable session is removed");
        require(reporter->count == 1, "an unreadable session is reported once");
        require(!vo::fuzz::runNow(store.read()), "an unreadable session stays gone");
        require(reporter->count == 1, "and is not reported again");
    }

    vo::fuzz::runNow(store.clear());
    require(!vo::fuzz::runNow(store.read()), "a cleared session is gone");
    return 0;
}
