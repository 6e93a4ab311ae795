#pragma once

// Push messaging. This platform has no push service: the no-op service stands,
// and the rest of the application handles "unsupported" as it would a refusal.

#include "app/core/deep_links/navigation_target.h"
#include "lib/reactive/reactive.h"

#include <QObject>

#include <memory>

namespace vo {

class PushService : public QObject {
    Q_OBJECT
public:
    virtual bool supported() const = 0;

signals:
    // A push notification the user opened, as the place it leads to.
    void deepLinkRoutes(const vo::NavigationTarget &target);
};

class NoopPushService final : public PushService {
    Q_OBJECT
public:
    bool supported() const override { return false; }
};

inline const auto pushServiceProvider =
    reactive::Provider<std::shared_ptr<PushService>>(
        QStringLiteral("pushServiceProvider"),
        [](reactive::Ref &) -> std::shared_ptr<PushService> { return std::make_shared<NoopPushService>(); })
        .keepAlive();

} // namespace vo
