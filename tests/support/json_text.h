#pragma once

// JSON texts that tests build in bulk.

#include <cstddef>
#include <string>

namespace vo::test {

// "[0,0,…,0]" with n zeros: a short text that reads into a great many values.
std::string zerosArrayText(std::size_t n);

} // namespace vo::test
