/*
 * Checks the conversions that turn something from outside the application, such as a web link,
 * push data or a launch argument, into a NavigationTarget, which is an optional site plus a
 * location inside the app. Most tests are tables that compare an input with the expected target,
 * where std::nullopt means that the input opens nothing. Links are resolved against one fixed set
 * of domains, and refused links are also checked for the sentence shown to the user. The payload
 * written for a target is read back both directly and through a launch argument, so encoder,
 * decoder and argument parser have to agree.
 */
#include "app/core/deep_links/navigation_target.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using vo::NavigationTarget;

namespace {

// Filled by position: the short-link domain, the web domain, then five host labels. The tables
// rely on this order, as "app" and "beta" accept sign-in links while "auth" and "api" are refused
// as site names.
const vo::AppLinkDomains kDomains{"vo.link", "plants.example", "app", "beta", "auth", "orbend", "api"};

std::optional<NavigationTarget> target(std::optional<QString> site, QString location)
{
    return NavigationTarget{std::move(site), std::move(location)};
}

std::string show(const std::optional<NavigationTarget> &t)
{
    // Keeps a refused input ("none") distinct from a target that has no site, which starts with
    // "-".
    if (!t)
        return "none";
    return (t->clientId ? t->clientId->toStdString() : "-") + " " + t->location.toStdString();
}

} // namespace

TEST(DeepLinkLocation, Table)
{
    // For a site link, the segment after "/d/" is the dashboard id and later segments are dropped,
    // so "/d/abc/more" gives "/dashboards/d/abc". Empty segments do not count: "//d//abc" gives
    // the same result. The id is judged after decoding: "a%2F..%2Fb%3Fx=1" stands for "a/../b?x=1"
    // and is refused whole, not cut down to "a". Only one label may stand before the web domain,
    // apart from the "alerts" prefix, so "a.b" is no site.
    const std::vector<std::pair<QString, std::optional<NavigationTarget>>> cases{
        {"http://plant-a.plants.example/d/abc", std::nullopt},
        {"https://elsewhere.com/d/abc", std::nullopt},
        {"https://plants.example.evil.com/d/abc", std::nullopt},
        {"https://evilplants.example/d/abc", std::nullopt},
        {"https://vo.link/whatever/path", target(std::nullopt, "/alerts")},
        {"https://x.vo.link/", target(std::nullopt, "/alerts")},
        {"https://alerts.plant-a.plants.example/any/path", target("plant-a", "/alerts")},
        {"https://plant-a.plants.example/d/abc/more", target("plant-a", "/dashboards/d/abc")},
        {"https://PLANT-A.Plants.Example/d/abc", target("plant-a", "/dashboards/d/abc")},
        {"https://plant-a.plants.example/d", target("plant-a", "/dashboards")},
        {"https://plant-a.plants.example/", target("plant-a", "/dashboards")},
        {"https://plant-a.plants.example//d//abc", target("plant-a", "/dashboards/d/abc")},
        // only what a dashboard id can be is taken as one
        {"https://plant-a.plants.example/d/a%2F..%2Fb%3Fx=1", std::nullopt},
        {"https://plant-a.plants.example/d/%2F..%2F", std::nullopt},
        {"https://plant-a.plants.example/d/a.b", std::nullopt},
        {"https://plant-a.plants.example/d/%C3%A9t%C3%A9", std::nullopt},
        {"https://plant-a.plants.example/d/Tank_Farm-2", target("plant-a", "/dashboards/d/Tank_Farm-2")},
        {"https://www.plants.example/d/abc", std::nullopt},
        {"https://api.plants.example/d/abc", std::nullopt},
        {"https://auth.plants.example/", std::nullopt},
        {"https://a.b.plants.example/", std::nullopt},
        {"https://app.plants.example/login?reset=1&email=a%40b.io&code=123",
         target(std::nullopt, "/login?reset=1&email=a%40b.io&code=123")},
        {"https://beta.plants.example/login?invite=1&email=a%40b.io&token=t%26x",
         target(std::nullopt, "/login?invite=1&email=a%40b.io&token=t%26x")},
        // a sign-in link for what is not an address, or hides what it names
        {"https://app.plants.example/login?reset=1&email=a%40b&code=123", std::nullopt},
        {"https://app.plants.example/login?invite=1&email=%E2%80%AEa%40b.io&token=t", std::nullopt},
        {"https://app.plants.example/login?reset=1&email=a%40b", std::nullopt},
        {"https://app.plants.example/login/x?reset=1&email=a%40b&code=1", std::nullopt},
        {"https://app.plants.example/d/abc", std::nullopt},
    };
    // The link is resolved a second time only to build the failure text, because the streamed part
    // is evaluated when the expectation fails.
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(vo::deepLinkLocation(QUrl(link), kDomains), expected)
            << link.toStdString() << " gave " << show(vo::deepLinkLocation(QUrl(link), kDomains));
}

