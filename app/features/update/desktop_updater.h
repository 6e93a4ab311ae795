#pragma once

// The desktop updater behind the host's "desktop_updater" channel: the feed
// and the schedule are set once at start-up. Where the host has no updater the
// calls answer "not implemented" and nothing happens.

#include "lib/platform/channels.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace vo {

// The update host of this build: VORANTIS_UPDATE_HOST when set, else the
// maker's update host.
QUrl updateHostBase();
// "<host>/macos/production/appcast.xml"
QUrl desktopUpdateFeedUrl(const QUrl &hostBase = updateHostBase());

// Sets the feed, then a scheduled check every 3600 s. Never fails.
QCoro::Task<> initDesktopUpdater(const platform::ChannelRegistry *registry, QUrl feed = desktopUpdateFeedUrl());

} // namespace vo
