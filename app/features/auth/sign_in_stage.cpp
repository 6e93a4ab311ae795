/*
 * Builds two views of the sign-in screen, each in one pass in its constructor: the e-mail and
 * password form, and the form for the authenticator code. The parts are public pointers, and no
 * signal is connected and nothing is hidden here. Texts that never vary are set on creation, while
 * the notices and error lines that depend on an outcome start blank. Two local helpers give the
 * large buttons their common look and put text buttons into rows of their own. Widgets belong to
 * their Qt parents, so nothing is deleted by hand.
 */
#include "app/features/auth/sign_in_stage.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/paint/capture_privacy.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vo {

namespace {

// Makes a large button whose key becomes its object name. The parent owns it; the returned pointer
// is only for access.
SolvaneButton *button(const QString &key, const QString &label, SolvaneButtonVariant variant, QWidget *parent)
{
    auto *b = new SolvaneButton(label, parent);
    b->setObjectName(key);
    b->setVariant(variant);
    b->setLarge(true);
    return b;
}

// A vertical layout would otherwise give the child the full width, so it goes into a row that
// aligns it at its own size. Adding it to the row's layout makes the row its parent in place of
// the stage. Callers keep only the child: hiding it empties the row, but the row itself stays in
// the outer layout.
QWidget *aligned(QWidget *child, Qt::Alignment alignment, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child, 0, alignment);
    return row;
}

} // namespace

SignInStage::SignInStage(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-login-stage-sign-in"));
    const auto &s = spacing();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(s.md));

    // Parts are created roughly in reading order, which is Qt's default tab order; their place on
    // screen comes from the addWidget calls at the end.
    passkeyButton = button(QStringLiteral("solvane-login-passkey"), QStringLiteral("Sign in with a passkey"),
                           SolvaneButtonVariant::primary, this);
    passkeyDivider = new LoginText(QStringLiteral("solvane-login-passkey-divider"), LoginTone::secondary,
                                   LoginText::Style::bodySmall, this);
    passkeyDivider->setText(QStringLiteral("or with your email"));
    passkeyDivider->setAlignment(Qt::AlignCenter);

    // With a null editor the field has to supply its own line edit, which edit() gives just below.
    // The password field instead gets an editor made beforehand.
    emailField =
        new LoginTextField(QStringLiteral("solvane-login-email"), QStringLiteral("Email"), nullptr, this);
    // Hints only steer input methods such as an on-screen keyboard. They do not check the text, so
    // a malformed address can still be typed.
    emailField->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                            Qt::ImhNoPredictiveText);

    changeEmailButton = new LoginTextButton(QStringLiteral("solvane-login-change-email"),
                                            QStringLiteral("Use a different email"), this);
    passwordEdit = new RevealPasswordField(this);
    passwordField = new LoginTextField(QStringLiteral("solvane-login-password"), QStringLiteral("Password"),
                                       passwordEdit, this);
    forgotButton =
        new LoginTextButton(QStringLiteral("solvane-login-forgot"), QStringLiteral("Forgot password?"), this);

    notice = new LoginText(QStringLiteral("solvane-login-notice"), LoginTone::secondary,
                           LoginText::Style::bodySmall, this);
    errorNotice = new LoginText(QStringLiteral("solvane-login-error-notice"), LoginTone::error,
                                LoginText::Style::bodySmall, this);
    resetRequiredNotice = new LoginText(QStringLiteral("solvane-login-reset-required"), LoginTone::secondary,
                                        LoginText::Style::bodySmall, this);
    // This text is fixed, so the notice only needs to be shown or hidden; notice, errorNotice and
    // errorLine also need their text set.
    resetRequiredNotice->setText(
        QStringLiteral("Your password was reset. We'll email you a link to choose a new one."));
    sendResetButton = button(QStringLiteral("solvane-login-send-reset"),
                             QStringLiteral("Email me a reset link"), SolvaneButtonVariant::secondary, this);
    errorLine = new LoginText(QStringLiteral("solvane-login-error"), LoginTone::error,
                              LoginText::Style::bodySmall, this);
    primaryButton = button(QStringLiteral("solvane-login-continue"), QStringLiteral("Continue"),
                           SolvaneButtonVariant::primary, this);
    notKeptNotice = new LoginText(QStringLiteral("solvane-login-not-kept"), LoginTone::secondary,
                                  LoginText::Style::bodySmall, this);
    notKeptNotice->setText(QStringLiteral("Your sign-in can't be kept on this computer: no keyring (Secret "
                                          "Service) answers here. You'll sign in again each time the app "
                                          "starts."));
    demoButton = button(QStringLiteral("solvane-login-demo"), QStringLiteral("View demo"),
                        SolvaneButtonVariant::secondary, this);

    // Sets the order on screen, which is not quite the creation order: the keyring notice is
    // created before the demo button but stands below it. Hidden parts take no space.
    layout->addWidget(passkeyButton);
    layout->addWidget(passkeyDivider);
    layout->addWidget(emailField);
    layout->addWidget(aligned(changeEmailButton, Qt::AlignLeft, this));
    layout->addWidget(passwordField);
    layout->addWidget(aligned(forgotButton, Qt::AlignRight, this));
    layout->addWidget(notice);
    layout->addWidget(errorNotice);
    layout->addWidget(resetRequiredNotice);
    layout->addWidget(sendResetButton);
    layout->addWidget(errorLine);
    layout->addWidget(primaryButton);
    layout->addWidget(demoButton);
    layout->addWidget(notKeptNotice);
}

PasskeyCodeStage::PasskeyCodeStage(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-login-stage-passkey-code"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing().md));

    title = new LoginText(QStringLiteral("solvane-login-code-title"), LoginTone::primary,
                          LoginText::Style::title, this);
    title->setText(QStringLiteral("Enter your authenticator code"));
    explanation = new LoginText(QStringLiteral("solvane-login-code-explanation"), LoginTone::secondary,
                                LoginText::Style::body, this);
    explanation->setText(
        QStringLiteral("Your passkey was accepted. Your account also uses an authenticator app — "
                       "type its 6-digit code."));
    codeField = new LoginTextField(QStringLiteral("solvane-login-code"), QStringLiteral("6-digit code"),
                                   nullptr, this);
    markCaptureSensitive(codeField);
    QLineEdit *edit = codeField->edit();
    // Cuts longer input, so pasting 1234567 into the empty field leaves 123456.
    edit->setMaxLength(6);
    // The validator turns away anything but digits: typing a after 12 leaves 12. The pattern
    // starts at zero digits, so that the field can be empty or half typed; 12 therefore counts as
    // acceptable input, and a full six digits must be checked separately. The line edit is made
    // the validator's parent because setValidator does not take ownership.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edit));
    // Asks for a digit keyboard where there is one; the validator is what enforces digits.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    errorLine = new LoginText(QStringLiteral("solvane-login-code-error"), LoginTone::error,
                              LoginText::Style::bodySmall, this);
    continueButton = button(QStringLiteral("solvane-login-code-continue"), QStringLiteral("Continue"),
                            SolvaneButtonVariant::primary, this);
    backButton = new LoginTextButton(QStringLiteral("solvane-login-code-back"),
                                     QStringLiteral("Back to sign in"), this);
    markAsBack(backButton);

    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addWidget(codeField);
    layout->addWidget(errorLine);
    layout->addWidget(continueButton);
    // The back button gets a row so that it stays centred at its own width.
    layout->addWidget(aligned(backButton, Qt::AlignHCenter, this));
}

} // namespace vo

#include "moc_sign_in_stage.cpp"
