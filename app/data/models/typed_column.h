#pragma once

// How a column read ahead of the parser holds its values, and what those
// values count for against the reading's allowance.

#include "app/data/models/data_frame.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace json {
class ParseAllowance;
}

namespace vo::frame_reading {

// What one value read into a column is counted as against the reading's
// allowance: its eight bytes and as much again for the vector's growth; a
// text adds its characters and the text's own header.
inline constexpr std::size_t kCellBytes = 16;
inline constexpr std::size_t kTextBytes = 32;

inline std::size_t textCost(std::size_t length)
{
    return kCellBytes + kTextBytes + 2 * length;
}

// Values read into columns are counted in bulk, not one by one: a column
// checks what it holds against the reading's allowance once per block of this
// many values and when it ends, so a reading passes its allowance by at most
// one block's worth before it stops.
inline constexpr std::size_t kValuesPerCheck = 4096;

// What a scan of value arrays has read so far: checked against the reading's
// allowance as its columns grow, and taken from it only once the scan is kept
// (a scan that gives up leaves its text to the parser, which counts it again).
struct ScanTally {
    json::ParseAllowance *allowance = nullptr;
    std::size_t bytes = 0; // the columns finished
    // Throws ParseTooLarge when the finished columns and `more` would pass the allowance.
    void check(std::size_t more) const;
    void add(std::size_t n);
};

// One column's values held as ColumnBuilder holds them: whole numbers until a
// real comes (then reals, when every whole number so far is exact as one),
// reals, or texts, with nulls in a mask. False from an append means a mix
// that it leaves to ColumnBuilder (booleans, JSON storage).
class TypedColumn {
public:
    explicit TypedColumn(ScanTally &tally) : m_tally(tally) {}
    void reserve(std::size_t n) { m_reserve = n; }

    void appendNull()
    {
        switch (m_kind) {
        case Kind::Nulls:
            break;
        case Kind::Int64:
            m_ints.push_back(0);
            break;
        case Kind::Float64:
            m_reals.push_back(0.0);
            break;
        case Kind::String:
            m_texts.emplace_back();
            break;
        }
        if (m_nulls.empty())
            m_nulls.reserve(m_reserve > m_size ? m_reserve : m_size + 1);
        m_nulls.resize(m_size, false);
        m_nulls.push_back(true);
        ++m_size;
        counted();
    }

    // The common case, a value of the column's kind, stays inline; a change of
    // kind is made out of line.
    [[gnu::always_inline]] bool appendInt64(std::int64_t v)
    {
        if (m_kind != Kind::Int64) [[unlikely]]
            return appendInt64Otherwise(v);
        m_ints.push_back(v);
        m_allExact = m_allExact && exactAsDouble(v);
        ++m_size;
        counted();
        return true;
    }

    [[gnu::always_inline]] bool appendDouble(double v)
    {
        if (m_kind != Kind::Float64) [[unlikely]]
            return appendDoubleOtherwise(v);
        m_reals.push_back(v);
        ++m_size;
        counted();
        return true;
    }

    bool appendText(std::string_view ascii);

    Column finish();

private:
    enum class Kind : std::uint8_t { Nulls, Int64, Float64, String };

    // What the column holds, as the allowance counts it.
    std::size_t cost() const { return m_size * kCellBytes + m_textBytes; }
    void counted()
    {
        if (m_size % kValuesPerCheck == 0) [[unlikely]]
            checkBlock();
    }
    void checkBlock() const;
    bool appendInt64Otherwise(std::int64_t v);
    bool appendDoubleOtherwise(double v);

    static bool exactAsDouble(std::int64_t v)
    {
        constexpr std::int64_t kMaxExact = std::int64_t(1) << 53;
        return v >= -kMaxExact && v <= kMaxExact;
    }

    // Until the first value, the column is a run of nulls.
    void decide(Kind kind);

    ScanTally &m_tally;
    Kind m_kind = Kind::Nulls;
    bool m_allExact = true; // every whole number so far is exact as a real
    std::size_t m_size = 0;
    std::size_t m_textBytes = 0; // what the texts hold beside their cells
    std::size_t m_reserve = 0;
    std::vector<qint64> m_ints;
    std::vector<double> m_reals;
    std::vector<QString> m_texts;
    std::vector<bool> m_nulls; // empty until the first null, then up to it
};

} // namespace vo::frame_reading
