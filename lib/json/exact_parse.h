#pragma once

// Boost.JSON 1.81 reads some decimal reals one unit in the last place off
// (long mantissas, large exponents): 9007199254740991.0 reads as
// 9007199254740990. These helpers re-read a real from its text exactly.

#include <boost/json.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace json {

// The most one reading makes of a text unless told otherwise: its values,
// their strings and containers, and the stack they are built on.
inline constexpr std::size_t kDefaultMaxParsedBytes = 64 * 1024 * 1024;

// The correctly rounded value of a JSON number's text; `fallback` if the text does not read.
double exactDouble(std::string_view text, double fallback);

// Like parse(), with every real read exactly. Throws JsonError on bad input,
// and ParseTooLarge when the values would take more than maxBytes (0: no limit).
boost::json::value parseExact(std::string_view text, std::size_t maxBytes = kDefaultMaxParsedBytes);

// What one reading may make of a text. The values are built in storage()
// that draws on the allowance: an allocation past it throws ParseTooLarge,
// which ends the reading. What a reader keeps beside the values (columns read
// from the text) is taken with take(). Once the reading is done, lift() ends
// the allowance: the values live on in that storage, and may grow, as any
// other values do.
class ParseAllowance : public std::enable_shared_from_this<ParseAllowance> {
public:
    static std::shared_ptr<ParseAllowance> make(std::size_t limit);

    // Takes `bytes` from the allowance; throws ParseTooLarge past it.
    void take(std::size_t bytes);
    // Throws ParseTooLarge when `bytes` more would pass the allowance; takes nothing.
    void check(std::size_t bytes) const;
    void giveBack(std::size_t bytes) { m_used -= std::min(bytes, m_used); }
    void lift() { m_lifted = true; }
    std::size_t used() const { return m_used; }
    std::size_t limit() const { return m_limit; }

    // Storage whose allocations draw on this allowance; it keeps the allowance alive.
    boost::json::storage_ptr storage();

private:
    explicit ParseAllowance(std::size_t limit) : m_limit(limit) {}

    std::size_t m_limit;
    std::size_t m_used = 0;
    bool m_lifted = false;
};

} // namespace json
