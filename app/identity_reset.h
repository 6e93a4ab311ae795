#pragma once

// What belongs to the signed-in identity, dropped in one place when it goes:
// the reads made as that user are made again for whoever comes next, and the
// current site is chosen again from their sites.

#include "lib/reactive/reactive.h"

namespace vo {

// Invalidates the providers that read the backend as the signed-in (or
// viewed) user: the personal mutes, the alert lists, the site and partner
// teams, the sites' on-call snapshots and boards, the registered devices, the
// personal alert routing, the user's field reports and the demo scenario
// boards; forgets the site list kept for an unreachable backend, and clears
// the current site. Runs on sign-out and on every start, resume, stop and
// expiry of a view-as session.
void resetIdentityKeyedProviders(reactive::Container &container);

} // namespace vo
