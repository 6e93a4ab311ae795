// The user pool's answers: the SRP challenge and the tokens of a password
// sign-in, the tokens after a new password and after a refresh, and the
// answer to a reset confirmation. Input: the operation on the first line
// ("login", "new-password", "refresh" or "reset"), then the pool's answers,
// each a status line and a body line.
//
// Tokens always carry an ID and a refresh token and expire after the epoch;
// every refusal is the sign-in failure the operation documents.

#include "app/core/error/app_exception.h"
#include "app/features/auth/cognito_auth_service.h"
#include "fuzz/fuzz_async.h"

namespace {

using vo::fuzz::require;
using Reason = vo::AuthFailureReason;

const QString kRefreshToken = QStringLiteral("refresh-1");

void checkTokens(const vo::AuthTokens &t)
{
    require(!t.idToken.isEmpty() && !t.refreshToken.isEmpty(), "tokens carry an ID and a refresh token");
    require(t.expiry.isValid() && t.expiry.toSecsSinceEpoch() > 0, "tokens expire after the epoch",
            t.expiry.toString(Qt::ISODate));
}

void refused(const vo::AuthException &e, std::initializer_list<Reason> documented)
{
    require(std::find(documented.begin(), documented.end(), e.reason) != documented.end(),
            "a documented failure", e.message());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    static vo::CognitoAuthService service(
        vo::UserPoolSettings::forBackend(QUrl(QStringLiteral("https://backend.example"))), http,
        vo::fuzz::fixedClock(), vo::fuzz::inertTimers());

    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::string_view operation = lines.next();
    std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, operation == "login" ? 2 : 1);
    for (auto &a : answers)
        a.contentType = "application/x-amz-json-1.1";
    canned->reset(std::move(answers));

    try {
        if (operation == "new-password") {
            checkTokens(vo::fuzz::runNow(
                service.completeNewPassword({QStringLiteral("new@demo.vorantis.test"),
                                             QStringLiteral("user-1"), QStringLiteral("session-1")},
                                            QStringLiteral("Chosen-pass-1"))));
        } else if (operation == "refresh") {
            const vo::AuthTokens t = vo::fuzz::runNow(service.refresh(kRefreshToken));
            checkTokens(t);
        } else if (operation == "reset") {
            (void)vo::fuzz::runNow(service.confirmPasswordReset(QStringLiteral("reset@demo.vorantis.test"),
                                                                QStringLiteral("123456"),
                                                                QStringLiteral("Chosen-pass-1")));
        } else {
            const vo::PasswordLoginResult result = vo::fuzz::runNow(service.loginWithPassword(
                QStringLiteral("operator@demo.vorantis.test"), QStringLiteral("pw")));
            if (const auto *ok = std::get_if<vo::PasswordLoginSuccess>(&result))
                checkTokens(ok->tokens);
            else
                require(std::get<vo::PasswordLoginNewPasswordRequired>(result).challenge.email ==
                            QLatin1String("operator@demo.vorantis.test"),
                        "the new-password challenge is the user's");
        }
    } catch (const vo::AuthException &e) {
        if (operation == "refresh")
            refused(e, {Reason::refreshFailed});
        else if (operation == "new-password")
            refused(e, {Reason::unauthorized, Reason::unreachable});
        else
            refused(e, {Reason::unauthorized, Reason::passwordResetRequired, Reason::unreachable});
    } catch (const vo::NetworkException &) {
        require(operation == "refresh", "only a refresh reports the pool's outage");
    } catch (const http::TransportError &e) {
        // A refresh passes a failure to reach the pool through.
        require(operation == "refresh" && !e.response, "only a refresh passes a lost connection on");
    }
    return 0;
}
