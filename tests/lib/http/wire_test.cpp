/*
 * Runs the HTTP answer parser over fixed byte strings and checks the request head writer against
 * exact text. readAnswer plays the part of a connection: it feeds one growing buffer to HeadReader
 * until the head is complete, lets BodyReader choose the framing from that head, then passes it
 * the rest. Both readers take what they use out of the shared buffer, so what remains there
 * belongs to whatever follows the answer.
 */
#include "lib/http/wire.h"

#include <gtest/gtest.h>

namespace {

using http::wire::BodyReader;
using http::wire::HeadReader;
using http::wire::Progress;

// What one reading came to. A final Progress::More means the wire ran out first, and status stays
// 0 until a whole head has been read.
struct Read {
    Progress progress = Progress::More;
    int status = 0;
    QByteArray body;
    QByteArray left; // what follows the answer
    bool tooLong = false;
};

// Reads an answer given in pieces of `step` bytes (0: all at once), as the
// socket may hand it over, and then, if asked, as though the connection closed.
Read readAnswer(const QByteArray &wire, qsizetype step, bool close, const QByteArray &method = "GET")
{
    Read r;
    HeadReader head;
    BodyReader body;
    QByteArray in;
    bool headDone = false;
    qsizetype at = 0;
    for (; at < wire.size() && r.progress == Progress::More;) {
        // The 47 bytes of the "length" case in steps of 7 make six full pieces and a last one of
        // 5, "oNEXT".
        const qsizetype n = step ? std::min(step, wire.size() - at) : wire.size();
        in.append(wire.mid(at, n));
        at += n;
        if (!headDone) {
            r.progress = head.read(in);
            if (r.progress == Progress::Bad) {
                // Copied only on this path, so tooLong is false for every other outcome; left
                // stays empty here too.
                r.tooLong = head.tooLong();
                return r;
            }
            if (r.progress == Progress::More)
                continue;
            headDone = true;
            r.status = head.head().status;
            // The method is needed because an answer to HEAD may state Content-Length: 9 and still
            // have no body, which its bytes alone cannot show.
            r.progress = body.frame(head.head(), method);
            if (r.progress != Progress::More)
                break;
        }
        // Runs in the same pass that completed the head, since the piece may already hold body
        // bytes; with step 0 there is no later pass.
        r.progress = body.read(in, [&](QByteArrayView piece) {
            r.body.append(piece);
            return true;
        });
    }
    // The end of the connection completes a body without a length but breaks one that has got 5 of
    // 10 bytes. Without a complete head there is no framing to ask, and the result stays More.
    if (headDone && r.progress == Progress::More && close)
        r.progress = body.closed();
    // In the "length" case the body ends at byte 43. Step 1 stops feeding there and "NEXT" comes
    // from the wire; step 7 has already fed it, so it comes from the buffer.
    r.left = in + wire.mid(at); // what was read past, and what was never fed
    return r;
}

TEST(HttpWire, AnswersAreFramedAsTheirHeadsSayInWholeAndInPieces)
{
    struct Case {
        const char *name;
        QByteArray wire;
        bool close;
        Progress progress;
        QByteArray body;
        QByteArray left = {};
        QByteArray method = "GET";
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloNEXT", false, Progress::Done, "hello", "NEXT"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         false, Progress::Done, "hello world"},
        {"chunked with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\nX-T: 1\r\n\r\n",
         false, Progress::Done, "ok"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, Progress::Done, "ok"},
        {"until the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, Progress::Done, "all of it"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, Progress::Done, ""},
        {"a head answer", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", false, Progress::Done, "", "", "HEAD"},
        {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false, Progress::Done, "ok"},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, Progress::Bad, "short"},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, Progress::Bad,
         "hel"},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
         Progress::Bad, ""},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Progress::Bad, ""},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         Progress::Bad, ""},
        {"a chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n", false,
         Progress::Bad, "ok"},
        {"no status line", "SMTP ready\r\n\r\n", false, Progress::Bad, ""},
        {"a line that is no field", "HTTP/1.1 200 OK\r\nnot a field\r\n\r\n", false, Progress::Bad, ""},
    };
    for (const Case &k : cases) {
        // Single bytes put a cut at every position, also inside a line ending or a chunk size;
        // sevens mix the end of one part with the start of the next.
        for (const qsizetype step : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(std::string(k.name) + " in pieces of " + std::to_string(step));
            const Read r = readAnswer(k.wire, step, k.close, k.method);
            EXPECT_EQ(r.progress, k.progress);
            EXPECT_EQ(r.body, k.body);
            // What is left over has a meaning only after a complete answer; a bad head returns
            // before left is filled.
            if (k.progress == Progress::Done) {
                EXPECT_EQ(r.left, k.left);
            }
        }
    }
}

