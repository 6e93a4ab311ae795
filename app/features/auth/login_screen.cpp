#include "app/features/auth/login_screen.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/solvane_button.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/login_routing.h"
#include "app/features/auth/password_stage.h"
#include "app/features/auth/sign_in_stage.h"
#include "app/features/auth/splash_screen.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr int kMaxWidth = 360;
constexpr int kSnackMs = 4000;

void setButton(SolvaneButton *b, bool enabled, std::function<void()> action, bool loading = false)
{
    b->setOnPressed(enabled ? std::move(action) : std::function<void()>());
    b->setLoading(loading);
}

void showText(LoginText *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

// A confirm dialog over the screen: title, body, cancel and a confirm button.
class LoginConfirmOverlay final : public ThemedWidget {
public:
    explicit LoginConfirmOverlay(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-login-confirm"));
        auto *outer = new QVBoxLayout(this);
        outer->addStretch(1);
        m_card = new QWidget(this);
        m_card->setObjectName(QStringLiteral("solvane-login-confirm-card"));
        m_card->setMaximumWidth(kMaxWidth);
        auto *layout = new QVBoxLayout(m_card);
        const int pad = int(spacing().xl);
        layout->setContentsMargins(pad, pad, pad, pad);
        layout->setSpacing(int(spacing().md));
        m_title = new LoginText(QStringLiteral("solvane-login-confirm-title"), LoginTone::primary,
                                LoginText::Style::title, m_card);
        m_body = new LoginText(QStringLiteral("solvane-login-confirm-body"), LoginTone::secondary,
                               LoginText::Style::body, m_card);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        m_cancel = new SolvaneButton(QStringLiteral("Cancel"), m_card);
        m_cancel->setObjectName(QStringLiteral("solvane-login-confirm-cancel"));
        m_cancel->setVariant(SolvaneButtonVariant::secondary);
        m_accept = new SolvaneButton(QString(), m_card);
        m_accept->setObjectName(QStringLiteral("solvane-login-confirm-accept"));
        row->addWidget(m_cancel);
        row->addWidget(m_accept);
        layout->addWidget(m_title);
        layout->addWidget(m_body);
        layout->addLayout(row);
        outer->addWidget(m_card, 0, Qt::AlignHCenter);
        outer->addStretch(1);
        m_cancel->setOnPressed([this] { finish(false); });
        m_accept->setOnPressed([this] { finish(true); });
        hide();
    }

    // Resolves `done` with true only when confirmed; a new question answers the old one false.
    void ask(const QString &title, const QString &body, const QString &confirmLabel,
             std::function<void(bool)> done)
    {
        finish(false);
        m_title->setText(title);
        m_body->setText(body);
        m_accept->setLabel(confirmLabel);
        m_done = std::move(done);
        setGeometry(parentWidget()->rect());
        show();
        raise();
        m_accept->setFocus();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor scrim = colors().canvas;
        scrim.setAlphaF(0.6);
        p.fillRect(rect(), scrim);
        const auto style = themeOf(this)->dialogStyle();
        const QRectF card = QRectF(m_card->geometry());
        p.setBrush(style.background);
        p.setPen(style.outline ? QPen(style.outline->color, style.outline->width) : QPen(Qt::NoPen));
        p.drawRoundedRect(card, style.topRadius, style.topRadius);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            finish(false);
        else
            ThemedWidget::keyPressEvent(e);
    }

private:
    void finish(bool confirmed)
    {
        auto done = std::exchange(m_done, nullptr);
        hide();
        if (done)
            done(confirmed);
    }

    QWidget *m_card;
    LoginText *m_title;
    LoginText *m_body;
    SolvaneButton *m_cancel;
    SolvaneButton *m_accept;
    std::function<void(bool)> m_done;
};

// A short message at the foot of the screen that goes away by itself.
class LoginSnackBar final : public LoginText {
public:
    explicit LoginSnackBar(QWidget *parent)
        : LoginText(QStringLiteral("solvane-login-snack"), LoginTone::primary, Style::body, parent)
    {
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        const int pad = int(voSpacing(this).md);
        setContentsMargins(pad, pad, pad, pad);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { hide(); });
        hide();
    }
    void showMessage(const QString &text)
    {
        setText(text);
        QPalette p = palette();
        p.setColor(QPalette::Window, voColors(this).surfaceOverlay);
        setPalette(p);
        place();
        show();
        raise();
        m_timer.start(kSnackMs);
    }
    void place()
    {
        if (!parentWidget())
            return;
        const QRect r = parentWidget()->rect();
        const int w = std::min(r.width() - 32, kMaxWidth + 120);
        const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
        setGeometry(r.center().x() - w / 2, r.bottom() - h - 24, w, h);
    }

private:
    QTimer m_timer;
};

