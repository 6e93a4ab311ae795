#pragma once

#include "sim/server/http_server.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace sim {

// The Linux update feed, /linux/production/appcast.xml: an appcast offering
// the version `offered` holds at the time of the request (published at
// `publishedAt`), or 404 while it is empty.
void installUpdateFeedRoutes(HttpServer &server, std::shared_ptr<const QString> offered,
                             const QDateTime &publishedAt);

// The appcast document for one version.
QByteArray appcastFor(const QString &version, const QDateTime &publishedAt);

} // namespace sim
