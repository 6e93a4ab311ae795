/*
 * Builds the password form in one pass and exposes its parts as public pointers. Nothing is
 * connected or hidden here, so a fresh stage holds the parts of its variants side by side. Title,
 * subtitle, expired line, notice and error line get no text here and wait for the user of the
 * stage to fill them. The callout paints its own rounded background, and its two texts are child
 * widgets that Qt draws on top of it. The widgets have parents, so Qt frees them with the stage.
 */
#include "app/features/auth/password_stage.h"

#include "app/design_system/components/controls/standard_keys.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vo {

PasswordCallout::PasswordCallout(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-login-new-password-callout"));
    auto *layout = new QVBoxLayout(this);
    // The cast drops any fraction, so a padding of 16.5 would give margins of 16 pixels. The value
    // is read once, at construction.
    const int pad = int(spacing().cardPadding);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(int(spacing().xs));
    auto *title = new LoginText(QStringLiteral("solvane-login-callout-title"), LoginTone::primary,
                                LoginText::Style::title, this);
    title->setText(QStringLiteral("One login for everything"));
    auto *body = new LoginText(QStringLiteral("solvane-login-callout-body"), LoginTone::primary,
                               LoginText::Style::body, this);
    body->setText(
        QStringLiteral("Your monitoring and alerting logins are now one. Set a new password — it works "
                       "for both."));
    layout->addWidget(title);
    layout->addWidget(body);
}

void PasswordCallout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the fill alone makes the shape, with no outline around the rounded corners.
    p.setPen(Qt::NoPen);
    // The tint is optional in the palette; a theme without one gets the surface variant colour.
    p.setBrush(colors().accentTint.value_or(colors().surfaceVariant));
    const double radius = elevation().radiusSurface;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

PasswordStage::PasswordStage(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-login-stage-password"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing().md));

    // Qt's default tab order follows creation order, so the parts are created from top to bottom,
    // in the order the layout below shows them.
    callout = new PasswordCallout(this);
    title = new LoginText(QStringLiteral("solvane-login-stage-title"), LoginTone::primary,
                          LoginText::Style::title, this);
    subtitle = new LoginText(QStringLiteral("solvane-login-stage-subtitle"), LoginTone::secondary,
                             LoginText::Style::body, this);
    expiredLine = new LoginText(QStringLiteral("solvane-login-link-expired"), LoginTone::error,
                                LoginText::Style::bodySmall, this);
    notice = new LoginText(QStringLiteral("solvane-login-stage-notice"), LoginTone::error,
                           LoginText::Style::bodySmall, this);

    // The editor is made first and handed to the labelled field; only the field goes into the
    // layout. The confirmation below is built the same way.
    newPasswordEdit = new RevealPasswordField(this);
    newPasswordField = new LoginTextField(QStringLiteral("solvane-login-new-password"),
                                          QStringLiteral("New password"), newPasswordEdit, this);
    newPasswordField->setHint(
        QStringLiteral("At least 12 characters, with a mix of cases, a number, and a symbol."));
    confirmEdit = new RevealPasswordField(this);
    confirmField = new LoginTextField(QStringLiteral("solvane-login-confirm-password"),
                                      QStringLiteral("Confirm new password"), confirmEdit, this);

    errorLine = new LoginText(QStringLiteral("solvane-login-stage-error"), LoginTone::error,
                              LoginText::Style::bodySmall, this);
    setButton = new SolvaneButton(QStringLiteral("Set password & sign in"), this);
    setButton->setObjectName(QStringLiteral("solvane-login-set-password"));
    setButton->setLarge(true);
    newLinkButton = new SolvaneButton(QStringLiteral("Email me a new link"), this);
    newLinkButton->setObjectName(QStringLiteral("solvane-login-new-link"));
    newLinkButton->setLarge(true);
    backButton =
        new LoginTextButton(QStringLiteral("solvane-login-back"), QStringLiteral("Back to sign in"), this);
    markAsBack(backButton);

    // The row lets the button keep its own width in the centre. Hiding the button alone would
    // leave an empty row with the layout's spacing around it, so the row is kept as a member too.
    backRow = new QWidget(this);
    auto *backLayout = new QHBoxLayout(backRow);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->addWidget(backButton, 0, Qt::AlignHCenter);

    // A Qt layout gives hidden widgets no space, so this one order serves each variant, whichever
    // parts are shown.
    layout->addWidget(callout);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(expiredLine);
    layout->addWidget(notice);
    layout->addWidget(newPasswordField);
    layout->addWidget(confirmField);
    layout->addWidget(errorLine);
    layout->addWidget(setButton);
    layout->addWidget(newLinkButton);
    layout->addWidget(backRow);
}

} // namespace vo

#include "moc_password_stage.cpp"