TEST(DeepLinkLocation, ARefusedLinkSaysWhy)
{
    const QString why =
        QStringLiteral("This link doesn’t point to a dashboard this app can open, so it wasn’t opened.");
    // The first id decodes to "/../api/admin". The second is 41 characters long, one more than the
    // 40 that the last loop of this test accepts, so the two loops together fix the length limit.
    for (const QString &link :
         {QStringLiteral("https://plant-a.plants.example/d/%2F..%2Fapi%2Fadmin"),
          QStringLiteral("https://plant-a.plants.example/d/") + QString(41, QLatin1Char('x'))})
        EXPECT_EQ(vo::refusedDeepLinkReason(QUrl(link), kDomains), why) << link.toStdString();
    const QString signInWhy =
        QStringLiteral("This link names an email address that isn’t valid, so it wasn’t opened.");
    // Each address looks ordinary but holds a character outside ASCII: %C5%BF is a long s that
    // upper-cases to a plain S, %E2%80%AE reverses the direction of the text after it, and
    // %E2%80%8D is an invisible joiner. What the user reads could therefore differ from the
    // address the link names.
    for (const char *link :
         {"https://app.plants.example/login?reset=1&email=operator%40demo.vorantis.te%C5%BFt&code=1",
          "https://app.plants.example/login?invite=1&email=%E2%80%AEoperator%40demo.vorantis.test&token=t",
          "https://beta.plants.example/login?reset=1&email=op%E2%80%8D%40plant.io&code=1"})
        EXPECT_EQ(vo::refusedDeepLinkReason(QUrl(link), kDomains), signInWhy) << link;
    // Links that open, and links that are not the application's, say nothing.
    for (const QString &link :
         {QStringLiteral("https://plant-a.plants.example/d/") + QString(40, QLatin1Char('x')),
          QStringLiteral("https://plant-a.plants.example/"),
          QStringLiteral("https://elsewhere.com/d/%2F..%2F"),
          QStringLiteral("https://www.plants.example/d/%2F..")})
        EXPECT_EQ(vo::refusedDeepLinkReason(QUrl(link), kDomains), std::nullopt) << link.toStdString();
}

