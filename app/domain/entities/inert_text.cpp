/*
 * Removes Unicode direction controls from text and keeps every other character in its order.
 */
#include "app/domain/entities/inert_text.h"

#include <algorithm>

namespace vo {

namespace {

bool isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    // LRE, RLE, PDF, LRO, RLO; LRI, RLI, FSI, PDI.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

bool hasDirectionControls(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isDirectionControl);
}

QString withInertDirections(const QString &text)
{
    // Text without controls, the usual case, is returned without building a new string.
    if (!hasDirectionControls(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isDirectionControl(c))
            out.append(c);
    return out;
}

// Absent text stays absent rather than becoming empty.
std::optional<QString> withInertDirections(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return withInertDirections(*text);
}

} // namespace vo
