#pragma once

#include <QCoroTask>

#include <memory>

namespace boost::json {
class value;
} // namespace boost::json

namespace http {
class Client;
struct Request;
struct Response;
} // namespace http

namespace vo {

// Sends through the client; a transport failure leaves as the application's
// exception (mapHttpException).
QCoro::Task<http::Response> sendMapped(std::shared_ptr<http::Client> client, http::Request request);

// The decoded body of an answer that must be JSON. One that is not (an empty
// body, a page of HTML behind a 200, JSON under another content type) fails
// the read as an unexpected answer, never reads as an empty value.
const boost::json::value &jsonAnswer(const http::Response &response);

} // namespace vo
