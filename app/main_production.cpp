// The application library's one exported entry point, called by the host.

#include "app/bootstrap.h"
#include "lib/platform/channels.h"

extern "C" Q_DECL_EXPORT int vorantis_app_main(platform::HostContext *context)
{
    if (!context || !context->window)
        return 3;
    return vo::bootstrap(*context);
}
