#pragma once

// Where the user answers a step-up challenge on the device that asked for it:
// the ways this device can use, then one of them (the passkey prompt,
// approval on another device, a texted or e-mailed code) until the backend
// counts the challenge as verified.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/stepup/stepup_challenge.h"
#include "app/features/stepup/stepup_steps.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// Shows the sheet as an adaptive modal over `context`'s window. None: the user
// cancelled or closed it, dismissed the modal, or the challenge became unusable.
QCoro::Task<std::optional<StepUpResult>> showStepUpSheet(QWidget *context, reactive::Container &container,
                                                         StepUpChallenge challenge, QString purpose);

// The sheet's content. Its parts carry the keys "stepup-lead", "stepup-error",
// "stepup-row-passkey", "stepup-row-push", "stepup-row-sms", "stepup-row-email",
// "stepup-progress", "stepup-waiting" and "stepup-close"; in the code stage
// the whole content is the code entry body.
class StepUpSheet final : public ThemedWidget {
    Q_OBJECT
public:
    using Stage = StepUpView::Stage;

    StepUpSheet(reactive::Container &container, StepUpChallenge challenge, QString purpose,
                QWidget *parent = nullptr);
    // Ends the sheet as abandon() does.
    ~StepUpSheet() override;

    Stage stage() const;
    bool isBusy() const;
    bool isSpent() const;
    std::optional<QString> error() const;
    bool isPolling() const;

    // The modal ended: stops polling and, when no result came and an approval
    // pushed to another device is still open, withdraws it. Runs once.
    void abandon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void appearanceChanged() override;

private:
    struct State;
    std::unique_ptr<State> d;
    friend struct State;
};

} // namespace vo