TEST(PushRouteFromData, Table)
{
    using D = vo::PushData;
    // A usable dashboard id together with a site wins over the type, so the first row opens the
    // dashboard although it is a step-up approval. Values are trimmed, and a blank dashboardUID
    // falls back to uid. Without a usable id the type decides: "../x" with type alert gives the
    // site's "/alerts", whereas "a/b?c" with no type gives nothing. A bad runId costs only the
    // query and still opens "/", but a bad challengeId leaves nothing to open. The alert id is not
    // refused for its characters but encoded, so "a=1&b" becomes "a%3D1%26b".
    const std::vector<std::pair<D, std::optional<NavigationTarget>>> cases{
        {D{{"clientId", "plant-a"}, {"uid", "abc"}, {"type", "stepup_approval"}},
         target("plant-a", "/dashboards/d/abc")},
        {D{{"clientId", " plant-a "}, {"dashboardUID", " tanks-2 "}},
         target("plant-a", "/dashboards/d/tanks-2")},
        // a value no dashboard id can be names none
        {D{{"clientId", "plant-a"}, {"dashboardUID", "a/b?c"}}, std::nullopt},
        {D{{"clientId", "plant-a"}, {"uid", "../x"}, {"type", "alert"}}, target("plant-a", "/alerts")},
        {D{{"clientId", "plant-a"}, {"dashboardUID", "  "}, {"uid", "u2"}},
         target("plant-a", "/dashboards/d/u2")},
        {D{{"uid", "abc"}, {"type", "alert"}}, target(std::nullopt, "/alerts")},
        {D{{"type", "stepup_approval"}, {"challengeId", " Zx3_k-9QmT0aLw "}},
         target(std::nullopt, "/approve/Zx3_k-9QmT0aLw")},
        {D{{"type", "stepup_approval"}, {"clientId", "plant-a"}}, std::nullopt},
        // a challenge or a run the backend cannot have handed out names none
        {D{{"type", "stepup_approval"}, {"challengeId", "ch 1/2"}}, std::nullopt},
        {D{{"type", "stepup_approval"}, {"challengeId", "..%2F..%2Fadmin"}}, std::nullopt},
        {D{{"type", "stepup_approval"}, {"challengeId", QString(129, 'a')}}, std::nullopt},
        {D{{"type", "command_result"}, {"clientId", "plant-a"}, {"runId", "run-5f2k"}},
         target("plant-a", "/?commandRun=run-5f2k")},
        {D{{"type", "command_result"}, {"clientId", "plant-a"}, {"runId", "r&1"}}, target("plant-a", "/")},
        {D{{"type", "command_result"}, {"clientId", "plant-a"}, {"runId", "../runs"}}, target("plant-a", "/")},
        {D{{"type", "command_result"}}, target(std::nullopt, "/")},
        {D{{"type", "test"}, {"clientId", "plant-a"}}, target(std::nullopt, "/settings/notifications")},
        {D{{"type", "alert_status"}, {"clientId", "plant-a"}}, target("plant-a", "/alerts")},
        {D{{"type", "alert"}, {"clientId", "plant-a"}, {"alertId", "a=1&b"}},
         target("plant-a", "/alerts?alertId=a%3D1%26b")},
        {D{{"type", "whatever"}, {"alertId", "7"}}, target(std::nullopt, "/alerts?alertId=7")},
        {D{{"type", "whatever"}}, std::nullopt},
        {D{}, std::nullopt},
    };
    for (const auto &[data, expected] : cases)
        EXPECT_EQ(vo::pushRouteFromData(data), expected) << show(vo::pushRouteFromData(data));
}

TEST(PushNotificationTag, TestSiteAndAlert)
{
    // A test push gets the fixed tag "test" whatever else it carries. Otherwise the tag joins the
    // trimmed site and the alert id, so " a " and "1" give "a:1", and with no alert id there is no
    // tag.
    EXPECT_EQ(vo::pushNotificationTag({{"type", "test"}, {"clientId", "a"}, {"alertId", "1"}}), "test");
    EXPECT_EQ(vo::pushNotificationTag({{"type", "alert"}, {"clientId", " a "}, {"alertId", "1"}}), "a:1");
    EXPECT_EQ(vo::pushNotificationTag({{"type", "alert"}, {"clientId", "a"}}), std::nullopt);
}

