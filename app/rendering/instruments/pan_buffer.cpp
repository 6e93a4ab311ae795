/*
 * Holds fetched history in chunks ordered by index and joins them back into one frame per series.
 * adopt cuts incoming frames to the chunk's own span, marks that span as covered and evicts
 * distant chunks once there are too many; framesFor groups the stored frames by panFrameKey and
 * joins their columns through ColumnGather. m_chunks and m_coverage have to change together, since
 * a covered span means that its chunk is held. panChunksNearest lists chunks nearest first, the
 * reverse of the eviction order.
 */
#include "app/rendering/instruments/pan_buffer.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vo {

namespace {

// Gathers rows of several columns into one, keeping the typed storage when
// every part has the same one: history is held as flat arrays of numbers.
class ColumnGather {
public:
    // Only pointers are kept, so the column and the row list must outlive the call to finish.
    void add(const Column &c, const std::vector<std::size_t> *rows) { m_parts.push_back({&c, rows}); }

    // Parts are joined in the order they were added. A row list as long as its column is taken to
    // mean the whole column, so lists must name rows in ascending order without repeats.
    Column finish() const
    {
        if (m_parts.empty())
            return Column();
        // One whole column: share it.
        if (m_parts.size() == 1 && (!m_parts[0].rows || m_parts[0].rows->size() == m_parts[0].col->size()))
            return *m_parts[0].col;
        const Column::Storage s = m_parts[0].col->storage();
        const bool sameStorage =
            std::all_of(m_parts.begin(), m_parts.end(), [s](const Part &p) { return p.col->storage() == s; });
        // One part with nulls is enough to need a null mask for the whole joined column.
        const bool anyNulls =
            std::any_of(m_parts.begin(), m_parts.end(), [](const Part &p) { return p.col->hasNulls(); });
        if (sameStorage && s == Column::Storage::Float64)
            return gatherTyped<double>(
                anyNulls, [](const Column &c) { return c.doubles(); },
                [](auto v, auto n) { return Column::fromDoubles(std::move(v), std::move(n)); });
        if (sameStorage && s == Column::Storage::Int64)
            return gatherTyped<qint64>(
                anyNulls, [](const Column &c) { return c.int64s(); },
                [](auto v, auto n) { return Column::fromInt64s(std::move(v), std::move(n)); });
        if (sameStorage && s == Column::Storage::String)
            return gatherTyped<QString>(
                anyNulls, [](const Column &c) { return c.strings(); },
                [](auto v, auto n) { return Column::fromStrings(std::move(v), std::move(n)); });
        // Parts of differing storage, and Bool or Json columns, have no typed path and are copied
        // cell by cell.
        std::vector<Cell> cells;
        forEachRow([&](const Column &c, std::size_t i) { cells.push_back(c.at(i)); });
        return Column::fromCells(cells);
    }

private:
    struct Part {
        const Column *col;
        const std::vector<std::size_t> *rows; // null: every row
    };

    template <typename F> void forEachRow(F &&f) const
    {
        for (const Part &p : m_parts) {
            if (p.rows)
                for (std::size_t i : *p.rows)
                    f(*p.col, i);
            else
                for (std::size_t i = 0; i < p.col->size(); ++i)
                    f(*p.col, i);
        }
    }

    std::size_t total() const
    {
        std::size_t n = 0;
        for (const Part &p : m_parts)
            n += p.rows ? p.rows->size() : p.col->size();
        return n;
    }

    // span reads a part's typed data and make builds the column from the joined values and mask;
    // the mask stays empty when no part has nulls.
    template <typename T, typename Span, typename Make>
    Column gatherTyped(bool withNulls, Span span, Make make) const
    {
        std::vector<T> values;
        std::vector<bool> nulls;
        values.reserve(total());
        if (withNulls)
            nulls.reserve(total());
        for (const Part &p : m_parts) {
            const auto data = span(*p.col);
            const bool partNulls = p.col->hasNulls();
            const auto take = [&](std::size_t i) {
                // A null row still adds its stored value, which keeps values and mask the same
                // length.
                values.push_back(data[i]);
                if (withNulls)
                    nulls.push_back(partNulls && p.col->isNull(i));
            };
            if (p.rows)
                for (std::size_t i : *p.rows)
                    take(i);
            else
                for (std::size_t i = 0; i < p.col->size(); ++i)
                    take(i);
        }
        return make(std::move(values), std::move(nulls));
    }

