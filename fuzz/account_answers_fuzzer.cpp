// Answers about the user's account and device: a beta-access refusal (read
// by the interceptor every backend chain carries), the answer to asking for
// the account's deletion and the result of a test push. Input: a status line
// and a body line, the backend's answer to each request.
//
// A refusal sends the user only to an https address on the application's own
// domain. Deletion never throws: it is scheduled by a 2xx that says so,
// refused for the demo account by a 409 with a message, else failed with the
// status; an answer that leaves the outcome open is read back. A test push
// gives an outcome and a message, or a refusal to show.

#include "app/core/config/app_config.h"
#include "app/features/beta_access/beta_access_interceptor.h"
#include "app/features/devices/orbend_devices_client.h"
#include "app/features/settings/account_deletion.h"
#include "fuzz/fuzz_async.h"
#include "lib/json/reader.h"

#include <QTimeZone>

namespace {

using vo::fuzz::require;

void checkDenial(const vo::BetaAccessDenial &denial, const vo::AppConfig &config)
{
    const QUrl url(denial.productionUrl, QUrl::StrictMode);
    const QString host = url.host().toLower();
    const QString domain = config.webDomain().toLower();
    require(url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
                (host == domain || host.endsWith(QLatin1Char('.') + domain)),
            "a refusal sends the user to the application's own https address", denial.productionUrl);
    require(QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode) == url,
            "the address reads back the same", denial.productionUrl);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto config = std::make_shared<vo::ProdConfig>();
    static std::vector<vo::BetaAccessDenial> denials;
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = [] {
        auto client = vo::fuzz::clientOver(canned);
        client->addInterceptor(std::make_shared<vo::BetaAccessInterceptor>(
            config, [](const vo::BetaAccessDenial &d) { denials.push_back(d); }));
        return client;
    }();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, 1);
    const vo::fuzz::Answer answer = answers.empty() ? vo::fuzz::Answer{} : answers.front();
    const auto body = json::tryParse(std::string_view(answer.body.constData(), size_t(answer.body.size())));

    denials.clear();
    if (const auto denial = vo::parseBetaAccessDenial(answer.status, body ? &*body : nullptr, *config)) {
        require(answer.status == 403, "only a 403 refuses the beta");
        checkDenial(*denial, *config);
    }

    canned->reset(answers);
    const vo::AccountDeletionResult deletion = vo::fuzz::runNow(vo::AccountDeletionClient(http).request());
    if (const auto *scheduled = std::get_if<vo::AccountDeletionScheduled>(&deletion)) {
        require(answer.status >= 200 && answer.status <= 299, "only a 2xx schedules the deletion");
        require(!scheduled->deleteBy || scheduled->deleteBy->isValid(), "the deletion day is a day");
    } else if (const auto *demo = std::get_if<vo::AccountDeletionDemoRefused>(&deletion)) {
        require(answer.status == 409 && !demo->message.trimmed().isEmpty(), "the demo refusal says why");
    } else {
        const auto &failed = std::get<vo::AccountDeletionFailed>(deletion);
        // No answer, a 502 or 504, or a 2xx that did not read leaves the outcome
        // open: the account is read back, and here that read has no answer.
        const bool lost = answers.empty() || answer.status == 502 || answer.status == 504 ||
                          (answer.status >= 200 && answer.status <= 299);
        if (failed.status)
            require(!answers.empty() && *failed.status == answer.status, "a failure carries the status");
        else
            require(lost && failed.mayHaveGoneThrough, "a failure without a status is a lost answer, read back");
    }
    (void)vo::accountDeletionSheetFor(deletion, false, QStringLiteral("operator@demo.vorantis.test"), false,
                                      QTimeZone::utc());

    canned->reset(answers);
    try {
        const vo::TestPushResult result =
            vo::fuzz::runNow(vo::OrbendDevicesClient(http).testPush(QStringLiteral("device-1")));
        require(!result.message.isEmpty(), "a test push result says what happened");
    } catch (const vo::TestPushException &e) {
        require(e.cause != nullptr && !e.text().isEmpty(), "a refused test push says why");
        require(!e.retryAfterSeconds || (*e.retryAfterSeconds >= 0 && *e.retryAfterSeconds <= 86'400),
                "a wait is at most a day");
    }

    for (const vo::BetaAccessDenial &d : denials)
        checkDenial(d, *config);
    require(denials.size() <= 2, "each answer is looked at once");
    return 0;
}
