/*
 * Joins an object's members, in their stored order, into text behind a class name; with no members
 * the result is just "Name()".
 */
#include "app/data/models/model_support.h"

#include "lib/json/value_text.h"

#include <QStringList>

namespace vo::model {

QString debugText(const char *className, const boost::json::object &fields)
{
    QStringList parts;
    for (const auto &kv : fields)
        parts << json::toQString(kv.key()) + QStringLiteral(": ") + json::valueText(kv.value());
    return QString::fromLatin1(className) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

} // namespace vo::model
