#pragma once

#include "app/core/push/push_service.h"
#include "lib/async/shared_task.h"

#include <QStringList>

#include <optional>

namespace vo::test {

// A scripted push service. A held gate keeps token() waiting until released.
class FakePushService final : public PushService {
    Q_OBJECT
public:
    bool supported = true;
    PushPermission permission = PushPermission::authorized;
    PushPermission answerWhenAsked = PushPermission::authorized;
    std::optional<QString> nextToken = QStringLiteral("tok-1");
    std::exception_ptr tokenFailure;
    std::optional<async::Completer<void>> gate;
    // The permission read fails with this; a held permission gate keeps it loading.
    std::exception_ptr permissionFailure;
    std::optional<async::Completer<void>> permissionGate;
    int tokenCalls = 0;
    int settingsOpened = 0;

    bool isSupported() const override { return supported; }
    std::optional<PushUnsupportedReason> unsupportedReason() const override
    {
        return supported ? std::nullopt : std::optional(PushUnsupportedReason::notConfigured);
    }
    bool deniedIsFinal() const override { return false; }
    QCoro::Task<PushPermission> permissionStatus() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<bool> openSystemSettings() override;
};

} // namespace vo::test
