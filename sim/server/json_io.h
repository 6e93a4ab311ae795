#pragma once

#include "sim/server/http_server.h"

#include "lib/json/reader.h"

#include <boost/json.hpp>

#include <optional>

// JSON in and out of the stand-in's handlers.
namespace sim {

Reply jsonReply(int status, const boost::json::value &body);
// The backend's error body: {"code": ..., "detail": ...}.
Reply errorReply(int status, const QString &code, const QString &detail);

// The request body as a JSON object; none when it is not one.
std::optional<boost::json::object> jsonObjectBody(const Call &call);

using json::stringAt;
boost::json::string toJson(const QString &s);

// Form fields of an application/x-www-form-urlencoded body.
QList<QPair<QString, QString>> formFields(const QByteArray &body);
QString formValue(const QList<QPair<QString, QString>> &fields, const QString &key);

} // namespace sim
