#pragma once

// What the sign-in screen shows when a reset or invitation link for another
// account arrives while someone is signed in: who is signed in, whom the link
// is for, and the choice between signing out to go on with it and staying.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/features/auth/login_fields.h"

namespace vo {

class SwitchAccountStage final : public ThemedWidget {
    Q_OBJECT
public:
    explicit SwitchAccountStage(QWidget *parent = nullptr);

    LoginText *title;    // "Signed in as …"
    LoginText *question; // "Sign out and continue as …?"
    LoginText *detail;   // what the link does, and a view-as session that ends
    SolvaneButton *continueButton;
    LoginTextButton *stayButton;
};

} // namespace vo
