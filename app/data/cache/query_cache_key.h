#pragma once

// The name under which one panel query's result is cached: the SHA-256 (64
// lower-case hex digits) of the site, the data source, the query text and the
// time range. The site is part of the key so that two sites' results for the
// same query never meet.

#include "app/data/models/dashboard.h"

#include <QMap>
#include <QString>

#include <vector>

namespace vo {

// The targets' raw SQL (as written, before variables are replaced) joined by
// U+0001, then U+0001, then every variable as name=value sorted by name, joined by ",".
QString queryCacheText(const std::vector<Target> &targets, const QMap<QString, QString> &variables);

QString queryCacheKey(const QString &siteSlug, const QString &dsUid, qint64 fromMs, const QString &queryText,
                      qint64 toMs);

} // namespace vo
