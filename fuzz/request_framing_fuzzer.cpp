// The stand-in's request framing fed directly, as fast as it reads: a first
// byte that chooses how the bytes are cut into reads (as request_framing_server
// cuts them for the server), then the bytes of one connection.
//
// The framing reads the same however the bytes are cut: one read, a byte at a
// time, the input's own cut, or cuts where the bytes themselves fall. Each
// request it finds whole lies within the limits, head and body; once it has
// given a verdict other than "more", later bytes change nothing; a refusal
// has a status of 4xx or 5xx, "more" and an upgrade none.

#include "fuzz/fuzz_input.h"
#include "sim/server/request_framing.h"

#include <QByteArray>

#include <vector>

namespace {

using vo::fuzz::require;
using Verdict = sim::RequestFraming::Verdict;

constexpr sim::RequestFraming::Limits kLimits{2048, 2048, 100};

struct Found {
    QByteArray method, target;
    qint64 bodyBytes = 0;
    bool operator==(const Found &) const = default;
};

struct Framed {
    Verdict verdict = Verdict::more;
    std::vector<Found> requests;
    bool headStarted = false, bodyStarted = false;
    qint64 ended = 0;
    bool operator==(const Framed &) const = default;
};

Framed frame(const QByteArray &bytes, const std::vector<qsizetype> &cuts)
{
    sim::RequestFraming framing(kLimits);
    Framed out;
    framing.onRequest([&](const sim::RequestFraming::Request &r) {
        out.requests.push_back({r.method, r.target, r.bodyBytes});
    });
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        if (cut <= at || cut > bytes.size())
            continue;
        const Verdict before = framing.verdict();
        const Verdict now = framing.feed(QByteArrayView(bytes).sliced(at, cut - at));
        require(before == Verdict::more || now == before, "a verdict stands once given");
        at = cut;
    }
    if (at < bytes.size())
        framing.feed(QByteArrayView(bytes).sliced(at));
    out.verdict = framing.verdict();
    out.headStarted = framing.headStarted();
    out.bodyStarted = framing.bodyStarted();
    out.ended = framing.requestsEnded();
    return out;
}

std::vector<qsizetype> every(qsizetype step, qsizetype size)
{
    std::vector<qsizetype> cuts;
    for (qsizetype at = step; at < size; at += step)
        cuts.push_back(at);
    return cuts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr qsizetype kPieces[] = {0, 1, 2, 3, 5, 16, 64, 512};
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Framed whole = frame(bytes, {});

    std::vector<std::vector<qsizetype>> cuttings{every(1, bytes.size())};
    if (const qsizetype piece = kPieces[data[0] & 7])
        cuttings.push_back(every(piece, bytes.size()));
    // Where a read would likely end: after each line, and inside each CR LF.
    std::vector<qsizetype> lines, inside;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') {
            lines.push_back(i + 1);
            inside.push_back(i);
        }
    cuttings.push_back(lines);
    cuttings.push_back(inside);
    for (const auto &cuts : cuttings)
        require(frame(bytes, cuts) == whole, "the framing reads the same however the bytes are cut",
                QString::fromLatin1(bytes.left(200).toPercentEncoding(" /:;=,")));

    require(whole.ended == qint64(whole.requests.size()), "each request come whole is told once");
    for (const Found &r : whole.requests) {
        require(!r.method.isEmpty() && !r.target.isEmpty(), "a request has a method and a target");
        require(r.bodyBytes >= 0 && r.bodyBytes <= kLimits.bodyBytes, "a body within its limit");
        require(qint64(r.method.size() + r.target.size()) < kLimits.headBytes, "a head within its limit");
    }
    const int status = sim::RequestFraming::statusOf(whole.verdict);
    if (whole.verdict == Verdict::more || whole.verdict == Verdict::upgrade)
        require(status == 0, "going on, or switching, is no refusal");
    else
        require(status >= 400 && status < 600, "a refusal has an error status", QString::number(status));
    require(!(whole.headStarted && whole.bodyStarted), "a head and a body are never in progress at once");
    return 0;
}
