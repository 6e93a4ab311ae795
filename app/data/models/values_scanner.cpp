#include "app/data/models/values_scanner.h"

#include "app/data/models/typed_column.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vo::frame_reading {

namespace {

// Reads a frame's "values" array straight from the text into columns, ahead
// of the general parser: the bulk of a large answer is plain numbers, which
// this reads with far less work per value. It takes arrays of numbers, nulls and
// plain ASCII texts; on anything else (booleans, nested values, escapes,
// other text, a number out of the common range, bad JSON) it gives up and
// the general parser reads the same text, so results and errors are the
// parser's own. Reals read exactly, as json::exactDouble reads them.
class ValuesScanner {
public:
    ValuesScanner(const char *end, std::size_t sizeHint, json::ParseAllowance *allowance)
        : m_end(end), m_sizeHint(sizeHint)
    {
        m_tally.allowance = allowance;
    }

    // `p` is just past the "values" key. On success returns the position just
    // past the array, with its columns in `out`; on giving up, nullptr.
    const char *scan(const char *p, std::vector<Column> &out)
    {
        p = skipSpace(p);
        if (p == m_end || *p != ':')
            return nullptr;
        p = skipSpace(p + 1);
        if (p == m_end || *p != '[')
            return nullptr;
        p = skipSpace(p + 1);
        if (p == m_end)
            return nullptr;
        if (*p == ']')
            return p + 1;
        for (;;) {
            if (*p != '[')
                return nullptr;
            TypedColumn values(m_tally);
            values.reserve(m_sizeHint);
            p = column(p + 1, values);
            if (!p)
                return nullptr;
            out.push_back(values.finish());
            // The fields of a frame have the same length.
            m_sizeHint = out.back().size();
            p = skipSpace(p);
            if (p == m_end)
                return nullptr;
            if (*p == ']')
                return p + 1;
            if (*p != ',')
                return nullptr;
            p = skipSpace(p + 1);
            if (p == m_end)
                return nullptr;
        }
    }

