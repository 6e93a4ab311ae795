#pragma once

// Grafana value mappings: the first mapping that matches a value gives its
// text and colour.

#include "app/data/models/field_config.h"

#include <boost/json/value.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace jsregex {
class RegExp;
}

namespace vo {

// Regex mappings leave longer texts alone, and a replacement that would make
// the text longer than this does not apply: the work stays bounded on the UI thread.
inline constexpr qsizetype kMaxMappedTextLength = 1 << 20;

// The result of the first mapping that matches `value` (null is an absent value),
// or none. Never fails: a pattern that is not a valid regular expression, or
// that runs into the match limit, simply does not match.
std::optional<MappingResult> getValueMappingResult(const std::vector<ValueMapping> &mappings,
                                                   const boost::json::value &value);

// A mapping pattern as a regular expression: "/body/flags" (flags g?i?m?y?s?)
// or a plain pattern that must match the whole text. None when invalid; the
// reason goes to *error ("'/x/q' is not a valid regular expression." for a bad
// slash form).
struct MappingPattern {
    std::shared_ptr<const jsregex::RegExp> regex;
    bool global = false;
};
std::optional<MappingPattern> stringToJsRegex(const QString &pattern, QString *error = nullptr);

// "$$", "$&" and "$1".."$99" in a replacement text.
QString expandReplacement(const QString &replacement, const QString &subject, const std::vector<std::pair<qsizetype, qsizetype>> &groups);

} // namespace vo
