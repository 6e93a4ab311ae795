#pragma once

#include "sim/alerts/alert_book.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>

namespace sim::alerts {

// One GraphQL request to a site's GoAlert: the body's "query", "variables" and
// "operationName".
struct GraphQLRequest {
    QString query;
    boost::json::object variables;
    QString operationName;
};

// A request read, checked against GoAlert's schema and ready to run.
struct PreparedOperation {
    QString kind;      // query or mutation
    QString rootField; // the first field of the operation, which the fault switch sees
    struct Impl;
    std::shared_ptr<Impl> impl;
};

struct GraphQLAnswer {
    int status = 200; // 422 when the document or its variables do not pass, 400 for a body that is no request
    boost::json::object body;
};

// Reads and checks a request: the operation, or the answer that refuses it.
std::variant<PreparedOperation, GraphQLAnswer> prepareGraphQL(const GraphQLRequest &request);

// The caller of GoAlert's mutations, for the backend's record of who acknowledged.
struct GoAlertActor {
    QString email;
    QString name;
};

// Runs a prepared operation on the site's GoAlert with GoAlert's types:
// alerts(input: AlertSearchOptions): AlertConnection!, alert(id: Int!): Alert
// and updateAlerts(input: UpdateAlertsInput!): [Alert!]. Only the fields asked
// for come back.
GraphQLAnswer executeGraphQL(const PreparedOperation &operation, AlertBook &book, const QString &slug,
                             const GoAlertActor &actor);

// Reads a request body; an answer when it is not one.
std::variant<GraphQLRequest, GraphQLAnswer> readGraphQLBody(const QByteArray &body);

} // namespace sim::alerts
