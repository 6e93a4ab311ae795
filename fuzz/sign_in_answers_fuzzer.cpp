// The backend's sign-in helpers: who "/auth/me" says is signed in (also read
// straight from the body), the demo account's credential, the demo flag of
// "/me", and the answers to accepting an invitation and to resetting a
// password. Input: a status line and a body line, the answer to each request.
//
// "/auth/me" is read only from a 200 whose body is an object; a 401 is no
// session; any other failure is the transport's error, nothing else. The
// credential is read only whole from a 200; an invitation or a reset succeeds
// only on a 200, and is refused for its own reasons only on a 400.

#include "app/features/auth/bff_client.h"
#include "fuzz/fuzz_async.h"
#include "lib/http/transport_error.h"
#include "lib/json/reader.h"

namespace {

using vo::fuzz::require;

void checkMe(const vo::VoMe &me, const boost::json::object &body)
{
    const auto *demo = body.if_contains("demo");
    require(me.demo.has_value() == (demo && demo->is_bool()), "the demo flag is read only from a bool");
    require(
        me.username == json::stringAt(body, "username") ||
            (json::stringAt(body, "username").isEmpty() && me.username == json::stringAt(body, "subject")),
        "the user name, else the subject", me.username);
    for (const auto &[slug, role] : me.claims.roles) {
        require(me.claims.roleFor(slug).has_value(), "a listed site has a role", slug);
        (void)vo::roleLabel(role);
    }
    require(me.claims.entitledSites().size() == me.claims.roles.size(), "one entitled site per role");
    for (const auto &[key, role] : me.claims.partnerRoles)
        require(me.claims.partnerRoleFor(key).has_value(), "a listed partner has a role", key);
}

template <typename Result> void checkSetPassword(Result result, int status, Result refusal, const char *what)
{
    if (result == Result::ok || result == Result::passwordSet)
        require(status == 200, what);
    if (result == refusal || result == Result::passwordPolicy)
        require(status == 400, "a refusal with a reason comes with a 400");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::ensureApp();
    static const auto canned = std::make_shared<vo::fuzz::CannedAnswers>();
    static const auto http = vo::fuzz::clientOver(canned);
    static vo::BffClient bff(http, vo::fuzz::fixedClock());
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    const std::vector<vo::fuzz::Answer> answers = vo::fuzz::readAnswers(lines, 1);
    const int status = answers.empty() ? 0 : answers.front().status;
    const QByteArray body = answers.empty() ? QByteArray() : answers.front().body;
    const auto parsed = json::tryParse(std::string_view(body.constData(), size_t(body.size())));
    const boost::json::object *object = parsed ? parsed->if_object() : nullptr;

    if (object)
        checkMe(vo::VoMe::fromJson(*object), *object);

    canned->reset(answers);
    try {
        const std::optional<vo::VoMe> me = vo::fuzz::runNow(bff.fetchMe());
        if (me) {
            require(status == 200 && object, "a session only from a 200 with an object");
            checkMe(*me, *object);
        } else {
            require(status != 200 || !object, "a 200 with an object is a session");
        }
    } catch (const http::TransportError &e) {
        require(!answers.empty() || !e.response, "a lost connection has no answer");
        require(answers.empty() || (e.response && e.response->status == status && status != 401),
                "a failure carries the answer, and a 401 is no session");
    }

    canned->reset(answers);
    if (const auto credential = vo::fuzz::runNow(bff.fetchDemoCredential()))
        require(status == 200 && !credential->email.isEmpty() && !credential->password.isEmpty(),
                "a credential comes whole from a 200");

    canned->reset(answers);
    if (const auto demo = vo::fuzz::runNow(bff.fetchMeDemo(QStringLiteral("id-token-1"))))
        require(status == 200, "the demo flag comes from a 200");
    require(canned->sent().size() == 1 && canned->sent().front().headers.value("Authorization") ==
                                              std::optional<QByteArray>("Bearer id-token-1"),
            "the demo flag is asked with the ID token");

    canned->reset(answers);
    checkSetPassword(
        vo::fuzz::runNow(bff.completeInvite(QStringLiteral("invited@demo.vorantis.test"),
                                            QStringLiteral("invite-1"), QStringLiteral("Chosen-pass-1"))),
        status, vo::InviteResult::inviteInvalid, "an invitation is accepted only by a 200");

    canned->reset(answers);
    checkSetPassword(
        vo::fuzz::runNow(bff.resetPassword(QStringLiteral("reset@demo.vorantis.test"),
                                           QStringLiteral("123456"), QStringLiteral("Chosen-pass-1"))),
        status, vo::PasswordResetResult::codeInvalid, "a reset succeeds only on a 200");
    return 0;
}
