#pragma once

// Overview groups written as a row of slot letters, for the board's tests and
// benchmarks: g gauge, p passthrough, c composite (of one gauge), v value,
// s status, t chart.

#include "app/features/overview/overview_composition.h"

#include <string>

namespace vo::overview::test {

// Panel ids count up from `firstId`; an unknown letter throws.
CcGroupPtr groupOfShape(const std::string &shape, const QString &title = QStringLiteral("G"), qint64 firstId = 1);

} // namespace vo::overview::test
