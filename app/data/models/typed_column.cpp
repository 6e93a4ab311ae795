/*
 * Takes the appends that are not the plain case: the first value, which settles the column's kind,
 * texts, and the turn from whole numbers to reals. A value of another kind is either converted
 * without loss or refused with false, which leaves the column as it was. finish() adds the
 * column's cost to the ScanTally it shares with the scan's other columns and moves the values out,
 * so it comes last.
 */
#include "app/data/models/typed_column.h"

#include "lib/json/exact_parse.h"

#include <algorithm>

namespace vo::frame_reading {

namespace {

// Growth by doubling can leave up to half a vector unused; give it back,
// as ColumnBuilder does.
template <typename V> V trimmedToSize(V v)
{
    // With 800 values a capacity of 900 is kept, one of 1600 is not.
    if (v.capacity() - v.size() > v.size() / 8)
        v.shrink_to_fit();
    return v;
}

} // namespace

void ScanTally::check(std::size_t more) const
{
    if (allowance)
        allowance->check(bytes + more);
}

void ScanTally::add(std::size_t n)
{
    bytes += n;
    check(0);
}

bool TypedColumn::appendText(std::string_view ascii)
{
    if (m_kind == Kind::Nulls)
        decide(Kind::String);
    if (m_kind != Kind::String)
        return false;
    m_tally.check(cost() + textCost(ascii.size())); // a text may be long: checked before it is made
    // cost() already counts kCellBytes through m_size, so only the rest goes here: 52 for ten
    // characters.
    m_textBytes += textCost(ascii.size()) - kCellBytes;
    m_texts.push_back(QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size())));
    ++m_size;
    counted();
    return true;
}

Column TypedColumn::finish()
{
    m_tally.add(cost());
    std::vector<bool> nulls = std::move(m_nulls);
    // The mask ends at the last null; values after it still need their false. An empty mask stays
    // empty.
    if (!nulls.empty())
        nulls.resize(m_size, false);
    switch (m_kind) {
    case Kind::Int64:
        return Column::fromInt64s(trimmedToSize(std::move(m_ints)), std::move(nulls));
    case Kind::String:
        return Column::fromStrings(trimmedToSize(std::move(m_texts)), std::move(nulls));
    case Kind::Float64:
        return Column::fromDoubles(trimmedToSize(std::move(m_reals)), std::move(nulls));
    case Kind::Nulls:
        break;
    }
    // No value came: the nulls become zeros under the mask.
    return Column::fromDoubles(std::vector<double>(m_size, 0.0), std::move(nulls));
}

void TypedColumn::checkBlock() const
{
    m_tally.check(cost());
}

bool TypedColumn::appendInt64Otherwise(std::int64_t v)
{
    if (m_kind == Kind::Nulls)
        decide(Kind::Int64);
    if (m_kind == Kind::Int64) {
        m_ints.push_back(v);
        m_allExact = m_allExact && exactAsDouble(v);
    } else if (m_kind == Kind::Float64 && exactAsDouble(v)) {
        m_reals.push_back(static_cast<double>(v));
    } else {
        return false;
    }
    ++m_size;
    counted();
    return true;
}

bool TypedColumn::appendDoubleOtherwise(double v)
{
    if (m_kind == Kind::Nulls)
        decide(Kind::Float64);
    if (m_kind == Kind::Int64) {
        // A whole number past 2^53 may round as a double, so reals are refused.
        if (!m_allExact)
            return false;
        m_reals.reserve(std::max(m_ints.capacity(), m_size + 1));
        for (const qint64 i : m_ints)
            m_reals.push_back(static_cast<double>(i));
        m_ints = {};
        m_kind = Kind::Float64;
    }
    if (m_kind != Kind::Float64)
        return false;
    m_reals.push_back(v);
    ++m_size;
    counted();
    return true;
}

void TypedColumn::decide(Kind kind)
{
    m_kind = kind;
    // Nulls before the first value get placeholders, so indexes match the mask: after three nulls,
    // the value lands at 3.
    const std::size_t n = std::max(m_reserve, m_size);
    switch (kind) {
    case Kind::Int64:
        m_ints.reserve(n);
        m_ints.assign(m_size, 0);
        break;
    case Kind::Float64:
        m_reals.reserve(n);
        m_reals.assign(m_size, 0.0);
        break;
    case Kind::String:
        m_texts.reserve(n);
        m_texts.assign(m_size, QString());
        break;
    case Kind::Nulls:
        break;
    }
}

} // namespace vo::frame_reading
