#pragma once

#include "lib/http/request.h"
#include "lib/http/transport_error.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace http {

class Client;

// The rest of the chain after an interceptor, ending at the transport.
class Next {
public:
    using Fn = std::function<QCoro::Task<Response>(Request)>;
    Next(Fn fn, std::shared_ptr<Client> client) : m_fn(std::move(fn)), m_client(std::move(client)) {}

    QCoro::Task<Response> operator()(Request request) const { return m_fn(std::move(request)); }
    // The client whose chain this is: send through it to pass the whole chain again.
    const std::shared_ptr<Client> &client() const { return m_client; }

private:
    Fn m_fn;
    std::shared_ptr<Client> m_client;
};

// One link of a client's chain. It may change the request, call next (again,
// to retry), turn a failure into another, or answer by itself. Failures are
// thrown as TransportError; an interceptor passes a settled error on untouched.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<Response> intercept(Request request, Next next) = 0;
};

} // namespace http
