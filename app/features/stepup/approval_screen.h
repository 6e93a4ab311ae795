#pragma once

// The screen a step-up approval request opens on the user's other device:
// what is being asked, approve with this device's passkey or deny, and how it
// ended. The device that asked learns the outcome by polling.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/stepup/stepup_challenge.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// The time-left line: none without an expiry; "Expired", "Expires in 3 min"
// or "Expires in less than a minute".
std::optional<QString> stepUpExpiryLine(const std::optional<QDateTime> &expiresAt, const QDateTime &now);

// Its parts carry the keys "approval-title", "approval-status" (loading and
// load failure), "approval-lead", "approval-error", "approval-card",
// "approval-deny", "approval-approve" and "approval-done".
class ApprovalScreen final : public ThemedWidget {
    Q_OBJECT
public:
    enum class Outcome { pending, approved, handedOff, denied, expired, consumed };

    ApprovalScreen(reactive::Container &container, QString challengeId, QWidget *parent = nullptr);
    ~ApprovalScreen() override;

    // The locally recorded outcome when there is one, else what the request says.
    static Outcome outcomeOf(const std::optional<Outcome> &recorded, const StepUpInfo &request,
                             const QDateTime &now);

    bool isBusy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vo
