// A cache row of stored frames, as a damaged or foreign database may hold it.
// Decoding fails cleanly or gives frames that survive another round trip.

#include "app/data/cache/data_frame_codec.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

QString describe(const std::vector<vo::DataFrame> &frames)
{
    QString out;
    for (const auto &f : frames)
        out += vo::toString(f) + QLatin1Char('\n');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    // The explicit size keeps zero bytes inside the input; without it the row would end at the
    // first one.
    const QByteArray blob(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::vector<vo::DataFrame> frames;
    try {
        frames = vo::DataFrameCodec::decode(blob);
    } catch (const json::JsonError &) {
        return 0;
    } catch (const vo::CacheFormatError &) {
        return 0;
    }

    const QByteArray stored = vo::DataFrameCodec::encode(frames);
    std::vector<vo::DataFrame> again;
    try {
        // These bytes come from encode() itself, so the errors that end a run quietly above count
        // as a failure here, and the stored text goes into the message.
        again = vo::DataFrameCodec::decode(stored);
    } catch (const std::exception &e) {
        vo::fuzz::fail("what was encoded decodes", QString::fromUtf8(stored) + QLatin1Char('\n') + e.what());
    }
    require(again == frames, "frames survive the round trip",
            describe(frames) + QStringLiteral("---\n") + describe(again));
    // The equality required just above makes both vectors the same length, so again[i] exists for
    // each i.
    for (std::size_t i = 0; i < frames.size(); ++i)
        require(again[i].hash() == frames[i].hash(), "equal frames hash alike");
    // Compared with the first encoding rather than with the input, which may spell the same frames
    // differently.
    require(vo::DataFrameCodec::encode(again) == stored, "encoding is stable", QString::fromUtf8(stored));
    return 0;
}