// The screen's asynchronous work. Each coroutine holds the screen weakly and
// drops its result when the screen is gone.
class LoginScreenActions {
public:
    static QCoro::Task<> sendResetLink(QPointer<LoginScreen> self, std::shared_ptr<LoginSession> session,
                                       QString email)
    {
        const bool sent = co_await session->sendPasswordResetLink(email);
        if (!self)
            co_return;
        self->m_sendingResetLink = false;
        if (sent) {
            self->m_signIn->emailField->edit()->setText(email);
            self->leaveResetStage();
            self->m_notice = QStringLiteral("Check your email. We sent a link to reset your password to ") +
                             email + QStringLiteral(".");
        } else {
            self->m_errorNotice = QStringLiteral("Couldn't send the link. Please try again in a moment.");
        }
        self->refresh();
    }

    // The invitation or reset answer, applied to the stage it was asked from.
    // The session is kept until its answer arrives.
    template <typename Result>
    static QCoro::Task<> setPassword(QPointer<LoginScreen> self, std::shared_ptr<LoginSession> session,
                                     LoginStage stage, QCoro::Task<Result> request)
    {
        const PasswordStageOutcome outcome = outcomeOf(co_await std::move(request));
        if (!self)
            co_return;
        self->applyOutcome(stage, outcome);
    }

    static QCoro::Task<> openLegal(QPointer<LoginScreen> self, LinkOpener opener, QString name, QUrl url)
    {
        bool opened = false;
        try {
            opened = opener && co_await opener(url);
        } catch (...) {
            opened = false;
        }
        if (self && !opened)
            self->m_snack->showMessage(QStringLiteral("Couldn't open ") + name);
    }
};

