#pragma once

// This process's memory as the kernel counts it, for figures and bounds on
// what a run holds: resident now, and the most it held since the high-water
// mark was last reset.

namespace vo::test {

double residentMb();
double peakResidentMb();
// Starts the high-water mark again from what is resident now.
void resetPeakResident();

} // namespace vo::test
