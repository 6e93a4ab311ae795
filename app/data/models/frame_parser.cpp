/*
 * Both routes to data frames end in one shared walk: decoded JSON goes in without columns, while a
 * parsed document also hands over the columns its markers refer to.
 */
#include "app/data/models/frame_parser.h"

#include "app/data/models/answer_frames.h"
#include "app/data/models/frame_document_reader.h"

namespace vo {

QueryResultError::QueryResultError(const QString &message, QString path)
    : std::runtime_error(message.toStdString()), m_message(message), m_path(std::move(path))
{}

std::vector<DataFrame> parseGrafanaFrames(const json::Reader &response)
{
    return frame_reading::walkFrames(response, nullptr);
}

FrameDocument FrameDocument::parse(std::string_view text, std::vector<std::string_view> keep,
                                   std::size_t maxParsedBytes)
{
    frame_reading::FrameReading read =
        frame_reading::readFrameDocument(text, std::move(keep), maxParsedBytes);
    return FrameDocument(std::move(read.root), std::move(read.columns));
}

std::vector<DataFrame> FrameDocument::frames(const json::Reader &response) const
{
    // Markers hold positions in m_columns, so a response taken from another document would pick
    // the wrong columns.
    return frame_reading::walkFrames(response, &m_columns);
}

} // namespace vo
