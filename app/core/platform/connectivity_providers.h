#pragma once

#include "app/core/platform/connectivity.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// The platform connectivity service; disposed when unwatched.
extern const reactive::Provider<std::shared_ptr<Connectivity>> connectivityProvider;

void buildOnlineStatus(reactive::Ref &ref, reactive::Emitter<bool> send);

// true = online: a first check, then every change the platform reports.
extern const reactive::StreamProvider<bool> onlineStatusProvider;

} // namespace vo
