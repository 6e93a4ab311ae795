#pragma once

// The sign-in screen of "/login": password sign-in, the staff identity
// provider, passkeys with an authenticator code, the demo account, a
// forgotten-password request, and the stages that set a password (new
// password required, invitation link, password-reset link); a link for
// another account than the signed-in one first asks whether to sign out and
// go on with it. It does no
// sign-in work itself: its state (LoginState) picks the stage and checks what
// was typed; the screen draws that state, calls the session and turns the
// session's answers into texts.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/auth/login_state.h"
#include "lib/reactive/reactive.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace vo {

class HeartbeatLine;
class PasskeyCodeStage;
class PasswordStage;
class SignInStage;
class SwitchAccountStage;
class LoginTextButton;
class LoginTextField;

class LoginHandOverBox {
public:
    void put(LoginHandOver h) { m_value = std::move(h); }
    std::optional<LoginHandOver> take() { return std::exchange(m_value, std::nullopt); }

private:
    std::optional<LoginHandOver> m_value;
};

extern const reactive::Provider<std::shared_ptr<LoginHandOverBox>> loginHandOverProvider;

// Draws its LoginState and forwards input to it; carries out the effects the
// state's transitions give (session calls, the confirm dialog, navigation).
class LoginScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // Goes to a location; none when there is no router (the links then stay).
    using Navigate = std::function<void(const QString &location)>;

    LoginScreen(reactive::Container &container, LoginLinks links, Navigate navigate = {},
                QWidget *parent = nullptr);
    ~LoginScreen() override;

    // The same screen for another location's links: a different link opens again.
    void setLinks(LoginLinks links);
    const LoginLinks &links() const { return state().links; }
    LoginStage stage() const { return state().stage(); }
    bool passwordStep() const { return state().passwordStep; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class LoginScreenActions;

    const LoginState &state() const;
    void dispatch(const LoginEvent &event);
    void run(const LoginEffect &effect);
    void scheduleDropLink();
    void navigate(const QString &location);
    void openLegal(const QString &name, const QUrl &url);
    LoginTextField *fieldOf(LoginField field) const;
    void focusField(LoginField field);
    void wireField(LoginTextField *field, LoginField which);

    void draw(const LoginState &s);
    void drawSignIn(const LoginState &s);
    void drawCode(const LoginState &s);
    void drawPasswordStage(const LoginState &s);
    void drawSwitchAccount(const LoginState &s);

    reactive::Container &m_container;
    std::shared_ptr<LoginSession> m_session;
    Navigate m_navigate;
    const int m_id;
    reactive::WidgetSubscription *m_stateSubscription = nullptr;
    std::optional<LoginField> m_shownEntry; // the entry field of what was last drawn
    bool m_wasBusy = false;
    QPointer<QWidget> m_focusBeforeBusy; // where the keys were when the request began
    QPointer<QWidget> m_focusWhileBusy;  // and where Qt moved them

    QScrollArea *m_scroll;
    QWidget *m_column;
    HeartbeatLine *m_heartbeat;
    SignInStage *m_signIn;
    PasskeyCodeStage *m_code;
    PasswordStage *m_password;
    SwitchAccountStage *m_switch;
    LoginTextButton *m_privacy;
    LoginTextButton *m_terms;
};

} // namespace vo
