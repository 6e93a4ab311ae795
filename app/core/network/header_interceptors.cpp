/*
 * Puts the device id and channel headers on a request before handing it to the next step of the
 * chain.
 */
#include "app/core/network/header_interceptors.h"

namespace vo {

QCoro::Task<http::Response> DeviceIdInterceptor::intercept(http::Request request, http::Next next)
{
    // An empty id is not kept, so the next request looks it up again, as after a failed lookup.
    if (!m_id && m_lookup) {
        try {
            QString id = co_await m_lookup();
            if (!id.isEmpty())
                m_id = id;
        } catch (...) {
            // Without an id the request goes on without the header.
        }
    }
    if (m_id)
        request.headers.set(kDeviceIdHeader, m_id->toUtf8());
    co_return co_await next(std::move(request));
}

QCoro::Task<http::Response> AppChannelInterceptor::intercept(http::Request request, http::Next next)
{
    request.headers.set(kAppChannelHeader, m_channel.toUtf8());
    return next(std::move(request));
}

} // namespace vo