    std::size_t sizeHint() const { return m_sizeHint; }
    // What the columns of a kept scan hold, as the allowance counts it.
    std::size_t bytes() const { return m_tally.bytes; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Runs of eight digits read at once (the long whole numbers of time
    // columns), while eight more fit before `limit`; the rest is left to the
    // digit-by-digit loop.
    static void eightsAtOnce(const char *&p, const char *limit, std::uint64_t &digits)
    {
        if constexpr (std::endian::native == std::endian::little) {
            while (limit - p >= 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, p, 8);
                // Every byte '0'..'9': none borrows below '0' or carries past '9'.
                if ((((chunk + 0x4646464646464646ULL) | (chunk - 0x3030303030303030ULL)) &
                     0x8080808080808080ULL) != 0)
                    return;
                chunk -= 0x3030303030303030ULL;
                chunk = chunk * 10 + (chunk >> 8); // pairs of digits
                chunk = (((chunk & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
                         (((chunk >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
                        32;
                digits = digits * 100000000ULL + static_cast<std::uint32_t>(chunk);
                p += 8;
            }
        }
    }

    const char *skipSpace(const char *p) const
    {
        while (p != m_end && isSpace(*p))
            ++p;
        return p;
    }

    // One column's values, `p` just past its '['; returns the position past its ']'.
    const char *column(const char *p, TypedColumn &values) const
    {
        p = skipSpace(p);
        if (p == m_end)
            return nullptr;
        if (*p == ']')
            return p + 1;
        for (;;) {
            if (*p == 'n') {
                if (m_end - p < 4 || std::memcmp(p, "null", 4) != 0)
                    return nullptr;
                values.appendNull();
                p += 4;
            } else if (*p == '"') {
                p = text(p + 1, values);
            } else {
                p = number(p, values);
            }
            if (!p)
                return nullptr;
            if (p != m_end && isSpace(*p))
                p = skipSpace(p);
            if (p == m_end)
                return nullptr;
            if (*p == ']')
                return p + 1;
            if (*p != ',')
                return nullptr;
            ++p;
            if (p != m_end && isSpace(*p))
                p = skipSpace(p);
            if (p == m_end)
                return nullptr;
        }
    }

    // A text without escapes, all printable ASCII; `p` just past the opening quote.
    const char *text(const char *p, TypedColumn &values) const
    {
        const char *q = p;
        while (q != m_end && *q != '"') {
            const auto c = static_cast<unsigned char>(*q);
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return nullptr;
            ++q;
        }
        if (q == m_end || !values.appendText(std::string_view(p, static_cast<std::size_t>(q - p))))
            return nullptr;
        return q + 1;
    }

    // A JSON number, kept as Boost.JSON keeps it: whole numbers as signed
    // 64-bit, else unsigned 64-bit when positive (left to ColumnBuilder),
    // else real.
    const char *number(const char *p, TypedColumn &values) const
    {
        const char *const start = p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == m_end || !isDigit(*p))
            return nullptr;
        // Up to 19 significant digits and the power of ten that scales them.
        std::uint64_t digits = 0;
        int counted = 0;
        std::int64_t scale = 0; // wide enough for any run of zeros
        bool dropped = false;
        if (*p == '0') {
            ++p;
        } else {
            const char *const first = p;
            const char *const limit = p + std::min<std::ptrdiff_t>(19, m_end - p);
            eightsAtOnce(p, limit, digits);
            while (p != limit && isDigit(*p))
                digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
            counted = static_cast<int>(p - first);
            for (; p != m_end && isDigit(*p); ++p)
                dropped = true; // then only from_chars reads it
        }
        const char *const wholeEnd = p;
        bool real = false;
        if (p != m_end && *p == '.') {
            real = true;
            ++p;
            if (p == m_end || !isDigit(*p))
                return nullptr;
            if (digits == 0) // zeros before the first significant digit only scale
                for (; p != m_end && *p == '0'; ++p)
                    --scale;
            const char *const from = p;
            eightsAtOnce(p, p + std::min<std::ptrdiff_t>(19 - counted, m_end - p), digits);
            counted += static_cast<int>(p - from);
            scale -= p - from;
            for (; p != m_end && isDigit(*p); ++p) {
                if (counted < 19) {
                    digits = digits * 10 + static_cast<unsigned>(*p - '0');
                    ++counted;
                    --scale;
                } else {
                    dropped = true;
                }
            }
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            real = true;
            ++p;
            const bool negativeExponent = p != m_end && *p == '-';
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            const char *const from = p;
            while (p != m_end && isDigit(*p))
                ++p;
            // Boost.JSON fails on exponents past the int range even where the
            // value is plain (0e9999999999); leave long exponents to it.
            if (p == from || p - from > 4)
                return nullptr;
            int exponent = 0;
            for (const char *q = from; q != p; ++q)
                exponent = exponent * 10 + (*q - '0');
            scale += negativeExponent ? -exponent : exponent;
        }
        if (!real) {
            if (wholeEnd - start - (negative ? 1 : 0) <= 18) {
                const auto v = static_cast<std::int64_t>(digits);
                return values.appendInt64(negative ? -v : v) ? p : nullptr;
            }
            std::int64_t v = 0;
            if (const auto r = std::from_chars(start, p, v); r.ec == std::errc() && r.ptr == p)
                return values.appendInt64(v) ? p : nullptr;
            // Beyond the signed range: unsigned (left to ColumnBuilder) or a real.
            if (!negative) {
                std::uint64_t u = 0;
                if (const auto r = std::from_chars(start, p, u); r.ec == std::errc() && r.ptr == p)
                    return nullptr;
            }
        }
        double d = 0;
        if (!dropped && digits <= (std::uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
            // Both the digits and the power of ten are exact doubles, so one
            // multiplication or division rounds correctly (Clinger's fast path).
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            d = static_cast<double>(digits);
            d = scale < 0 ? d / kPowers[-scale] : d * kPowers[scale];
            if (negative)
                d = -d;
        } else {
            // Correctly rounded, as json::exactDouble reads it. Out of range,
            // the parser's own reading stands: leave those to it.
            const auto r = std::from_chars(start, p, d);
            if (r.ec != std::errc() || r.ptr != p)
                return nullptr;
        }
        return values.appendDouble(d) ? p : nullptr;
    }

    const char *const m_end;
    std::size_t m_sizeHint;
    ScanTally m_tally;
};
} // namespace

ValuesScan scanValues(const char *p, const char *end, std::size_t sizeHint, json::ParseAllowance *allowance)
{
    ValuesScanner scanner(end, sizeHint, allowance);
    ValuesScan out;
    out.after = scanner.scan(p, out.columns);
    out.bytes = scanner.bytes();
    out.sizeHint = scanner.sizeHint();
    return out;
}

} // namespace vo::frame_reading
