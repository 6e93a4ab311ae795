#pragma once

// Small builders for the reading tests: panels from their JSON parts and frames of one column.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"

#include <QString>

#include <vector>

namespace vo::test {

// A panel of the type with the given "fieldConfig" and "options" JSON texts.
Panel panelOf(const char *fieldConfig, const char *options = "{}", const char *type = "stat");

// A time column and a number column named "value".
DataFrame numbersFrame(std::vector<double> values);
// A time column and a text column named "state".
DataFrame textFrame(std::vector<QString> values);

} // namespace vo::test
