#pragma once

#include "lib/oidc/code_flow.h"
#include "lib/platform/channels.h"

namespace vo {

// Opens the identity provider's sign-in page in the user's own browser through
// the host's URL launcher.
oidc::OpenBrowser systemBrowser(const platform::ChannelRegistry *registry);

} // namespace vo
