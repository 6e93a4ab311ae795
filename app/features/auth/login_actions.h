#pragma once

// The sign-in screen's calls that answer later, each answering as the event
// its state takes. `answer` is the screen's, which drops what comes once the
// screen has gone; each call keeps its session until its answer arrives.

#include "app/features/auth/login_form.h"
#include "app/features/auth/login_state.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vo {

using LoginAnswer = std::function<void(const LoginEvent &)>;

// A reset link asked for: ResetLinkAnswered.
QCoro::Task<> sendResetLinkFor(std::shared_ptr<LoginSession> session, QString email, LoginAnswer answer);
// The invitation's or reset's answer, for the stage it was asked from: PasswordAnswered.
QCoro::Task<> answerPasswordStage(std::shared_ptr<LoginSession> session, LoginStage stage,
                                  QCoro::Task<InviteResult> request, LoginAnswer answer);
QCoro::Task<> answerPasswordStage(std::shared_ptr<LoginSession> session, LoginStage stage,
                                  QCoro::Task<PasswordResetResult> request, LoginAnswer answer);
// Opens a legal page through `opener`; `failed` is told when it did not open.
QCoro::Task<> openLegalLink(LinkOpener opener, QUrl url, std::function<void()> failed);

} // namespace vo