    std::vector<Part> m_parts;
};

// The frame cut down to the rows whose time lies in [start, end); none when no row does.
std::optional<DataFrame> keepSpan(const DataFrame &frame, qint64 start, qint64 end)
{
    // The first time field decides which rows stay; a frame without one yields nothing.
    const auto timeIt = std::find_if(frame.fields.begin(), frame.fields.end(),
                                     [](const Field &f) { return f.type == FieldType::time; });
    if (timeIt == frame.fields.end())
        return std::nullopt;
    const Column &times = timeIt->values;
    std::vector<std::size_t> rows;
    rows.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!times.isNumber(i))
            continue;
        const double t = times.toDouble(i);
        if (!std::isfinite(t))
            continue;
        // Times are cut towards zero before the comparison: -0.4 counts as 0, so it lies in a span
        // starting at 0 and not in one ending there. A row therefore falls into just one of two
        // adjoining spans.
        const double whole = std::trunc(t);
        if (whole >= double(start) && whole < double(end))
            rows.push_back(i);
    }
    if (rows.empty())
        return std::nullopt;
    DataFrame out;
    out.name = frame.name;
    out.refId = frame.refId;
    out.fields.reserve(frame.fields.size());
    for (const Field &f : frame.fields) {
        ColumnGather g;
        // A field shorter than the time column keeps the rows it has.
        std::vector<std::size_t> own;
        const std::vector<std::size_t> *use = &rows;
        if (f.values.size() < times.size()) {
            for (std::size_t r : rows)
                if (r < f.values.size())
                    own.push_back(r);
            use = &own;
        }
        // g points at rows or own until finish runs, so own has to live as long as g does.
        g.add(f.values, use);
        out.fields.push_back(Field{f.name, f.type, g.finish(), f.config});
    }
    return out;
}

// Twice the distance from the chunk's middle to the window's middle, in whole
// milliseconds (chunk lengths may be odd).
qint64 doubleDistanceToCentre(const PanChunkSpan &span, qint64 ws, qint64 we)
{
    // For the chunk [0,5) and the window [10,20) this is 5 - 30, so 25, standing for 12.5 ms.
    // Leaving out the halving keeps the comparison exact.
    const qint64 d = (span.startMs + span.endMs) - (ws + we);
    return d < 0 ? -d : d;
}

std::size_t columnBytes(const Column &c)
{
    std::size_t per = 0;
    switch (c.storage()) {
    case Column::Storage::Float64:
    case Column::Storage::Int64:
        per = 8;
        break;
    case Column::Storage::String:
        // Only the string object is counted, not its characters; Json values below are likewise
        // counted by object size.
        per = sizeof(QString);
        break;
    case Column::Storage::Bool:
        per = 1;
        break;
    case Column::Storage::Json:
        per = sizeof(boost::json::value);
        break;
    }
    // Nulls are reckoned at one bit a row: 800 doubles with nulls count as 6400 + 100 bytes.
    return c.size() * per + (c.hasNulls() ? c.size() / 8 : 0);
}

} // namespace

QString panFrameKey(const DataFrame &frame)
{
    if (frame.name)
        return *frame.name;
    QStringList names;
    for (const Field &f : frame.fields)
        names << f.name;
    // The separator keeps the fields "ab", "c" apart from "a", "bc", which would otherwise share a
    // key.
    return names.join(QChar(u'\0'));
}

