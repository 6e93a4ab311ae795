#include "app/domain/entities/wire_instant.h"

#include "lib/time/wire_instant.h"

#include <QDate>
#include <QRegularExpression>

#include <boost/json/value.hpp>

namespace vo {

namespace {

// Digits are spelled [0-9]: only ASCII digits belong in a wire instant.
const QRegularExpression &isoInstant()
{
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])[T ]([01][0-9]|2[0-3]):[0-5][0-9]"
        "(:[0-5][0-9](\\.[0-9]{1,9})?)?(Z|z|[+-][0-9]{2}:?[0-9]{2})?$"));
    return re;
}

// Offsets up to fourteen hours either side, with minutes below 60.
bool validOffset(const QString &zone)
{
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return true;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2).toInt();
    return minutes <= 59 && hours * 60 + minutes <= 14 * 60;
}

} // namespace

std::optional<QDateTime> parseWireInstant(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch m = isoInstant().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // QDate refuses 30 February and 29 February of a common year outright.
    if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        return std::nullopt;
    const QString zone = m.captured(7);
    if (!zone.isEmpty() && !validOffset(zone))
        return std::nullopt;
    // The time module reads a text without a zone as UTC, as the backend means it.
    return wiretime::parseIsoInstant(text, wiretime::Zoneless::utc);
}

std::optional<QDateTime> parseWireInstant(const boost::json::value &value)
{
    if (!value.is_string())
        return std::nullopt;
    const boost::json::string &s = value.get_string();
    return parseWireInstant(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

} // namespace vo
