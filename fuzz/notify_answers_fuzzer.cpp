// The backend's answers about the user's own contact methods of a site
// (/me/notify/<site>): the routing document, adding, verifying and changing a
// method, resending its code, deleting it, and the push switch. Input: a
// status line and the body, the answer to every one of those calls.
//
// Every call gives its value or a NotifyException, never anything else. A
// refusal keeps its status and its code; a 2xx that did not read is not told
// as a connection problem; a change whose answer names no method is the
// "read back" failure, never a silent success. Each call sends one request,
// and no write may be sent again by the transport.

#include "app/core/error/app_exception.h"
#include "app/features/notify/orbend_notify_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QDateTime>

namespace {

using vo::fuzz::require;

struct Expect {
    bool ok;                           // a 2xx
    std::optional<QString> code;       // the refusal's code, as the body gives it
    bool readable;                     // the body read (or there was none)
};

std::optional<QString> detailCode(const std::optional<boost::json::value> &body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const boost::json::value *detail = body->get_object().if_contains("detail");
    if (!detail || !detail->is_object())
        return std::nullopt;
    const boost::json::value *code = detail->get_object().if_contains("code");
    if (!code || !code->is_string())
        return std::nullopt;
    const QString text = json::toQString(code->get_string()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void checkInstant(const std::optional<QDateTime> &at, const char *what)
{
    require(!at || (at->isValid() && at->timeSpec() == Qt::UTC), what);
}

void checkFailure(const vo::NotifyException &e, const vo::fuzz::Answer &answer, const Expect &expect,
                  bool answersWithMethod)
{
    require(e.cause != nullptr && !e.text().isEmpty(), "a failure says what happened", e.toString());
    checkInstant(e.cooldownEndsAt, "a cool-down ends at a valid UTC instant");
    if (!expect.ok) {
        require(e.status == answer.status, "a refusal keeps its status", e.toString());
        require(e.code == expect.code, "a refusal keeps its code", e.toString());
        return;
    }
    if (!expect.readable) {
        require(e.status == answer.status, "an unreadable answer keeps its status", e.toString());
        require(!dynamic_cast<const vo::NetworkException *>(e.cause.get()),
                "an answer that did not read is no connection problem", e.toString());
        return;
    }
    require(answersWithMethod && e.code == QStringLiteral("read_back_failed"),
            "a 2xx that reads fails only a change whose answer names no method", e.toString());
}

template <typename T, typename Check>
void call(vo::fuzz::CannedAnswers &canned, const std::vector<vo::fuzz::Answer> &answers, QCoro::Task<T> task,
          const Expect &expect, bool answersWithMethod, bool write, Check check)
{
    try {
        check(vo::fuzz::runNow(std::move(task)));
        require(expect.ok && expect.readable, "only a 2xx that reads succeeds");
    } catch (const vo::NotifyException &e) {
        checkFailure(e, answers.front(), expect, answersWithMethod);
    }
    require(canned.sent().size() == 1, "one request per call");
    require(!write || !vo::fuzz::repeatsAfterLoss(canned.sent().front()), "a write is never sent again");
    canned.reset(answers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, 1);
    if (answers.empty())
        return 0;
    const vo::fuzz::Answer &answer = answers.front();
    const auto body = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));
    const Expect expect{answer.status >= 200 && answer.status <= 299, detailCode(body),
                        body.has_value() || answer.body.trimmed().isEmpty()};

    const QString site = QStringLiteral("north-works");
    const QString method = QStringLiteral("cm-1");
    vo::OrbendNotifyClient client(http);
    const auto methodChecks = [](const vo::NotifyMethod &m) {
        require(!m.id.isEmpty(), "a method has an id");
        checkInstant(m.cooldownEndsAt, "a method's cool-down ends at a valid UTC instant");
    };
    canned->reset(answers);
    call(*canned, answers, client.read(site), expect, false, false, [&](const vo::NotifySelf &) {});
    call(*canned, answers,
         client.addMethod(site, QStringLiteral("sms"), QStringLiteral("Mobile"), QStringLiteral("+447700900123")),
         expect, false, true, [](const vo::NotifyAddReceipt &r) {
             require(r.id == r.id.trimmed(), "a receipt's id is trimmed");
             checkInstant(r.cooldownEndsAt, "a receipt's cool-down ends at a valid UTC instant");
         });
    call(*canned, answers, client.verify(site, method, 123456), expect, true, true, methodChecks);
    call(*canned, answers, client.resend(site, method), expect, false, true, [](const vo::NotifyResendReceipt &r) {
        checkInstant(r.cooldownEndsAt, "a resend's cool-down ends at a valid UTC instant");
    });
    call(*canned, answers, client.setRules(site, method, {0, 5, 15}, false), expect, true, true, methodChecks);
    call(*canned, answers, client.rename(site, method, QStringLiteral("Desk phone")), expect, true, true,
         methodChecks);
    call(*canned, answers, client.setStatusUpdates(site, method, true), expect, true, true, methodChecks);
    call(*canned, answers, client.deleteMethod(site, method), expect, false, true,
         [](const vo::NotifyDeleteReceipt &) {});
    call(*canned, answers, client.enablePush(site), expect, true, true, methodChecks);
    call(*canned, answers, client.disablePush(site), expect, true, true, methodChecks);
    return 0;
}