// At least one chunk is allowed, because eviction spares the chunk just adopted and could not get
// below one.
PanBuffer::PanBuffer(PanChunkGeometry geometry, std::size_t maxChunks)
    : m_geometry(geometry), m_maxChunks(std::max<std::size_t>(1, maxChunks)),
      m_coverage(std::make_shared<Coverage>())
{}

// Without a window, the chunk's own span serves as one, so eviction keeps the chunks closest to
// it.
void PanBuffer::adopt(qint64 index, const std::vector<DataFrame> &frames)
{
    const PanChunkSpan span = m_geometry.canonical(index);
    adopt(index, frames, span.startMs, span.endMs);
}

void PanBuffer::adopt(qint64 index, const std::vector<DataFrame> &frames, qint64 windowStartMs,
                      qint64 windowEndMs)
{
    // Only the chunk's own span is stored: the padding rows are fetched for
    // continuity at the edges, and the neighbours hold them.
    const PanChunkSpan span = m_geometry.canonical(index);
    std::vector<DataFrame> kept;
    for (const DataFrame &frame : frames)
        if (std::optional<DataFrame> f = keepSpan(frame, span.startMs, span.endMs))
            kept.push_back(std::move(*f));
    // This replaces whatever the index held before; a second fetch of a chunk is not merged with
    // the first.
    m_chunks[index] = std::move(kept);
    // An empty chunk is known to hold nothing: covered, not missing.
    m_coverage->add(span.startMs, span.endMs);
    if (m_chunks.size() > m_maxChunks)
        evictFarthest(index, windowStartMs, windowEndMs);
}

void PanBuffer::evictFarthest(qint64 keep, qint64 windowStartMs, qint64 windowEndMs)
{
    // Farthest from the window's centre first, the later of two as far: the
    // reverse of the order in which a window wants its chunks, so that a window
    // wider than the buffer keeps what it wants and does not fetch it again.
    std::vector<std::pair<qint64, qint64>> byDistance; // distance, index
    // The chunk just adopted is no candidate, so it stays even when it lies farthest from the
    // window.
    byDistance.reserve(m_chunks.size());
    for (const auto &entry : m_chunks)
        if (entry.first != keep)
            byDistance.emplace_back(
                doubleDistanceToCentre(m_geometry.canonical(entry.first), windowStartMs, windowEndMs),
                entry.first);
    // Pairs sort by distance, then index, both descending: around the window [20,30), the chunks
    // [0,10) and [40,50) both score 40, and the later one goes first.
    std::sort(byDistance.begin(), byDistance.end(), std::greater<>());
    for (const auto &[distance, index] : byDistance) {
        if (m_chunks.size() <= m_maxChunks)
            break;
        m_chunks.erase(index);
        // The same span that adopt added is taken out again, so the evicted stretch shows up as a
        // gap and can be fetched anew.
        const PanChunkSpan span = m_geometry.canonical(index);
        m_coverage->remove(span.startMs, span.endMs);
    }
}

std::vector<DataFrame> PanBuffer::framesFor(qint64 a, qint64 b) const
{
    std::vector<DataFrame> out;
    if (a >= b || m_chunks.empty())
        return out;
    // b is exclusive, so b - 1 names the last chunk wanted. Chunks come back whole, so rows
    // outside [a, b) may be included, and chunks not held are passed over.
    const auto from = m_chunks.lower_bound(m_geometry.chunkIndexAt(a));
    const auto to = m_chunks.upper_bound(m_geometry.chunkIndexAt(b - 1));

    // The hash has no stable order, so this list keeps the series in the order they were first
    // met.
    std::vector<QString> order;
    QHash<QString, std::vector<const DataFrame *>> groups;
    for (auto it = from; it != to; ++it)
        for (const DataFrame &f : it->second) {
            const QString key = panFrameKey(f);
            auto g = groups.find(key);
            if (g == groups.end()) {
                order.push_back(key);
                g = groups.insert(key, {});
            }
            // The pointers lead into m_chunks, which does not change during this call. Chunks are
            // visited by ascending index, so each group's parts are in that order too.
            g->push_back(&f);
        }

    for (const QString &key : order) {
        const std::vector<const DataFrame *> &group = groups[key];
        const DataFrame &first = *group.front();
        // Frames of one series whose shapes differ cannot be joined column by column.
        if (std::any_of(group.begin(), group.end(),
                        [&](const DataFrame *f) { return f->fields.size() != first.fields.size(); }))
            continue;
        DataFrame joined;
        joined.name = first.name;
        joined.refId = first.refId;
        for (std::size_t k = 0; k < first.fields.size(); ++k) {
            ColumnGather g;
            for (const DataFrame *f : group)
                g.add(f->fields[k].values, nullptr);
            // The first chunk held in the range supplies the name, type and config for the joined
            // field.
            const Field &head = first.fields[k];
            joined.fields.push_back(Field{head.name, head.type, g.finish(), head.config});
        }
        out.push_back(std::move(joined));
    }
    return out;
}

