/*
 * Builds the text in one reserved buffer; n = 0 gives "[]".
 */
#include "tests/support/json_text.h"

namespace vo::test {

std::string zerosArrayText(std::size_t n)
{
    std::string s;
    // Three zeros use 7 of the 8 characters reserved.
    s.reserve(2 * n + 2);
    s += '[';
    for (std::size_t i = 0; i < n; ++i)
        s += i ? ",0" : "0";
    s += ']';
    return s;
}

} // namespace vo::test
