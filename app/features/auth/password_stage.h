#pragma once

// The view shared by the three stages that set a password: the new password
// an account must choose, an invitation link and a password-reset link. The
// screen shows the parts each stage has and wires the actions.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/features/auth/login_fields.h"

namespace vo {

enum class PasswordStageKind { newPassword, invite, reset };

// The callout of the new-password stage on the primary-container colour.
class PasswordCallout final : public ThemedWidget {
    Q_OBJECT
public:
    explicit PasswordCallout(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PasswordStage final : public ThemedWidget {
    Q_OBJECT
public:
    explicit PasswordStage(QWidget *parent = nullptr);

    PasswordCallout *callout;
    LoginText *title;
    LoginText *subtitle;
    LoginText *expiredLine;
    LoginText *notice; // the screen's error notice, shown in the expired reset stage
    RevealPasswordField *newPasswordEdit;
    LoginTextField *newPasswordField;
    RevealPasswordField *confirmEdit;
    LoginTextField *confirmField;
    LoginText *errorLine;
    SolvaneButton *setButton;
    SolvaneButton *newLinkButton;
    LoginTextButton *backButton;
    QWidget *backRow;
};

} // namespace vo