TEST(HttpWire, AHeadEndsAtItsLimitWhetherItsLinesEndOrNot)
{
    const QByteArray line = "X-Padding: " + QByteArray(100, 'a') + "\r\n";
    QByteArray manyLines = "HTTP/1.1 200 OK\r\n";
    // Each line has 113 bytes, so this stops a little above 204800. The empty line that ends a
    // head is never added, here or in oneLine, so only the limit can stop the reading.
    while (manyLines.size() < 200 * 1024)
        manyLines += line;
    const QByteArray oneLine = "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(200 * 1024, 'a');
    QByteArray justInside = "HTTP/1.1 200 OK\r\nX-Padding: ";
    // The 4 is the closing pair of line endings. With it and the prefix taken off, the whole head
    // is exactly kMaxHeadBytes, which must still be accepted.
    justInside += QByteArray(http::wire::kMaxHeadBytes - justInside.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(justInside.size(), http::wire::kMaxHeadBytes);
    // Steps of 4096 meet the limit while bytes are still coming; 0 and 256 * 1024 both hand over
    // the whole text at once.
    for (const qsizetype step : {qsizetype(0), qsizetype(4096), qsizetype(256 * 1024)}) {
        SCOPED_TRACE(step);
        for (const QByteArray &endless : {manyLines, oneLine}) {
            const Read r = readAnswer(endless, step, false);
            EXPECT_EQ(r.progress, Progress::Bad);
            EXPECT_TRUE(r.tooLong);
        }
        // This head states no length, so its body runs to the close, and only with close set can
        // the answer be Done.
        const Read fits = readAnswer(justInside, step, true);
        EXPECT_EQ(fits.status, 200);
        EXPECT_EQ(fits.progress, Progress::Done);
    }
}

TEST(HttpWire, ARequestHeadCarriesNoLineBreakFromItsFields)
{
    const http::wire::Fields headers{{"Authorization", "Bearer t"}, {"Content-Length", "99"}}; // the length is the transport's own
    const QUrl url(QStringLiteral("http://127.0.0.1:8080/a%20b/c?x=1%2B2"));
    // Content-Length comes from the size argument, 2, and the 99 among the fields is dropped. Path
    // and query keep their percent-encoding.
    EXPECT_EQ(http::wire::requestHead("POST", url, headers, 2, true),
              QByteArray("POST /a%20b/c?x=1%2B2 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAuthorization: Bearer t\r\n"
                         "Content-Length: 2\r\n\r\n"));
    // A URL without a path asks for "/", and a Host without an explicit port names none.
    EXPECT_EQ(http::wire::requestHead("GET", QUrl(QStringLiteral("https://api.example.io")), {}, 0, false),
              QByteArray("GET / HTTP/1.1\r\nHost: api.example.io\r\n\r\n"));
    // The length 3 is given because a QByteArray made from a plain C string would end at the zero
    // byte. An empty head is how requestHead reports a refusal.
    for (const QByteArray &value : {QByteArray("t\r\nX-Evil: 1"), QByteArray("t\nX"), QByteArray("t\0x", 3)}) {
        const http::wire::Fields bad{{"Authorization", value}};
        EXPECT_TRUE(http::wire::requestHead("GET", url, bad, 0, false).isEmpty());
    }
    // The method is held to the same rule as the field values, as it also goes into the head as it
    // stands.
    EXPECT_TRUE(http::wire::requestHead("GET /x HTTP/1.1\r\n", url, {}, 0, false).isEmpty());
}

} // namespace
