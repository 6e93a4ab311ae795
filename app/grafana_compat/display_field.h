#pragma once

// The display rules' view of one data-frame field: its name, type, raw values
// and optional configuration. Values are untyped JSON; null is an absent value.

#include "app/data/models/field_config.h"

#include <boost/json/value.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace vo {

enum class DisplayFieldType { time, number, string, boolean, other };

struct DisplayField {
    QString name;
    DisplayFieldType type = DisplayFieldType::other;
    std::vector<boost::json::value> values;
    std::optional<FieldConfigDefaults> config;

    bool operator==(const DisplayField &) const = default;
};

// "time", "number", "string", "boolean"; anything else is other.
DisplayFieldType displayFieldTypeFromName(const QString &name);

} // namespace vo
