// The overview model's test builders (panels from JSON, series, readings),
// compiled into this test program too rather than copied.
#include "tests/overview/overview_fixtures.cpp"
