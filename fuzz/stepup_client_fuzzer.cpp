// The backend's answers to the second factor's calls (/stepup/<id>): the
// approving device's view of a challenge, its status, sending and checking a
// code, a push, a passkey's assertion and a denial. Input: a status line and
// the body, the answer to every one of those calls.
//
// A call gives its value or a StepUpException (a lenient reader may refuse an
// instant no date holds with json::JsonError); a refusal keeps its status and
// the backend's code, and its wording is one for the user, never a connection
// problem for an answer that came. Only an object (or nothing) is an answer;
// a denial the backend took stays taken whatever it said. Each call sends one
// request, and a submission is never sent again by the transport.

#include "app/core/error/app_exception.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

struct Expect {
    bool ok;
    bool readable;
    bool object; // a 2xx whose answer is an object or nothing
    std::optional<QString> code;
};

void checkFailure(const vo::StepUpException &e, const vo::fuzz::Answer &answer, const Expect &expect)
{
    require(e.cause != nullptr, "a failure has a cause", e.toString());
    const std::optional<QString> text = vo::stepUpErrorText(std::make_exception_ptr(e));
    require(text && !text->trimmed().isEmpty(), "a failure is told", e.toString());
    if (!expect.ok) {
        require(e.status == answer.status, "a refusal keeps its status", e.toString());
        require(e.code == expect.code, "a refusal keeps the backend's code", e.toString());
        return;
    }
    require(!expect.readable || !expect.object, "a 2xx object is an answer", e.toString());
    require(*text != QStringLiteral("Check your connection and try again."),
            "an answer that came is no connection problem", e.toString());
}

template <typename T>
void call(const vo::fuzz::OneAnswer &input, QCoro::Task<T> task, const Expect &expect, bool submission)
{
    try {
        (void)vo::fuzz::runNow(std::move(task));
        require(expect.ok && expect.readable && expect.object, "only a 2xx object is an answer");
    } catch (const vo::StepUpException &e) {
        checkFailure(e, input.answer(), expect);
    } catch (const json::JsonError &) {
        require(expect.ok && expect.object, "only an answer's own values fail to read");
    }
    vo::fuzz::requireSentOnce(vo::fuzz::sharedCanned(), submission);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = vo::fuzz::oneAnswer(data, size);
    if (!input)
        return 0;
    const vo::fuzz::Answer &answer = input->answer();
    const auto &body = input->body;
    const Expect expect{input->ok, input->readable,
                        answer.body.trimmed().isEmpty() || (body && body->is_object()),
                        vo::orbendErrorCode(body ? &*body : nullptr)};

    const QString challenge = QStringLiteral("ch-1");
    vo::OrbendStepUpClient client(vo::fuzz::sharedClient());
    vo::fuzz::sharedCanned().reset(input->answers);
    call(*input, client.get(challenge), expect, false);
    call(*input, client.status(challenge), expect, false);
    call(*input, client.codeSend(challenge, vo::StepUpRung::sms), expect, true);
    call(*input, client.codeVerify(challenge, QStringLiteral("123456")), expect, true);
    call(*input, client.push(challenge), expect, true);
    call(*input, client.passkey(challenge, boost::json::object{{"id", "cred-1"}}), expect, true);

    // A denial the backend took is taken, whatever its answer says.
    try {
        vo::fuzz::runNow(client.deny(challenge));
        require(expect.ok, "only a 2xx takes a denial");
    } catch (const vo::StepUpException &e) {
        require(!expect.ok, "a taken denial is not a failure", e.toString());
        checkFailure(e, answer, expect);
    }
    vo::fuzz::requireSentOnce(vo::fuzz::sharedCanned(), true);
    return 0;
}
