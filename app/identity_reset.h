#pragma once

// What belongs to the signed-in identity, dropped in one place when it goes:
// the reads made as that user are made again for whoever comes next, and the
// current site is chosen again from their sites.

#include "lib/reactive/reactive.h"

namespace vo {

// Invalidates the providers that read the backend as the signed-in user and
// do not follow the identity by themselves (the alert lists, the registered
// devices, the sites' on-call boards and snapshots, the user's field reports),
// forgets the site list kept for an unreachable backend, and clears the
// current site.
// Providers that watch the effective identity (the sites' health, the
// personal mutes) are read again by themselves.
void resetIdentityKeyedProviders(reactive::Container &container);

} // namespace vo
