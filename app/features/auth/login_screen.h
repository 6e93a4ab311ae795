#pragma once

// The sign-in screen of "/login": password sign-in, the staff identity
// provider, passkeys with an authenticator code, the demo account, a
// forgotten-password request, and the stages that set a password (new
// password required, invitation link, password-reset link). It does no
// sign-in work itself: it picks the stage, checks what was typed, calls the
// session and turns the session's answers into texts.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/auth/login_form.h"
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
class LoginTextButton;
class LoginConfirmOverlay;
class LoginSnackBar;

// What a sign-in screen leaves to the one that replaces it when it drops a
// link from the location (the router builds a new page for the new location).
struct LoginHandOver {
    QString email;
    QString notice;
    QString errorNotice;
    bool passwordStep = false;
};

class LoginHandOverBox {
public:
    void put(LoginHandOver h) { m_value = std::move(h); }
    std::optional<LoginHandOver> take() { return std::exchange(m_value, std::nullopt); }

private:
    std::optional<LoginHandOver> m_value;
};

extern const reactive::Provider<std::shared_ptr<LoginHandOverBox>> loginHandOverProvider;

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
    const LoginLinks &links() const { return m_links; }
    LoginStage stage() const;
    bool passwordStep() const { return m_passwordStep; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class LoginScreenActions;

    // Sign-in stage.
    void onContinue();
    void onSignIn();
    void routeByEmail(bool signIn);
    void changeEmail();
    void onPasskey();
    void onViewDemo();
    void onForgotPassword();
    void sendResetLink(const QString &email);
    // Authenticator-code stage.
    void onCodeContinue();
    void onCodeBack();
    // Password-setting stages.
    void onSetNewPassword();
    void onCompleteInvite();
    void onResetPassword();
    void onPasswordStageSubmit();
    void applyOutcome(LoginStage stage, const PasswordStageOutcome &outcome);

    void openResetLink();
    void openInviteLink();
    void leaveResetStage();
    void leaveInviteStage();
    void scheduleDropLink();
    void navigate(const QString &location);
    void clearPasswords();

    void onSession(const reactive::AsyncValue<AuthState> &value);
    void openLegal(const QString &name, const QUrl &url);
    bool validateForm();
    QString stageEmail(const std::optional<QString> &linkEmail) const;
    void refresh();
    void refreshSignIn(bool busy);
    void refreshCode(bool busy);
    void refreshPasswordStage(LoginStage stage, bool busy);

    reactive::Container &m_container;
    std::shared_ptr<LoginSession> m_session;
    Navigate m_navigate;
    LoginLinks m_links;
    reactive::AsyncValue<AuthState> m_sessionValue;

    // The stage flags are the screen's whole state machine.
    bool m_passwordStep = false;
    bool m_newPasswordStage = false;
    bool m_demoInProgress = false;
    bool m_passkeyInProgress = false;
    bool m_codeStage = false;
    bool m_resetStage = false;
    bool m_resetExpired = false;
    QString m_resetError;
    bool m_inviteStage = false;
    bool m_inviteExpired = false;
    QString m_inviteError;
    bool m_sendingResetLink = false;
    QString m_notice;
    QString m_errorNotice;
    bool m_dropLinkScheduled = false;
    bool m_linksOpened = false;

    QScrollArea *m_scroll;
    QWidget *m_column;
    HeartbeatLine *m_heartbeat;
    SignInStage *m_signIn;
    PasskeyCodeStage *m_code;
    PasswordStage *m_password;
    LoginTextButton *m_privacy;
    LoginTextButton *m_terms;
    LoginConfirmOverlay *m_confirm;
    LoginSnackBar *m_snack;
};

} // namespace vo
