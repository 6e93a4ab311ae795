/*
 * Builds the text that identifies a set of queries with their variables, and hashes such a text
 * together with site, data source and time range into a fixed-length name.
 */
#include "app/data/cache/query_cache_key.h"

#include <QCryptographicHash>
#include <QStringList>

namespace vo {

namespace {
constexpr QChar kSeparator = QChar(0x0001);
}

QString queryCacheText(const std::vector<Target> &targets, const QMap<QString, QString> &variables)
{
    // Kept in target order, so reordering targets changes the text. SQL A and B with x=1, y=2
    // gives A, U+0001, B, U+0001, x=1,y=2.
    QStringList sql;
    for (const auto &t : targets)
        sql << t.rawSql;
    QStringList vars;
    // QMap iterates in ascending key order, which for QString is UTF-16 code-unit order.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        vars << it.key() + QLatin1Char('=') + it.value();
    return sql.join(kSeparator) + kSeparator + vars.join(QLatin1Char(','));
}

QString queryCacheKey(const QString &siteSlug, const QString &dsUid, qint64 fromMs, const QString &queryText,
                      qint64 toMs)
{
    // Changing this order or a separator changes the keys, so results stored under the old ones
    // are no longer found.
    const QString text = siteSlug + QLatin1Char('|') + dsUid + QLatin1Char('|') + queryText +
                         QLatin1Char('|') + QString::number(fromMs) + QLatin1Char('|') +
                         QString::number(toMs);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace vo