LoginScreen::LoginScreen(reactive::Container &container, LoginLinks links, Navigate navigate, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("solvane-login"));
    m_session = container.read(loginSessionProvider);
    if (!m_session)
        m_session = notifierLoginSession(container);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("solvane-login-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QHBoxLayout(page);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("solvane-login-column"));
    m_column->setMaximumWidth(kMaxWidth);
    pageLayout->addStretch(1);
    pageLayout->addWidget(m_column, 100);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);

    const auto &s = spacing();
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, int(s.xl), 0, int(s.xl));
    column->setSpacing(int(s.lg));
    column->addStretch(1);
    auto *mark = new VorantisMark(56, m_column);
    mark->setObjectName(QStringLiteral("solvane-login-mark"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto *word = new LoginText(QStringLiteral("solvane-login-word"), LoginTone::secondary,
                               LoginText::Style::body, m_column);
    word->setText(QStringLiteral("Vorantis"));
    word->setAlignment(Qt::AlignCenter);
    column->addWidget(word);
    m_heartbeat = new HeartbeatLine(
        QStringLiteral("solvane-login-heartbeat"), QSize(kMaxWidth, 10),
        [](const QWidget *w) {
            return KardelLinePainter{0.32, 1.4, voColors(w).hairline, 0, 0};
        },
        m_column);
    column->addWidget(m_heartbeat);

    m_signIn = new SignInStage(m_column);
    m_code = new PasskeyCodeStage(m_column);
    m_password = new PasswordStage(m_column);
    column->addWidget(m_signIn);
    column->addWidget(m_code);
    column->addWidget(m_password);

    auto *legal = new QWidget(m_column);
    legal->setObjectName(QStringLiteral("solvane-login-legal"));
    auto *legalRow = new QHBoxLayout(legal);
    legalRow->setContentsMargins(0, 0, 0, 0);
    legalRow->addStretch(1);
    m_privacy =
        new LoginTextButton(QStringLiteral("solvane-login-privacy"), QStringLiteral("Privacy Policy"), legal);
    auto *dot = new LoginText(QStringLiteral("solvane-login-legal-dot"), LoginTone::secondary,
                              LoginText::Style::body, legal);
    dot->setText(QStringLiteral("·"));
    dot->setWordWrap(false);
    m_terms =
        new LoginTextButton(QStringLiteral("solvane-login-terms"), QStringLiteral("Terms of Service"), legal);
    m_privacy->setMuted(true); // the legal links read as body text
    m_terms->setMuted(true);
    legalRow->addWidget(m_privacy);
    legalRow->addWidget(dot);
    legalRow->addWidget(m_terms);
    legalRow->addStretch(1);
    column->addWidget(legal);
    column->addStretch(1);

    m_confirm = new LoginConfirmOverlay(this);
    m_snack = new LoginSnackBar(this);

    // Wiring of the sign-in stage.
    m_signIn->emailField->setValidator([](const QString &t) { return validateEmail(t); });
    m_signIn->emailField->setOnSubmit([this] {
        if (!m_passwordStep)
            onContinue();
    });
    m_signIn->passwordField->setValidator([](const QString &t) { return validateSignInPassword(t); });
    m_signIn->passwordField->setOnSubmit([this] { onSignIn(); });
    connect(m_signIn->changeEmailButton, &QPushButton::clicked, this, [this] { changeEmail(); });
    connect(m_signIn->forgotButton, &QPushButton::clicked, this, [this] { onForgotPassword(); });
    // Wiring of the code stage.
    m_code->codeField->setOnSubmit([this] { onCodeContinue(); });
    connect(m_code->backButton, &QPushButton::clicked, this, [this] { onCodeBack(); });
    // Wiring of the password stages.
    m_password->newPasswordField->setValidator([](const QString &t) { return validateNewPassword(t); });
    m_password->confirmField->setValidator([this](const QString &t) {
        return validateConfirmPassword(t, m_password->newPasswordField->text());
    });
    m_password->newPasswordField->setOnSubmit([this] { m_password->confirmEdit->setFocus(); });
    m_password->confirmField->setOnSubmit([this] { onPasswordStageSubmit(); });
    connect(m_password->backButton, &QPushButton::clicked, this, [this] {
        if (m_resetStage)
            leaveResetStage();
        else
            leaveInviteStage();
        refresh();
    });
    connect(m_privacy, &QPushButton::clicked, this, [this] {
        openLegal(QStringLiteral("Privacy Policy"), m_container.read(appConfigProvider)->privacyUrl());
    });
    connect(m_terms, &QPushButton::clicked, this, [this] {
        openLegal(QStringLiteral("Terms of Service"), m_container.read(appConfigProvider)->termsUrl());
    });

    // A screen that replaced one which dropped its link carries on where it was.
    if (auto handOver = container.read(loginHandOverProvider)->take()) {
        m_signIn->emailField->edit()->setText(handOver->email);
        m_notice = handOver->notice;
        m_errorNotice = handOver->errorNotice;
        m_passwordStep = handOver->passwordStep;
    }

    m_sessionValue = container.read(authProvider);
    reactive::listen(
        container, authProvider, this, [this](const reactive::AsyncValue<AuthState> &v) { onSession(v); },
        false);

    setLinks(std::move(links));
    refresh();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::setLinks(LoginLinks links)
{
    const bool first = !std::exchange(m_linksOpened, true);
    const LoginLinks old = std::exchange(m_links, std::move(links));
    if (first || old.resetEmail != m_links.resetEmail || old.resetCode != m_links.resetCode)
        openResetLink();
    if (first || old.inviteEmail != m_links.inviteEmail || old.inviteToken != m_links.inviteToken)
        openInviteLink();
    refresh();
}

LoginStage LoginScreen::stage() const
{
    return chooseLoginStage({m_resetStage, m_inviteStage, m_codeStage, m_newPasswordStage});
}

void LoginScreen::openResetLink()
{
    if (!m_links.hasReset())
        return;
    m_signIn->emailField->edit()->setText(*m_links.resetEmail);
    m_resetStage = true;
    m_resetExpired = false;
    m_resetError.clear();
    m_password->newPasswordField->clear();
    m_password->confirmField->clear();
}

void LoginScreen::openInviteLink()
{
    if (!m_links.hasInvite())
        return;
    m_signIn->emailField->edit()->setText(*m_links.inviteEmail);
    m_inviteStage = true;
    m_inviteExpired = false;
    m_inviteError.clear();
    m_password->newPasswordField->clear();
    m_password->confirmField->clear();
}

void LoginScreen::scheduleDropLink()
{
    if (!m_navigate || m_dropLinkScheduled)
        return;
    m_dropLinkScheduled = true;
    // After the current work: the screen that "/login" builds takes over what
    // this one shows by then.
    QTimer::singleShot(0, this, [this] {
        m_dropLinkScheduled = false;
        m_container.read(loginHandOverProvider)
            ->put({m_signIn->emailField->text(), m_notice, m_errorNotice, m_passwordStep});
        navigate(QStringLiteral("/login"));
    });
}

void LoginScreen::navigate(const QString &location)
{
    // A copy: the navigation may replace this screen.
    const Navigate go = m_navigate;
    if (go)
        go(location);
}

void LoginScreen::clearPasswords()
{
    m_signIn->passwordField->clear();
    m_password->newPasswordField->clear();
    m_password->confirmField->clear();
}

void LoginScreen::leaveResetStage()
{
    if (m_resetStage && m_links.resetCode)
        scheduleDropLink();
    m_resetStage = false;
    m_resetExpired = false;
    m_resetError.clear();
    m_passwordStep = true;
    clearPasswords();
}

void LoginScreen::leaveInviteStage()
{
    if (m_inviteStage && m_links.inviteToken)
        scheduleDropLink();
    m_inviteStage = false;
    m_inviteExpired = false;
    m_inviteError.clear();
    m_passwordStep = true;
    clearPasswords();
}

void LoginScreen::onSession(const reactive::AsyncValue<AuthState> &value)
{
    m_sessionValue = value;
    if (const AuthState *s = sessionStateOf(value)) {
        if (std::holds_alternative<NewPasswordRequired>(*s)) {
            m_newPasswordStage = true;
        } else if (std::holds_alternative<PasskeyTotpRequired>(*s)) {
            m_codeStage = true;
        } else if (std::holds_alternative<Unauthenticated>(*s) && !value.hasError() && m_codeStage) {
            m_codeStage = false;
        }
    }
    refresh();
}

bool LoginScreen::validateForm()
{
    bool ok = true;
    switch (stage()) {
    case LoginStage::signIn:
        ok = m_signIn->emailField->validate() && ok;
        if (m_passwordStep)
            ok = m_signIn->passwordField->validate() && ok;
        break;
    case LoginStage::passkeyCode:
        break;
    case LoginStage::newPassword:
    case LoginStage::invite:
    case LoginStage::reset:
        if (!m_password->newPasswordField->isHidden()) {
            ok = m_password->newPasswordField->validate() && ok;
            ok = m_password->confirmField->validate() && ok;
        }
        break;
    }
    return ok;
}

// --- sign-in stage ----------------------------------------------------------

void LoginScreen::onContinue()
{
    if (!validateForm())
        return;
    m_demoInProgress = false;
    m_passkeyInProgress = false;
    routeByEmail(false);
}

void LoginScreen::onSignIn()
{
    if (!validateForm())
        return;
    m_demoInProgress = false;
    m_passkeyInProgress = false;
    m_notice.clear();
    m_errorNotice.clear();
    routeByEmail(true);
}

void LoginScreen::routeByEmail(bool signIn)
{
    const QString email = m_signIn->emailField->text().trimmed();
    const LoginMethod method = m_container.read(loginMethodResolverProvider)->resolve(email);
    if (const auto *idp = std::get_if<IdpLogin>(&method)) {
        async::spawn(m_session->loginWithIdp(idp->provider, email), QStringLiteral("login"));
    } else if (signIn) {
        async::spawn(m_session->loginWithPassword(email, m_signIn->passwordEdit->text()),
                     QStringLiteral("login"));
    } else {
        m_passwordStep = true;
        refresh();
        m_signIn->passwordEdit->setFocus();
        return;
    }
    refresh();
}

void LoginScreen::changeEmail()
{
    m_signIn->passwordField->clear();
    m_passwordStep = false;
    m_notice.clear();
    m_errorNotice.clear();
    refresh();
    m_signIn->emailField->edit()->setFocus();
}

void LoginScreen::onPasskey()
{
    m_passkeyInProgress = true;
    m_demoInProgress = false;
    m_notice.clear();
    m_errorNotice.clear();
    async::spawn(m_session->loginWithPasskey(), QStringLiteral("passkey login"));
    refresh();
}

void LoginScreen::onViewDemo()
{
    m_demoInProgress = true;
    m_passkeyInProgress = false;
    async::spawn(m_session->loginDemo(), QStringLiteral("demo login"));
    refresh();
}

void LoginScreen::onForgotPassword()
{
    const QString email = m_signIn->emailField->text().trimmed();
    if (validateEmail(email)) {
        m_errorNotice = QStringLiteral("Enter your email above first.");
        refresh();
        return;
    }
    QPointer<LoginScreen> self(this);
    m_confirm->ask(QStringLiteral("Email a reset link?"),
                   QStringLiteral("We'll send a link to choose a new password to ") + email +
                       QStringLiteral(". Your current password keeps working until you use it."),
                   QStringLiteral("Send link"), [self, email](bool confirmed) {
                       if (confirmed && self)
                           self->sendResetLink(email);
                   });
}

void LoginScreen::sendResetLink(const QString &email)
{
    m_sendingResetLink = true;
    m_notice.clear();
    m_errorNotice.clear();
    refresh();
    async::spawn(LoginScreenActions::sendResetLink(QPointer<LoginScreen>(this), m_session, email),
                 QStringLiteral("password reset link"));
}

// --- authenticator-code stage -----------------------------------------------

void LoginScreen::onCodeContinue()
{
    const QString code = m_code->codeField->text().trimmed();
    if (code.size() != 6)
        return;
    async::spawn(m_session->completePasskeyTotp(code), QStringLiteral("passkey totp"));
}

void LoginScreen::onCodeBack()
{
    m_code->codeField->clear();
    m_codeStage = false;
    async::spawn(m_session->cancelPasskeyTotp(), QStringLiteral("passkey totp"));
    refresh();
}

// --- password-setting stages ------------------------------------------------

QString LoginScreen::stageEmail(const std::optional<QString> &linkEmail) const
{
    return linkEmail ? *linkEmail : m_signIn->emailField->text().trimmed();
}

void LoginScreen::onPasswordStageSubmit()
{
    switch (stage()) {
    case LoginStage::newPassword:
        onSetNewPassword();
        break;
    case LoginStage::invite:
        if (!m_inviteExpired)
            onCompleteInvite();
        break;
    case LoginStage::reset:
        if (!m_resetExpired)
            onResetPassword();
        break;
    default:
        break;
    }
}

void LoginScreen::onSetNewPassword()
{
    if (!validateForm())
        return;
    async::spawn(m_session->completeNewPassword(m_password->newPasswordEdit->text()),
                 QStringLiteral("new password"));
}

void LoginScreen::onCompleteInvite()
{
    if (!validateForm())
        return;
    m_inviteError.clear();
    refresh();
    auto request =
        m_session->completeInvite(stageEmail(m_links.inviteEmail), m_links.inviteToken.value_or(QString()),
                                  m_password->newPasswordEdit->text());
    async::spawn(LoginScreenActions::setPassword(QPointer<LoginScreen>(this), m_session, LoginStage::invite,
                                                 std::move(request)),
                 QStringLiteral("invite"));
}

void LoginScreen::onResetPassword()
{
    if (!validateForm())
        return;
    m_resetError.clear();
    refresh();
    auto request =
        m_session->resetPassword(stageEmail(m_links.resetEmail), m_links.resetCode.value_or(QString()),
                                 m_password->newPasswordEdit->text());
    async::spawn(LoginScreenActions::setPassword(QPointer<LoginScreen>(this), m_session, LoginStage::reset,
                                                 std::move(request)),
                 QStringLiteral("password reset"));
}

void LoginScreen::applyOutcome(LoginStage stage, const PasswordStageOutcome &outcome)
{
    const bool invite = stage == LoginStage::invite;
    switch (outcome.kind) {
    case PasswordStageOutcome::Kind::signedIn:
        navigate(QStringLiteral("/"));
        return;
    case PasswordStageOutcome::Kind::passwordSet:
        if (invite)
            leaveInviteStage();
        else
            leaveResetStage();
        m_notice = outcome.text;
        break;
    case PasswordStageOutcome::Kind::expired:
        (invite ? m_inviteExpired : m_resetExpired) = true;
        break;
    case PasswordStageOutcome::Kind::error:
        (invite ? m_inviteError : m_resetError) = outcome.text;
        break;
    }
    refresh();
}

void LoginScreen::openLegal(const QString &name, const QUrl &url)
{
    async::spawn(LoginScreenActions::openLegal(QPointer<LoginScreen>(this),
                                               m_container.read(loginLinkOpenerProvider), name, url),
                 QStringLiteral("legal link"));
}

// --- showing the state ------------------------------------------------------

void LoginScreen::refresh()
{
    const bool busy = isSessionBusy(m_sessionValue);
    const LoginStage now = stage();
    m_signIn->setVisible(now == LoginStage::signIn);
    m_code->setVisible(now == LoginStage::passkeyCode);
    m_password->setVisible(now == LoginStage::newPassword || now == LoginStage::invite ||
                           now == LoginStage::reset);
    switch (now) {
    case LoginStage::signIn:
        refreshSignIn(busy);
        break;
    case LoginStage::passkeyCode:
        refreshCode(busy);
        break;
    default:
        refreshPasswordStage(now, busy);
        break;
    }
}

void LoginScreen::refreshSignIn(bool busy)
{
    SignInStage &v = *m_signIn;
    const bool passkeys = m_container.read(loginPasskeyAvailableProvider);
    v.passkeyButton->setVisible(passkeys);
    v.passkeyDivider->setVisible(passkeys);
    setButton(
        v.passkeyButton, !busy, [this] { onPasskey(); }, busy && m_passkeyInProgress);

    v.emailField->setFieldEnabled(!busy);
    v.changeEmailButton->setVisible(m_passwordStep);
    v.changeEmailButton->setEnabled(!busy);
    v.passwordField->setVisible(m_passwordStep);
    v.passwordField->setFieldEnabled(!busy);
    v.forgotButton->setVisible(m_passwordStep);
    v.forgotButton->setEnabled(!busy && !m_sendingResetLink);
    v.forgotButton->parentWidget()->setVisible(m_passwordStep);
    v.changeEmailButton->parentWidget()->setVisible(m_passwordStep);

    showText(v.notice, m_notice);
    showText(v.errorNotice, m_errorNotice);

    const std::exception_ptr error = m_sessionValue.error();
    const bool resetRequired = error && isPasswordResetRequired(error);
    v.resetRequiredNotice->setVisible(resetRequired);
    v.sendResetButton->setVisible(resetRequired);
    setButton(
        v.sendResetButton, !busy && !m_sendingResetLink,
        [this] { sendResetLink(m_signIn->emailField->text().trimmed()); }, m_sendingResetLink);
    showText(v.errorLine, error && !resetRequired
                              ? signInErrorText(error, m_demoInProgress, m_passkeyInProgress)
                              : QString());

    v.primaryButton->setLabel(m_passwordStep ? QStringLiteral("Sign in") : QStringLiteral("Continue"));
    setButton(
        v.primaryButton, !busy,
        [this] {
            if (m_passwordStep)
                onSignIn();
            else
                onContinue();
        },
        busy && !m_demoInProgress && !m_passkeyInProgress);

    v.demoButton->setVisible(!m_container.read(runningUnderTestHarnessProvider));
    setButton(
        v.demoButton, !busy, [this] { onViewDemo(); }, busy && m_demoInProgress);
}

void LoginScreen::refreshCode(bool busy)
{
    PasskeyCodeStage &v = *m_code;
    v.codeField->setFieldEnabled(!busy);
    const std::exception_ptr error = m_sessionValue.error();
    showText(v.errorLine, error ? passkeyCodeErrorText(error) : QString());
    setButton(
        v.continueButton, !busy, [this] { onCodeContinue(); }, busy);
    v.backButton->setEnabled(!busy);
    if (!busy && isVisible() && !v.codeField->edit()->hasFocus())
        v.codeField->edit()->setFocus();
}

void LoginScreen::refreshPasswordStage(LoginStage stage, bool sessionBusy)
{
    PasswordStage &v = *m_password;
    const bool isNew = stage == LoginStage::newPassword;
    const bool isInvite = stage == LoginStage::invite;
    const bool isReset = stage == LoginStage::reset;
    const bool busy = isReset ? sessionBusy || m_sendingResetLink : sessionBusy;
    const bool expired = (isInvite && m_inviteExpired) || (isReset && m_resetExpired);

    v.callout->setVisible(isNew);
    v.title->setVisible(!isNew);
    v.subtitle->setVisible(!isNew);
    if (isInvite) {
        v.title->setText(QStringLiteral("Welcome to Vorantis Solvane"));
        v.subtitle->setText(QStringLiteral("Choose a password for ") + stageEmail(m_links.inviteEmail));
    } else if (isReset) {
        v.title->setText(QStringLiteral("Choose a new password"));
        v.subtitle->setText(stageEmail(m_links.resetEmail));
    }

    showText(v.expiredLine, !expired ? QString()
                            : isInvite
                                ? QStringLiteral("This invite link has expired or was already used. Ask your "
                                                 "Vorantis administrator to send a new one.")
                                : QStringLiteral("This reset link has expired or was already used."));
    showText(v.notice, isReset && expired ? m_errorNotice : QString());

    v.newPasswordField->setVisible(!expired);
    v.confirmField->setVisible(!expired);
    v.newPasswordField->setFieldEnabled(!busy);
    v.confirmField->setFieldEnabled(!busy);

    QString error;
    if (isNew && m_sessionValue.hasError())
        error = QStringLiteral("Couldn't set your password. Make sure it meets the rules and try again.");
    else if (isInvite)
        error = m_inviteError;
    else if (isReset)
        error = m_resetError;
    showText(v.errorLine, expired ? QString() : error);

    v.setButton->setVisible(!expired);
    setButton(
        v.setButton, !busy, [this] { onPasswordStageSubmit(); }, sessionBusy);

    v.newLinkButton->setVisible(isReset && expired);
    setButton(
        v.newLinkButton, !busy, [this] { sendResetLink(stageEmail(m_links.resetEmail)); },
        m_sendingResetLink);

    v.backRow->setVisible(!isNew);
    v.backButton->setEnabled(!busy);
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    if (m_confirm->isVisible())
        m_confirm->setGeometry(rect());
    if (m_snack->isVisible())
        m_snack->place();
}

const reactive::Provider<std::shared_ptr<LoginHandOverBox>> loginHandOverProvider =
    reactive::Provider<std::shared_ptr<LoginHandOverBox>>(
        QStringLiteral("loginHandOverProvider"),
        [](reactive::Ref &) { return std::make_shared<LoginHandOverBox>(); })
        .keepAlive();

} // namespace vo

#include "moc_login_screen.cpp"
