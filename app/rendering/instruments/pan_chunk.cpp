/*
 * Integer arithmetic that maps instants to chunk indices and back over half-open spans, so
 * neighbouring chunks share a boundary without overlapping.
 */
#include "app/rendering/instruments/pan_chunk.h"

#include <QHashFunctions>

namespace vo {

QString PanChunkSpan::toString() const
{
    return QStringLiteral("[%1,%2)").arg(startMs).arg(endMs);
}

PanChunkSpan PanChunkGeometry::canonical(qint64 index) const
{
    const qint64 len = chunkLengthMs();
    return {originMs + index * len, originMs + (index + 1) * len};
}

PanChunkSpan PanChunkGeometry::requestSpan(qint64 index) const
{
    const PanChunkSpan c = canonical(index);
    const qint64 pad = padBuckets * bucketMs;
    return {c.startMs - pad, c.endMs + pad};
}

qint64 PanChunkGeometry::chunkIndexAt(qint64 t) const
{
    const qint64 len = chunkLengthMs();
    const qint64 d = t - originMs;
    // Integer division truncates towards zero; instants before the origin round down.
    qint64 q = d / len;
    // With the default length of 15,360,000 ms, one millisecond before the origin gives d = -1, q
    // = 0 and a remainder, so the index becomes -1; d = -15,360,000 divides exactly and stays at
    // -1.
    if (d % len != 0 && d < 0)
        --q;
    return q;
}

std::vector<qint64> PanChunkGeometry::chunksCovering(qint64 a, qint64 b) const
{
    std::vector<qint64> out;
    if (a >= b)
        return out;
    // b is exclusive, so b - 1 is the last instant that counts: a window ending exactly on a
    // boundary does not pull in the next chunk.
    for (qint64 i = chunkIndexAt(a), last = chunkIndexAt(b - 1); i <= last; ++i)
        out.push_back(i);
    return out;
}

QString PanChunkGeometry::toString() const
{
    return QStringLiteral("PanChunkGeometry(bucket %1ms x %2, pad %3, origin %4)")
        .arg(bucketMs)
        .arg(bucketsPerChunk)
        .arg(padBuckets)
        .arg(originMs);
}

std::size_t qHash(const PanChunkSpan &s, std::size_t seed) noexcept
{
    return qHashMulti(seed, s.startMs, s.endMs);
}

std::size_t qHash(const PanChunkGeometry &g, std::size_t seed) noexcept
{
    return qHashMulti(seed, g.bucketMs, g.originMs, g.bucketsPerChunk, g.padBuckets);
}

} // namespace vo