std::vector<qint64> panChunksNearest(const PanChunkGeometry &geometry, qint64 a, qint64 b,
                                     qint64 windowStartMs, qint64 windowEndMs, std::size_t limit)
{
    std::vector<qint64> out;
    if (a >= b || limit == 0)
        return out;
    const qint64 first = geometry.chunkIndexAt(a);
    const qint64 last = geometry.chunkIndexAt(b - 1);
    const auto distance = [&](qint64 i) {
        return doubleDistanceToCentre(geometry.canonical(i), windowStartMs, windowEndMs);
    };
    // The distance falls towards the chunk that holds the centre and grows
    // away from it on both sides: merge the two runs outwards from there.
    const qint64 mid = windowStartMs + (windowEndMs - windowStartMs) / 2;
    // The window's middle may lie outside [a, b); the walk then starts at the nearer end of the
    // range.
    const qint64 centre = std::clamp(geometry.chunkIndexAt(mid), first, last);
    // The centre chunk belongs to the right-hand run, so it is taken once.
    qint64 left = centre - 1;
    qint64 right = centre;
    while (out.size() < limit && (left >= first || right <= last)) {
        // Ties go left: for chunks 3 to 7 of equal length and a window centred on chunk 5, the
        // order is 5, 4, 6, 3, 7. When one side runs out, the other supplies the rest until the
        // limit.
        const bool takeLeft = left >= first && (right > last || distance(left) <= distance(right));
        out.push_back(takeLeft ? left-- : right++);
    }
    return out;
}

std::vector<DataFrame> panFramesThrough(std::vector<DataFrame> frames, qint64 lastMs)
{
    std::vector<DataFrame> out;
    out.reserve(frames.size());
    for (DataFrame &frame : frames) {
        const auto timeIt = std::find_if(frame.fields.begin(), frame.fields.end(),
                                         [](const Field &f) { return f.type == FieldType::time; });
        bool after = false;
        if (timeIt != frame.fields.end())
            for (std::size_t i = 0; i < timeIt->values.size() && !after; ++i)
                after = timeIt->values.isNumber(i) && std::trunc(timeIt->values.toDouble(i)) > double(lastMs);
        // A frame with nothing later than lastMs is passed on untouched, as is one without a time
        // field, which keepSpan would drop.
        if (!after) {
            out.push_back(std::move(frame));
            continue;
        }
        // keepSpan's end is exclusive, so the added one keeps rows at lastMs itself; lastMs must
        // be below the largest qint64. Rows without a finite time go as well, and a frame left
        // with no rows is dropped.
        if (std::optional<DataFrame> kept = keepSpan(frame, std::numeric_limits<qint64>::min(), lastMs + 1))
            out.push_back(std::move(*kept));
    }
    return out;
}

// Adds up column data only; names, configs and the containers themselves are not counted.
std::size_t PanBuffer::approximateBytes() const
{
    std::size_t bytes = 0;
    for (const auto &entry : m_chunks)
        for (const DataFrame &f : entry.second)
            for (const Field &field : f.fields)
                bytes += columnBytes(field.values);
    return bytes;
}

} // namespace vo
