#pragma once

// The desktop updater behind the host's "desktop_updater" channel. On Linux
// the host only reads the update feed and says whether a newer version is
// offered; the user installs it with the system's package tools. Where the
// host has no updater the calls answer "not implemented" and nothing happens.

#include "lib/platform/channels.h"
#include "lib/reactive/providers.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace vo {

// The update host of this build: VORANTIS_UPDATE_HOST when set, else the
// maker's update host.
QUrl updateHostBase();
// "<host>/linux/production/appcast.xml"
QUrl desktopUpdateFeedUrl(const QUrl &hostBase = updateHostBase());

// Sets the feed, then a scheduled check every 3600 s. Never fails.
QCoro::Task<> initDesktopUpdater(const platform::ChannelRegistry *registry,
                                 QUrl feed = desktopUpdateFeedUrl());

// Asks the updater for a background check; the answer comes as an event. Never fails.
QCoro::Task<> desktopCheckForUpdates(const platform::ChannelRegistry *registry);

// A newer version the feed offers, with its release page (may be empty).
struct DesktopUpdateOffer {
    QString version;
    QUrl link;
    bool operator==(const DesktopUpdateOffer &) const = default;
};

// What the updater's events call.
struct DesktopUpdateCallbacks {
    std::function<void(const DesktopUpdateOffer &)> available;
    std::function<void()> noUpdate;
    std::function<void()> error;
};

// Makes these callbacks the updater's one listener, replacing any other.
void bindDesktopUpdate(const platform::ChannelRegistry *registry, DesktopUpdateCallbacks callbacks);
// Removes the listener, if there is one.
void unbindDesktopUpdate(const platform::ChannelRegistry *registry);

// The host's channels the updater is reached through; start-up overrides it.
// None reads as a host without an updater.
extern const reactive::Provider<const platform::ChannelRegistry *> desktopUpdaterChannelsProvider;

} // namespace vo
