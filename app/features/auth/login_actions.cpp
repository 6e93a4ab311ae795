/*
 * Awaits the login session's requests and passes each result to the screen's callback as a login
 * event; an empty callback is skipped. Both password overloads go through one template, which
 * folds their different result types into one outcome.
 */
#include "app/features/auth/login_actions.h"

namespace vo {

namespace {

template <typename Result>
QCoro::Task<> answerWith(std::shared_ptr<LoginSession> session, LoginStage stage, QCoro::Task<Result> request,
                         LoginAnswer answer)
{
    // Result selects the outcomeOf overload. The session parameter lives in this coroutine's
    // frame, so it outlasts the request.
    const PasswordStageOutcome outcome = outcomeOf(co_await std::move(request));
    if (answer)
        answer(login::PasswordAnswered{stage, outcome});
}

} // namespace

QCoro::Task<> sendResetLinkFor(std::shared_ptr<LoginSession> session, QString email, LoginAnswer answer)
{
    const bool sent = co_await session->sendPasswordResetLink(email);
    if (answer)
        answer(login::ResetLinkAnswered{email, sent});
}

QCoro::Task<> answerPasswordStage(std::shared_ptr<LoginSession> session, LoginStage stage,
                                  QCoro::Task<InviteResult> request, LoginAnswer answer)
{
    return answerWith(std::move(session), stage, std::move(request), std::move(answer));
}

QCoro::Task<> answerPasswordStage(std::shared_ptr<LoginSession> session, LoginStage stage,
                                  QCoro::Task<PasswordResetResult> request, LoginAnswer answer)
{
    return answerWith(std::move(session), stage, std::move(request), std::move(answer));
}

QCoro::Task<> openLegalLink(LinkOpener opener, QUrl url, std::function<void()> failed)
{
    bool opened = false;
    try {
        // An empty opener gives false without a call, so a missing opener, a refusal and an
        // exception all end in failed().
        opened = opener && co_await opener(url);
    } catch (...) {
        opened = false;
    }
    if (!opened && failed)
        failed();
}

} // namespace vo