TEST(AppLinkPayload, RoundTripAndBadPayloads)
{
    // One target with a site and one without, since the missing site has to survive the trip as
    // well.
    for (const auto &t : {NavigationTarget{QString("plant-a"), "/alerts?alertId=1"},
                          NavigationTarget{std::nullopt, "/settings/notifications"}})
        EXPECT_EQ(vo::decodeAppLinkTarget(vo::encodeAppLinkTarget(t)), t);
    // Compares the exact text: the site is written as null instead of being left out, and the
    // output has no spaces.
    EXPECT_EQ(vo::encodeAppLinkTarget({std::nullopt, "/"}), R"({"c":null,"l":"/"})");
    // An empty or non-string site does not spoil the payload. It is read as no site, and the
    // location is still used.
    EXPECT_EQ(vo::decodeAppLinkTarget(R"({"c":"","l":"/alerts"})"), target(std::nullopt, "/alerts"));
    EXPECT_EQ(vo::decodeAppLinkTarget(R"({"c":5,"l":"/alerts"})"), target(std::nullopt, "/alerts"));
    // The location must be a string that starts with exactly one slash. In the raw literals "\\"
    // is a JSON escape, so that location reads as a slash followed by one backslash, which is
    // refused like "//". The last entry is JSON without its closing brace.
    for (const QString bad : {"{}", "not json", "[]", R"({"l":""})", R"({"l":7})", R"({"l":"https://evil"})",
                              R"({"l":"//evil"})", R"({"l":"/\\evil"})", "", R"({"l":"/a")"})
        EXPECT_EQ(vo::decodeAppLinkTarget(bad), std::nullopt) << bad.toStdString();
}

TEST(LaunchArgument, ParsingAndTargets)
{
    // Keys are trimmed but values are not, so " type = test" gives "type" with " test". Entries
    // without "=", with a blank key or with a broken escape such as "%4" are skipped without
    // spoiling the others. For a repeated key the later value wins, so k is "last". A plus sign
    // stays a plus: "%41+%2B" becomes "A++", with no space.
    EXPECT_EQ(vo::parseLaunchArgument(" type = test;=x;noequals;;k=a=b;k2=%41+%2B;bad=%4;bad2=%zz;k=last; =v"),
              (QMap<QString, QString>{{"type", " test"}, {"k", "last"}, {"k2", "A++"}})) << "values stay untrimmed";
    // "%C3%A9" is é in UTF-8, while "%E9" alone is not valid UTF-8, so y is dropped instead of
    // getting a replacement character.
    EXPECT_EQ(vo::parseLaunchArgument("x=%C3%A9;y=%E9"), (QMap<QString, QString>{{"x", "é"}}));

    const QString payload = vo::encodeAppLinkTarget({QString("plant-a"), "/alerts?alertId=1"});
    // The payload is encoded whole because the argument has its own syntax of ";" and "=", and
    // this location contains an "=".
    const QString arg = "payload=" + QString::fromLatin1(QUrl::toPercentEncoding(payload));
    EXPECT_EQ(vo::launchTarget(arg), target("plant-a", "/alerts?alertId=1"));
    EXPECT_TRUE(vo::isLocalToastLaunch(arg));
    // Without a payload the pairs are read like push data, so "type=test" leads to the
    // notification settings. Only the payload form counts as a local toast.
    EXPECT_EQ(vo::launchTarget("type=test"), target(std::nullopt, "/settings/notifications"));
    EXPECT_FALSE(vo::isLocalToastLaunch("type=test"));
    // The broken escape makes the parser drop the pair, so no type is left to choose a target by.
    EXPECT_EQ(vo::launchTarget("type=%zz"), std::nullopt);
    EXPECT_EQ(vo::launchTarget(""), std::nullopt);
    // The value decodes to "{}", a payload without a location. It gives no target.
    EXPECT_EQ(vo::launchTarget("payload=%7B%7D"), std::nullopt);
}

TEST(Locations, ApprovalAndCommandRun)
{
    EXPECT_EQ(vo::stepUpApprovalLocation("abc"), "/approve/abc");
    // The id has to stay one path segment, so its slash and question mark are encoded. The dots
    // may remain, because "..%2Fx%3Fy" is not a parent step.
    EXPECT_EQ(vo::stepUpApprovalLocation("../x?y"), "/approve/..%2Fx%3Fy");
    EXPECT_EQ(vo::commandResultLocation("run 1"), "/?commandRun=run%201");
}
