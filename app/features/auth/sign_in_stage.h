#pragma once

// The views of the sign-in screen's own stages: e-mail and password with the
// passkey and demo ways in, and the authenticator code after a passkey. The
// screen draws its state into them and wires their actions.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/features/auth/login_fields.h"

namespace vo {

class SignInStage final : public ThemedWidget {
    Q_OBJECT
public:
    explicit SignInStage(QWidget *parent = nullptr);

    SolvaneButton *passkeyButton;
    LoginText *passkeyDivider;
    LoginTextField *emailField;
    LoginTextButton *changeEmailButton;
    RevealPasswordField *passwordEdit;
    LoginTextField *passwordField;
    LoginTextButton *forgotButton;
    LoginText *notice;
    LoginText *errorNotice;
    LoginText *resetRequiredNotice;
    SolvaneButton *sendResetButton;
    LoginText *errorLine;
    SolvaneButton *primaryButton;
    SolvaneButton *demoButton;
    // Why a sign-in will not outlast the application on this computer.
    LoginText *notKeptNotice;
};

class PasskeyCodeStage final : public ThemedWidget {
    Q_OBJECT
public:
    explicit PasskeyCodeStage(QWidget *parent = nullptr);

    LoginText *title;
    LoginText *explanation;
    LoginTextField *codeField;
    LoginText *errorLine;
    SolvaneButton *continueButton;
    LoginTextButton *backButton;
};

} // namespace vo
