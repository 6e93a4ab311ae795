#pragma once

// A request the backend refused as not allowed (403) may mean that the
// user's access changed while the client was open: an administrator removed
// them from a site or changed their role. Such a refusal is reported, so that
// who the user is and which sites they have can be read again. The refusal
// of a read-only view-as session, the beta-access refusal and a step-up asked
// for are not of that kind: each has its own answer.

#include "lib/http/interceptor.h"

#include <exception>
#include <functional>
#include <memory>

namespace vo {

bool isAccessRefusal(const std::exception_ptr &error);

// Tells `refused` of each request that ended in an access refusal, after
// every retry of the chain inside it; the failure goes on unchanged.
std::shared_ptr<http::Interceptor> accessRefusalInterceptor(std::function<void()> refused);

} // namespace vo
