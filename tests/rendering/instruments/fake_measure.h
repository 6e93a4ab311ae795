#pragma once

// Text measured without fonts, so that layout tests give the same answer on
// every machine: each character as wide as the font size, lines 1.2 sizes high
// (or the ink's own line height) with the baseline at 0.8 of the line.

#include "app/design_system/components/instruments/instrument_tile_engine.h"

namespace vo::test {

instrument_tile::Measure fakeMeasure();

} // namespace vo::test
