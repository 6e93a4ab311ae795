#pragma once

#include <QCoroTask>

#include <memory>

namespace http {
class Client;
struct Request;
struct Response;
} // namespace http

namespace vo {

// Sends through the client; a transport failure leaves as the application's
// exception (mapHttpException).
QCoro::Task<http::Response> sendMapped(std::shared_ptr<http::Client> client, http::Request request);

} // namespace vo
