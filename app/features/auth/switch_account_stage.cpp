/*
 * Builds the form that offers to sign out and continue or to stay signed in. The title, question
 * and detail are created blank, since their words depend on the accounts involved, while the two
 * buttons have fixed labels. The parts are public pointers and no signal is connected here, so the
 * user of the stage fills and wires them.
 */
#include "app/features/auth/switch_account_stage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vo {

SwitchAccountStage::SwitchAccountStage(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-login-stage-switch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing().md));

    title = new LoginText(QStringLiteral("solvane-login-switch-title"), LoginTone::primary,
                          LoginText::Style::title, this);
    question = new LoginText(QStringLiteral("solvane-login-switch-question"), LoginTone::primary,
                             LoginText::Style::body, this);
    detail = new LoginText(QStringLiteral("solvane-login-switch-detail"), LoginTone::secondary,
                           LoginText::Style::bodySmall, this);
    continueButton = new SolvaneButton(QStringLiteral("Sign out and continue"), this);
    continueButton->setObjectName(QStringLiteral("solvane-login-switch-continue"));
    continueButton->setLarge(true);
    stayButton = new LoginTextButton(QStringLiteral("solvane-login-switch-stay"),
                                     QStringLiteral("Stay signed in"), this);

    // The row centres the text button at its own width; the continue button goes straight into the
    // vertical layout.
    auto *stayRow = new QWidget(this);
    auto *stayLayout = new QHBoxLayout(stayRow);
    stayLayout->setContentsMargins(0, 0, 0, 0);
    stayLayout->addWidget(stayButton, 0, Qt::AlignHCenter);

    layout->addWidget(title);
    layout->addWidget(question);
    layout->addWidget(detail);
    layout->addWidget(continueButton);
    layout->addWidget(stayRow);
}

} // namespace vo

#include "moc_switch_account_stage.cpp"
