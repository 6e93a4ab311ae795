/*
 * Prints text in quotes, lists in brackets and times in ISO form with milliseconds.
 */
#pragma once

// Readable GoogleTest output for Qt value types.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// GoogleTest finds PrintTo through the argument's namespace, so these overloads must sit in the
// one Qt's types use.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid date"));
}
QT_END_NAMESPACE
