#pragma once

#include "app/core/platform/connectivity.h"
#include "lib/reactive/reactive.h"

#include <memory>

namespace vo {

// The platform connectivity service; disposed when unwatched.
inline const auto connectivityProvider = reactive::Provider<std::shared_ptr<Connectivity>>(
    QStringLiteral("connectivityProvider"),
    [](reactive::Ref &) -> std::shared_ptr<Connectivity> { return std::make_shared<QtConnectivity>(); });

void buildOnlineStatus(reactive::Ref &ref, reactive::Emitter<bool> send);

// true = online: a first check, then every change the platform reports.
inline const auto onlineStatusProvider =
    reactive::StreamProvider<bool>(QStringLiteral("onlineStatusProvider"), buildOnlineStatus);

} // namespace vo
