/*
 * Builds the sign-in screen and ties it to a state kept in a provider under the screen's own id.
 * Input, session changes and the answers of requests all become events for dispatch(); the
 * notifier takes the event and hands back one effect, which run() carries out. State changes come
 * back through a listener to draw(), which sets the widgets from the state. The widgets therefore
 * decide nothing themselves: a new behaviour belongs in the state, and a new effect needs a branch
 * in run(). Requests may outlast the screen, so their answers reach it through weak pointers.
 */
#include "app/features/auth/login_screen.h"

#include "app/core/config/config_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/login_actions.h"
#include "app/features/auth/password_stage.h"
#include "app/features/auth/sign_in_stage.h"
#include "app/features/auth/splash_screen.h"
#include "app/features/auth/switch_account_stage.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

// A button that is off gets an empty action rather than the given one. Loading is set apart from
// that, so a stage can turn all its buttons off while marking just the one whose request is
// running.
void setButton(SolvaneButton *b, bool enabled, std::function<void()> action, bool loading = false)
{
    b->setOnPressed(enabled ? std::move(action) : std::function<void()>());
    b->setLoading(loading);
}

// Empty text hides the label as well, so callers pass QString() to take a line away.
void showText(LoginText *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

// The screen's own asynchronous work: the confirmation it shows. It holds the
// screen weakly and drops the answer when the screen is gone.
class LoginScreenActions {
public:
    // Asks before sending a reset link; only a confirmation sends it.
    static QCoro::Task<> confirmResetLink(QPointer<LoginScreen> self, QString email)
    {
        // Named, not temporaries inside co_await (GCC 12 destroys those twice).
        SolvaneConfirmSpec question{
            QStringLiteral("Email a reset link?"),
            QStringLiteral("We'll send a link to choose a new password to ") + email +
                QStringLiteral(". Your current password keeps working until you use it."),
            QStringLiteral("Send link")};
        QString key = QStringLiteral("solvane-login-confirm");
        // The screen pointer and the e-mail are parameters taken by value, so they live in the
        // coroutine's frame while the dialog waits; the effect they came from may be gone by the
        // time it resumes.
        const bool confirmed = co_await showSolvaneConfirm(self, std::move(question), std::move(key));
        if (confirmed && self)
            self->dispatch(login::ResetLinkConfirmed{email});
    }
};

// The order in here matters: the session and the widgets come first, then the wiring, then the
// state listener, and only then the Opened event, since its effect may use the session and its
// state change may draw every stage.
LoginScreen::LoginScreen(reactive::Container &container, LoginLinks links, Navigate navigate, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_navigate(std::move(navigate)), m_id(nextLoginScreenId())
{
    setObjectName(QStringLiteral("solvane-login"));
    m_session = container.read(loginSessionProvider);
    // Settled before the first dispatch, because the effects in run() call straight through
    // m_session.
    if (!m_session)
        m_session = notifierLoginSession(container);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("solvane-login-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The viewport and the page leave their background unpainted, so the colour that paintEvent()
    // fills shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QHBoxLayout(page);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("solvane-login-column"));
    const int columnWidth = int(spacing().brandColumnMaxWidth);
    m_column->setMaximumWidth(columnWidth);
    pageLayout->addStretch(1);
    // The factor of 100 against 1 on each side gives the column nearly the whole width until it
    // meets its maximum; the side stretches then share the rest. With a maximum of 400 in a row of
    // 1000, the column gets 400 and each side 300.
    pageLayout->addWidget(m_column, 100);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);

    const auto &s = spacing();
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, int(s.xl), 0, int(s.xl));
    column->setSpacing(int(s.lg));
    // This stretch and the one at the end centre the content vertically when the pane is taller
    // than it needs.
    column->addStretch(1);
    auto *mark = new VorantisMark(s.brandMark, m_column);
    mark->setObjectName(QStringLiteral("solvane-login-mark"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto *word = new LoginText(QStringLiteral("solvane-login-word"), LoginTone::secondary,
                               LoginText::Style::body, m_column);
    word->setText(QStringLiteral("Vorantis"));
    word->setAlignment(Qt::AlignCenter);
    column->addWidget(word);
    m_heartbeat = new HeartbeatLine(
        QStringLiteral("solvane-login-heartbeat"), QSize(columnWidth, 10),
        [](const QWidget *w) {
            return KardelLinePainter{0.32, 1.4, voColors(w).hairline, 0, 0};
        },
        m_column);
    column->addWidget(m_heartbeat);

    // The four stage widgets live as long as the screen, and draw() shows one at a time. The
    // password stage serves three steps: the first sign-in's new password, the invitation and the
    // reset.
    m_signIn = new SignInStage(m_column);
    m_code = new PasskeyCodeStage(m_column);
    m_password = new PasswordStage(m_column);
    m_switch = new SwitchAccountStage(m_column);
    column->addWidget(m_signIn);
    column->addWidget(m_code);
    column->addWidget(m_password);
    column->addWidget(m_switch);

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

    // Input goes to the state; buttons that are drawn on and off get their
    // action in draw().
    wireField(m_signIn->emailField, LoginField::email);
    wireField(m_signIn->passwordField, LoginField::password);
    wireField(m_code->codeField, LoginField::code);
    wireField(m_password->newPasswordField, LoginField::newPassword);
    wireField(m_password->confirmField, LoginField::confirmPassword);
    // These buttons keep one connection for good and are turned on and off with setEnabled() while
    // drawing, unlike those whose action setButton() replaces.
    const auto wirePress = [this](QPushButton *button, LoginButton which) {
        connect(button, &QPushButton::clicked, this, [this, which] { dispatch(login::Pressed{which}); });
    };
    wirePress(m_signIn->changeEmailButton, LoginButton::changeEmail);
    wirePress(m_signIn->forgotButton, LoginButton::forgot);
    wirePress(m_code->backButton, LoginButton::codeBack);
    wirePress(m_password->backButton, LoginButton::back);
    wirePress(m_switch->stayButton, LoginButton::switchStay);
    connect(m_privacy, &QPushButton::clicked, this, [this] {
        openLegal(QStringLiteral("Privacy Policy"), m_container.read(appConfigProvider)->privacyUrl());
    });
    connect(m_terms, &QPushButton::clicked, this, [this] {
        openLegal(QStringLiteral("Terms of Service"), m_container.read(appConfigProvider)->termsUrl());
    });

    // Listening starts before Opened is dispatched, so a state change made by that event is not
    // missed. The subscription is kept because the destructor has to close it before the child
    // widgets go.
    m_stateSubscription = reactive::listen(
        container, loginStateProvider(m_id), this, [this](const LoginState &s) { draw(s); }, false);
    // A screen that replaced one which dropped its link carries on where it was.
    dispatch(login::Opened{std::move(links), container.read(loginHandOverProvider)->take(),
                           container.read(authProvider)});
    // Opened has already carried the session's current value; this passes on the later ones.
    reactive::listen(
        container, authProvider, this,
        [this](const reactive::AsyncValue<AuthState> &v) { dispatch(login::SessionChanged{v}); }, false);
    // The keyring may turn out to be missing after the screen opened.
    reactive::listen(
        container, secretsKeptForThisRunOnlyProvider, this, [this](bool) { draw(state()); }, false);
    // The first drawing must not depend on Opened having changed the state, so it is asked for
    // outright.
    draw(state());
}

LoginScreen::~LoginScreen()
{
    // The children go after this; nothing they do on the way may draw.
    m_stateSubscription->close();
}

// The reference points into the provider, so don't hold it across a dispatch; take a copy, as
// draw() does.
const LoginState &LoginScreen::state() const
{
    return m_container.read(loginStateProvider(m_id));
}

// The single way into the state. The notifier handles the event before its effect runs, so an
// effect that reads state() sees the result of that event.
void LoginScreen::dispatch(const LoginEvent &event)
{
    run(m_container.notifier(loginStateProvider(m_id)).dispatch(event));
}

void LoginScreen::setLinks(LoginLinks links)
{
    dispatch(login::LinksChanged{std::move(links)});
}

void LoginScreen::wireField(LoginTextField *field, LoginField which)
{
    // Unlike textEdited, textChanged also fires for text set by the program, so the setText() in
    // draw() can come back here as an Edited event. It then carries the text the state already
    // holds.
    connect(field->edit(), &QLineEdit::textChanged, this, [this, which](const QString &text) {
        dispatch(login::Edited{which, text});
    });
    field->setOnSubmit([this, which] { dispatch(login::Submitted{which}); });
}

LoginTextField *LoginScreen::fieldOf(LoginField field) const
{
    // There is no default, so the compiler can warn about a new field that has no case; the code
    // field leaves the switch for the last return, which keeps a result on every path.
    switch (field) {
    case LoginField::email:
        return m_signIn->emailField;
    case LoginField::password:
        return m_signIn->passwordField;
    case LoginField::newPassword:
        return m_password->newPasswordField;
    case LoginField::confirmPassword:
        return m_password->confirmField;
    case LoginField::code:
        break;
    }
    return m_code->codeField;
}

void LoginScreen::focusField(LoginField field)
{
    // Qt ignores setFocus() on a disabled widget, so the field must be enabled by then; draw()
    // asks for the focus only after the stage has been drawn.
    fieldOf(field)->edit()->setFocus(Qt::OtherFocusReason);
}

// --- effects ----------------------------------------------------------------

namespace {

// Joins the lambdas into one visitor: the using line puts their call operators into one overload
// set, and std::visit picks by the effect's type. An effect type without a lambda fails to compile
// instead of being skipped.
template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Nothing is awaited here. The sign-in calls return no value, and what becomes of them arrives
// through the authProvider listener as SessionChanged. The invitation, the reset and the reset
// link do return a result, so they are given `answer` to bring it back as an event.
void LoginScreen::run(const LoginEffect &effect)
{
    const QPointer<LoginScreen> self(this);
    // What a call answers later, dropped once the screen has gone.
    const LoginAnswer answer = [self](const LoginEvent &event) {
        if (self)
            self->dispatch(event);
    };
    std::visit(
        Overloaded{
            [](std::monostate) {},
            [this](const login::SignInWithPassword &e) {
                async::spawn(m_session->loginWithPassword(e.email, e.password), QStringLiteral("login"));
            },
            [this](const login::SignInWithIdp &e) {
                async::spawn(m_session->loginWithIdp(e.provider, e.email), QStringLiteral("login"));
            },
            [this](const login::SignInDemo &) {
                async::spawn(m_session->loginDemo(), QStringLiteral("demo login"));
            },
            [this](const login::SignInWithPasskey &) {
                async::spawn(m_session->loginWithPasskey(), QStringLiteral("passkey login"));
            },
            [this](const login::SubmitCode &e) {
                async::spawn(m_session->completePasskeyTotp(e.code), QStringLiteral("passkey totp"));
            },
            [this](const login::CancelCode &) {
                async::spawn(m_session->cancelPasskeyTotp(), QStringLiteral("passkey totp"));
            },
            [this](const login::SetNewPassword &e) {
                async::spawn(m_session->completeNewPassword(e.password), QStringLiteral("new password"));
            },
            [this, answer](const login::AcceptInvite &e) {
                async::spawn(answerPasswordStage(m_session, LoginStage::invite,
                                                 m_session->completeInvite(e.email, e.token, e.password),
                                                 answer),
                             QStringLiteral("invite"));
            },
            [this, answer](const login::ResetPassword &e) {
                async::spawn(answerPasswordStage(m_session, LoginStage::reset,
                                                 m_session->resetPassword(e.email, e.code, e.password),
                                                 answer),
                             QStringLiteral("password reset"));
            },
            [self](const login::ConfirmResetLink &e) {
                // Takes the weak pointer rather than this, as the dialog may stay open for long.
                // Confirming sends nothing by itself: it comes back as a ResetLinkConfirmed event,
                // and the state decides what follows.
                async::spawn(LoginScreenActions::confirmResetLink(self, e.email),
                             QStringLiteral("password reset link confirmation"));
            },
            [this, answer](const login::SendResetLink &e) {
                async::spawn(sendResetLinkFor(m_session, e.email, answer),
                             QStringLiteral("password reset link"));
            },
            [this](const login::DropLink &) { scheduleDropLink(); },
            [this](const login::GoHome &) { navigate(QStringLiteral("/")); },
            [this](const login::SignOut &) { async::spawn(m_session->logout(), QStringLiteral("logout")); },
            [this](const login::Focus &e) { focusField(e.field); },
        },
        effect);
}

void LoginScreen::scheduleDropLink()
{
    // Without a navigator no new screen would come to take over, so the link stays and nothing is
    // handed over.
    if (!m_navigate)
        return;
    // After the current work: the screen that "/login" builds takes over what
    // this one shows by then.
    QTimer::singleShot(0, this, [this] {
        // The order is fixed: the event first, so that what is handed over is the state after it;
        // then the box, because the next screen's constructor takes from it; the navigation last,
        // as it may replace this screen. The timer is bound to this screen, so none of it runs if
        // the screen goes first.
        dispatch(login::LinkDropped{});
        m_container.read(loginHandOverProvider)->put(handOverOf(state()));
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

void LoginScreen::openLegal(const QString &name, const QUrl &url)
{
    // The opener answers later, and by then the screen may be gone; the failure is then not shown.
    const QPointer<LoginScreen> self(this);
    async::spawn(openLegalLink(m_container.read(loginLinkOpenerProvider), url,
                               [self, name] {
                                   if (self)
                                       showSnackBar(self, QStringLiteral("Couldn't open ") + name);
                               }),
                 QStringLiteral("legal link"));
}

// --- drawing the state ------------------------------------------------------

void LoginScreen::draw(const LoginState &current)
{
    // A copy: nothing drawn here may change the state, but a reference into
    // the provider would not survive it if it did.
    const LoginState s = current;
    // The fields are off while a request runs, and Qt moves the focus out of
    // a field that goes off: note where it was, and where Qt put it.
    const bool busy = s.busy();
    // Must come before any stage is drawn, since drawing turns the fields off and Qt then moves
    // the focus. The window's focus widget is asked, which is known even while the window is not
    // active. Focus outside this screen is noted as null, so it is not pulled in afterwards.
    if (busy && !m_wasBusy) {
        QWidget *focus = window()->focusWidget();
        m_focusBeforeBusy = focus && isAncestorOf(focus) ? focus : nullptr;
    }
    // The fields of all stages are set, not just those on view, so a stage that appears later
    // already shows the current text and error.
    for (const LoginField f : {LoginField::email, LoginField::password, LoginField::newPassword,
                               LoginField::confirmPassword, LoginField::code}) {
        fieldOf(f)->setText(fieldText(s, f));
        fieldOf(f)->setError(fieldError(s, f));
    }

    const LoginStage now = s.stage();
    m_signIn->setVisible(now == LoginStage::signIn);
    m_code->setVisible(now == LoginStage::passkeyCode);
    m_password->setVisible(now == LoginStage::newPassword || now == LoginStage::invite ||
                           now == LoginStage::reset);
    m_switch->setVisible(now == LoginStage::switchAccount);
    // The default covers newPassword, invite and reset, which share one widget.
    switch (now) {
    case LoginStage::signIn:
        drawSignIn(s);
        break;
    case LoginStage::passkeyCode:
        drawCode(s);
        break;
    case LoginStage::switchAccount:
        drawSwitchAccount(s);
        break;
    default:
        drawPasswordStage(s);
        break;
    }

    // A desktop user types at once: the first field of each step that
    // appears takes the keys.
    const std::optional<LoginField> entry = entryField(s);
    // The focus moves only when the entry field differs from the last one drawn. Going from the
    // e-mail to the password moves the keys once; further redraws of the password step, such as
    // one for each letter typed, leave them alone. An empty entry is remembered too, so returning
    // to the earlier field counts as entering it again.
    const bool entered = entry != m_shownEntry;
    if (entered) {
        m_shownEntry = entry;
        if (entry)
            focusField(*entry);
    }
    // Noted after the stage was drawn, so this is where Qt itself put the focus; a different
    // widget at the end of the request means that the user moved it.
    if (busy && !m_wasBusy)
        m_focusWhileBusy = window()->focusWidget();
    if (!busy && m_wasBusy && !entered) {
        // The request ended on the same step (a refused password): the keys
        // go back where they were, unless the user moved them meanwhile.
        QWidget *back = m_focusBeforeBusy;
        QWidget *now = window()->focusWidget();
        // A widget that was hidden or is still off is left alone, and so is a focus the user has
        // moved.
        if (back && back->isVisible() && back->isEnabled() && (!now || now == m_focusWhileBusy)) {
            back->setFocus(Qt::OtherFocusReason);
            // The old text is selected, so typing replaces it.
            if (auto *edit = qobject_cast<QLineEdit *>(back))
                edit->selectAll();
        }
    }
    // Written last, because the checks above compare this drawing with the one before to find
    // where a request starts and ends.
    m_wasBusy = busy;
}

void LoginScreen::drawSignIn(const LoginState &s)
{
    SignInStage &v = *m_signIn;
    // Only a session request turns the whole stage off. While a reset link is being sent, the
    // fields and the sign-in buttons stay usable, and just the two buttons that could send another
    // one wait.
    const bool busy = s.sessionBusy;
    const auto press = [this](LoginButton which) {
        return [this, which] { dispatch(login::Pressed{which}); };
    };
    const bool passkeys = m_container.read(loginPasskeyAvailableProvider);
    v.passkeyButton->setVisible(passkeys);
    v.passkeyDivider->setVisible(passkeys);
    // All buttons go off together, but the attempt picks the one that shows loading: with a
    // passkey attempt running, this one loads while the primary and demo buttons are merely off.
    setButton(v.passkeyButton, !busy, press(LoginButton::passkey),
              busy && s.attempt == LoginAttempt::passkey);

    v.emailField->setFieldEnabled(!busy);
    v.changeEmailButton->setVisible(s.passwordStep);
    v.changeEmailButton->setEnabled(!busy);
    v.passwordField->setVisible(s.passwordStep);
    v.passwordField->setFieldEnabled(!busy);
    v.forgotButton->setVisible(s.passwordStep);
    v.forgotButton->setEnabled(!busy && !s.sendingResetLink);
    // The rows holding the buttons are hidden as well, since an empty row left visible could still
    // take up room in the layout.
    v.forgotButton->parentWidget()->setVisible(s.passwordStep);
    v.changeEmailButton->parentWidget()->setVisible(s.passwordStep);

    showText(v.notice, s.notice);
    showText(v.errorNotice, s.errorNotice);

    const std::exception_ptr error = s.sessionError;
    // The null check comes first, so the question is put to a real error only. When a reset is
    // required, the notice and its send button take the place of the error line; the two are not
    // shown together.
    const bool resetRequired = error && isPasswordResetRequired(error);
    v.resetRequiredNotice->setVisible(resetRequired);
    v.sendResetButton->setVisible(resetRequired);
    setButton(v.sendResetButton, !busy && !s.sendingResetLink, press(LoginButton::sendReset),
              s.sendingResetLink);
    showText(v.errorLine, error && !resetRequired ? signInErrorText(error, s.attempt == LoginAttempt::demo,
                                                                    s.attempt == LoginAttempt::passkey)
                                                  : QString());

    v.primaryButton->setLabel(s.passwordStep ? QStringLiteral("Sign in") : QStringLiteral("Continue"));
    setButton(v.primaryButton, !busy, press(LoginButton::primary), busy && s.attempt == LoginAttempt::email);

    v.demoButton->setVisible(!m_container.read(runningUnderTestHarnessProvider));
    setButton(v.demoButton, !busy, press(LoginButton::demo), busy && s.attempt == LoginAttempt::demo);
    v.notKeptNotice->setVisible(m_container.read(secretsKeptForThisRunOnlyProvider));
}

void LoginScreen::drawCode(const LoginState &s)
{
    PasskeyCodeStage &v = *m_code;
    const bool busy = s.sessionBusy;
    v.codeField->setFieldEnabled(!busy);
    showText(v.errorLine, s.sessionError ? passkeyCodeErrorText(s.sessionError) : QString());
    // No attempt is compared here, unlike in the sign-in stage: any running session request shows
    // as loading on this button.
    setButton(
        v.continueButton, !busy, [this] { dispatch(login::Pressed{LoginButton::codeContinue}); }, busy);
    v.backButton->setEnabled(!busy);
    // The field was off while busy: it takes the keys back.
    if (!busy && isVisible() && !v.codeField->edit()->hasFocus())
        v.codeField->edit()->setFocus();
}

void LoginScreen::drawPasswordStage(const LoginState &s)
{
    PasswordStage &v = *m_password;
    const LoginStage stage = s.stage();
    const bool isNew = stage == LoginStage::newPassword;
    const bool isInvite = stage == LoginStage::invite;
    const bool isReset = stage == LoginStage::reset;
    const bool busy = s.busy();
    // Each flag counts in its own stage only, so a spent invitation does not hide the fields of a
    // reset.
    const bool expired = (isInvite && s.inviteExpired) || (isReset && s.resetExpired);

    // The merged-login notice only to whom it is true; a first sign-in is
    // welcomed as an invitation is.
    const bool merged = isNew && s.mergedLogins;
    v.callout->setVisible(merged);
    v.title->setVisible(!merged);
    v.subtitle->setVisible(!merged);
    // For merged logins no branch applies: the callout stands in for the title and subtitle, which
    // are hidden and keep their old text.
    if (isNew && !merged) {
        v.title->setText(QStringLiteral("Welcome to Vorantis Solvane"));
        v.subtitle->setText(QStringLiteral("Choose a password to finish signing in."));
    } else if (isInvite) {
        v.title->setText(QStringLiteral("Welcome to Vorantis Solvane"));
        v.subtitle->setText(QStringLiteral("Choose a password for ") + s.inviteEmail());
    } else if (isReset) {
        v.title->setText(QStringLiteral("Choose a new password"));
        v.subtitle->setText(s.resetEmail());
    }

    showText(v.expiredLine, !expired ? QString()
                            : isInvite
                                ? QStringLiteral("This invite link has expired or was already used. Ask your "
                                                 "Vorantis administrator to send a new one.")
                                : QStringLiteral("This reset link has expired or was already used."));
    // A spent reset link offers a button for a new one, so the state's error notice is shown here,
    // where that button is pressed.
    showText(v.notice, isReset && expired ? s.errorNotice : QString());

    v.newPasswordField->setVisible(!expired);
    v.confirmField->setVisible(!expired);
    v.newPasswordField->setFieldEnabled(!busy);
    v.confirmField->setFieldEnabled(!busy);

    QString error;
    // A first sign-in fails through the session, whose exception is put into words here; the
    // invitation and reset stages already hold their message as text in the state.
    if (isNew && s.sessionError)
        error = newPasswordErrorText(s.sessionError);
    else if (isInvite)
        error = s.inviteError;
    else if (isReset)
        error = s.resetError;
    showText(v.errorLine, expired ? QString() : error);

    v.setButton->setVisible(!expired);
    // Busy turns the button off, but only a session request shows as loading on it. While a new
    // link is being sent, that mark belongs to newLinkButton below.
    setButton(
        v.setButton, !busy, [this] { dispatch(login::Pressed{LoginButton::setPassword}); }, s.sessionBusy);

    v.newLinkButton->setVisible(isReset && expired);
    setButton(
        v.newLinkButton, !busy, [this] { dispatch(login::Pressed{LoginButton::newLink}); },
        s.sendingResetLink);

    v.backRow->setVisible(!isNew);
    v.backButton->setEnabled(!busy);
}

void LoginScreen::drawSwitchAccount(const LoginState &s)
{
    SwitchAccountStage &v = *m_switch;
    const QString account = s.linkAccount().value_or(QString());
    v.title->setText(QStringLiteral("Signed in as ") + s.signedInAs.value_or(QString()));
    v.question->setText(QStringLiteral("Sign out and continue as ") + account + QStringLiteral("?"));
    // The reset wording needs both the stage flag and a link with e-mail and code; anything else
    // is worded as an invitation.
    QString detail = s.resetStage && s.links.hasReset()
                         ? QStringLiteral("This link sets a new password for ") + account +
                               QStringLiteral(" and signs that account in.")
                         : QStringLiteral("This link accepts an invitation for ") + account +
                               QStringLiteral(" and signs that account in.");
    if (const std::optional<ActingAs> acting = m_container.read(actingAsProvider))
        detail += QStringLiteral(" Viewing as ") + acting->displayName() + QStringLiteral(" ends too.");
    v.detail->setText(detail);
    // Both buttons wait on signingOut alone, so a second press cannot start another sign-out while
    // one is running.
    setButton(
        v.continueButton, !s.signingOut, [this] { dispatch(login::Pressed{LoginButton::switchContinue}); },
        s.signingOut);
    v.stayButton->setEnabled(!s.signingOut);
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
}

// The old screen puts its state in and the next one's constructor takes it out, and both merely
// read the provider without listening. It is kept alive so that the box is still the same one in
// between.
const reactive::Provider<std::shared_ptr<LoginHandOverBox>> loginHandOverProvider =
    reactive::Provider<std::shared_ptr<LoginHandOverBox>>(
        QStringLiteral("loginHandOverProvider"),
        [](reactive::Ref &) { return std::make_shared<LoginHandOverBox>(); })
        .keepAlive();

// The constructor's draw() has already recorded the entry field, so later drawings of the same
// step would not ask for the focus again; that is why showing the screen has to do it.
void LoginScreen::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Shown inside a window whose keys are elsewhere (a page the router just
    // put up): the first field takes them, unless this screen has them already.
    QWidget *focused = window()->focusWidget();
    if (focused && (focused == this || isAncestorOf(focused)))
        return;
    if (const auto entry = entryField(state()))
        focusField(*entry);
}

} // namespace vo

#include "moc_login_screen.cpp"
