/*
 * Answers the web-only calls on native: a redirect throws, and the origin is empty.
 */
#include "app/core/platform/platform_switches.h"

namespace vo {

void redirectTo(const QUrl &)
{
    throw UnsupportedOperation("redirectTo is web-only; the cookie-BFF login flow must not run on native.");
}

QString currentOrigin() { return QString(); }

} // namespace vo
