// A Grafana query answer. The one-pass reader (FrameDocument, value arrays
// straight into columns) must agree with reading the decoded JSON: same
// frames, or the same failure. Read for its "results" only (the members
// beside them read past), a document gives the same frames again.

#include "app/data/models/frame_parser.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

struct Outcome {
    std::vector<vo::DataFrame> frames;
    QString failure; // empty when the frames were read

    bool operator==(const Outcome &) const = default;
};

template <typename F> Outcome outcomeOf(F &&read)
{
    try {
        return {read(), {}};
    } catch (const json::JsonError &e) {
        return {{}, QStringLiteral("JsonError ") + QString::fromStdString(e.what())};
    } catch (const vo::QueryResultError &e) {
        return {{}, QStringLiteral("QueryResultError ") + e.message() + QLatin1Char(' ') + e.path()};
    }
}

QString describe(const Outcome &o)
{
    if (!o.failure.isEmpty())
        return o.failure;
    QString out;
    for (const auto &f : o.frames)
        out += vo::toString(f) + QLatin1Char('\n');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view text = vo::fuzz::bytes(data, size);

    std::optional<vo::FrameDocument> doc;
    try {
        doc.emplace(vo::FrameDocument::parse(text));
    } catch (const json::JsonError &) {
    }
    const std::optional<boost::json::value> value = json::tryParse(text);
    if (value) {
        require(doc.has_value(), "the one-pass reader takes every valid document");
    } else if (doc) {
        // It allows deeper nesting (frames sit deep in a batch answer); nothing else may differ.
        boost::json::parse_options deeper;
        deeper.max_depth = 64;
        boost::system::error_code ec;
        boost::json::parse(text, ec, {}, deeper);
        require(!ec, "the one-pass reader refuses what is not JSON");
    }
    if (!doc)
        return 0;

    std::optional<vo::FrameDocument> resultsOnly;
    try {
        resultsOnly.emplace(vo::FrameDocument::parse(text, {"results"}));
    } catch (const json::JsonError &) {
    }
    require(resultsOnly.has_value() == doc.has_value(), "reading past members takes what reading them takes");

    const Outcome streamed = outcomeOf([&] { return doc->frames(); });
    const Outcome narrowed = outcomeOf([&] { return resultsOnly->frames(); });
    require(narrowed == streamed, "the members beside the results change no frame",
            describe(narrowed) + QStringLiteral("\n---\n") + describe(streamed));
    for (const auto &frame : streamed.frames) {
        frame.hash();
        vo::toString(frame);
    }
    if (value) {
        const Outcome decoded = outcomeOf([&] { return vo::parseGrafanaFrames(*value); });
        require(streamed == decoded, "both readers give the same frames",
                describe(streamed) + QStringLiteral("\n---\n") + describe(decoded));
        if (streamed.failure.isEmpty())
            for (std::size_t i = 0; i < streamed.frames.size(); ++i)
                require(streamed.frames[i].hash() == decoded.frames[i].hash(), "equal frames hash alike");
    }
    return 0;
}
