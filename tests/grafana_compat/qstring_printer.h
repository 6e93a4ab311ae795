#pragma once

// Readable QString values in failure messages of this area's tests.

#include <QString>

#include <optional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
