#pragma once

// Watches push messages that arrive while the application is in front:
// records test-push receipts and, where the platform does not present them
// itself, shows a local copy.

#include "app/core/push/local_notifier.h"
#include "app/core/push/push_service.h"

#include <QMetaObject>

#include <functional>
#include <memory>

namespace vo {

class ForegroundNotifier : public std::enable_shared_from_this<ForegroundNotifier> {
public:
    ForegroundNotifier(std::shared_ptr<PushService> push, std::shared_ptr<LocalNotifier> local,
                       std::function<void(const QString &deviceId)> recordReceipt, bool platformPresents);

    // Handles foreground messages while `context` lives.
    QMetaObject::Connection start(QObject *context);
    void handle(const PushMessage &message) const;

private:
    std::shared_ptr<PushService> m_push;
    std::shared_ptr<LocalNotifier> m_local;
    std::function<void(const QString &)> m_recordReceipt;
    bool m_platformPresents;
};

} // namespace vo
