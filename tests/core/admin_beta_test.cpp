/*
 * Tests how a refusal for missing beta access is read and stored, and how writes are held back
 * while viewing as another user. The parser turns a status and JSON body into a denial, and the
 * provider then keeps one denial until it is cleared. The remaining tests cover the read-only gate
 * and the request option that marks a call as actor-only.
 */
#include "app/core/config/app_config.h"
#include "app/features/admin/acting_as_interceptor.h"
#include "app/features/admin/read_only_gate.h"
#include "app/core/session/beta_access_denial.h"
#include "app/core/session/beta_access_providers.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace {

// The parsed value lives only for this call and is passed by pointer. The config is static, so all
// cases share one fallback address.
std::optional<vo::BetaAccessDenial> parse(int status, const char *json)
{
    static const vo::ProdConfig config;
    const auto v = boost::json::parse(json);
    return vo::parseBetaAccessDenial(status, &v, config);
}

TEST(BetaAccess, RecognisesRefusalsAndKeepsOnlySafeProductionAddresses)
{
    const QString fallback = vo::ProdConfig().productionWebUrl().toString();
    auto d = parse(403, R"({"error":"beta_access_required"})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->message, QString());
    EXPECT_EQ(d->productionUrl, fallback);

    // The marker is also found inside detail. The message is trimmed to "go away", and the address
    // is kept whole, with its path and query.
    d = parse(
        403,
        R"({"detail":{"error":"beta_access_required","message":"  go away  ","productionUrl":"https://eu.app.vorantis.io/x?y=1"}})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->message, QStringLiteral("go away"));
    EXPECT_EQ(d->productionUrl, QStringLiteral("https://eu.app.vorantis.io/x?y=1"));

    // A marker at the top level is enough, whatever shape or error detail has.
    EXPECT_TRUE(parse(403, R"({"error":"beta_access_required","detail":"text"})"));
    EXPECT_TRUE(parse(403, R"({"error":"beta_access_required","detail":{"error":"other"}})"));
    EXPECT_FALSE(parse(401, R"({"error":"beta_access_required"})"));
    EXPECT_FALSE(parse(404, R"({"error":"beta_access_required"})"));
    EXPECT_FALSE(parse(403, R"(["beta_access_required"])"));
    EXPECT_FALSE(parse(403, R"("beta_access_required")"));

    // A bad address does not cancel the denial; it is only replaced by the configured one. The
    // list covers plain http, user info, lookalike hosts and text that is no web address.
    for (const char *url :
         {"http://app.vorantis.io", "https://user@app.vorantis.io", "https://evilvorantis.io",
          "https://vorantis.io.evil.com", "javascript:alert(1)", "not a url"}) {
        const std::string body =
            std::string(R"({"error":"beta_access_required","productionUrl":")") + url + "\"}";
        const auto p = parse(403, body.c_str());
        ASSERT_TRUE(p) << url;
        EXPECT_EQ(p->productionUrl, fallback) << url;
    }
}

TEST(BetaAccess, TheFirstDenialStaysUntilCleared)
{
    reactive::Container container;
    int changes = 0;
    auto sub = container.listen(vo::betaAccessDenialProvider, [&](const auto &) { ++changes; });
    auto &notifier = container.notifier(vo::betaAccessDenialProvider);
    notifier.deny({QStringLiteral("a"), QStringLiteral("https://app.vorantis.io")});
    // The second denial comes before the first is cleared, so it is dropped and the listener sees
    // one change.
    notifier.deny({QStringLiteral("b"), QStringLiteral("https://other.vorantis.io")});
    container.flush();
    EXPECT_EQ(container.read(vo::betaAccessDenialProvider)->message, QStringLiteral("a"));
    EXPECT_EQ(changes, 1);
    notifier.clear();
    container.flush();
    EXPECT_FALSE(container.read(vo::betaAccessDenialProvider));
    EXPECT_EQ(changes, 2);
}

TEST(ReadOnlyGate, RefusesWritesOnlyWhileViewingWithActionsOff)
{
    // No value means nobody is being viewed as, so writes pass.
    EXPECT_NO_THROW(vo::requireActionsAllowed(std::nullopt));
    vo::ActingAs acting;
    acting.username = QStringLiteral("jo");
    acting.email = QStringLiteral("jo@example.com");
    // A name of only spaces counts as missing, so the message falls back to the email.
    acting.name = QStringLiteral("  ");
    acting.allowActions = true;
    EXPECT_NO_THROW(vo::requireActionsAllowed(acting));
    acting.allowActions = false;
    try {
        vo::requireActionsAllowedBy([&] { return std::optional(acting); });
        // Reached only if the gate lets the write through.
        FAIL() << "expected a refusal";
    } catch (const vo::ActingReadOnlyException &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("You're viewing as jo@example.com \u2014 actions are off while viewing as "
                                 "someone. Turn them on in Settings \u203a Admin tools."));
    }
    // With a real name set, it is trimmed and used instead of the email.
    acting.name = QStringLiteral(" Jo Smith ");
    EXPECT_TRUE(
        vo::actingReadOnlyRefusal(acting)->message().contains(QStringLiteral("viewing as Jo Smith \u2014")));
}

TEST(ActingAs, ActorOnlyMeansExactlyFalse)
{
    http::Request r;
    EXPECT_FALSE(vo::isActorOnly(r));
    r.extra = vo::actorOnlyOptions();
    EXPECT_TRUE(vo::isActorOnly(r));
    // The text "false" is not the boolean, so it does not mark the request as actor-only.
    r.extra.insert(QStringLiteral("solvane.actingAs"), QStringLiteral("false"));
    EXPECT_FALSE(vo::isActorOnly(r));
}

} // namespace
