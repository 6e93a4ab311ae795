#pragma once

// One numeric series a minute apart, as a data frame of a time field and a
// value field, for the alarm band's tests and benchmark.

#include "app/data/models/data_frame.h"

#include <vector>

namespace vo::overview::test {

DataFrame minuteSeries(const std::vector<double> &values);

} // namespace vo::overview::test
