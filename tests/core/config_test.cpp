/*
 * Tests the production configuration, the Grafana address built for a site, and the stored
 * preferences. A backend address from the command line feeds into the configuration and also
 * changes how Grafana addresses are formed. Preferences are read through typed keys that carry
 * their own default, from an ini file in a temporary directory.
 */
#include "app/core/config/app_config.h"
#include "app/core/config/backend_override.h"
#include "app/core/config/grafana_config.h"
#include "app/core/config/preferences.h"
#include "app/core/platform/platform_switches.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(AppConfig, ProductionIsStableAndTakesTheBackendFromTheCommandLine)
{
    const vo::ProdConfig prod;
    EXPECT_EQ(vo::appChannelOf(prod), QStringLiteral("stable"));
    EXPECT_TRUE(prod.apiBaseUrl().startsWith(QStringLiteral("https://")));
    EXPECT_EQ(prod.termsUrl().path(), QStringLiteral("/terms-of-service"));
    EXPECT_EQ(prod.privacyUrl().path(), QStringLiteral("/privacy-policy"));
    EXPECT_EQ(prod.supportUrl().path(), QStringLiteral("/support"));

    const auto arg = vo::parseBackendOverride({QStringLiteral("vorantis"), QStringLiteral("--backend"),
                                               QStringLiteral("http://127.0.0.1:8080/")});
    ASSERT_TRUE(arg.url);
    // The override replaces the API address, without its trailing slash, but the channel stays
    // stable.
    const vo::ProdConfig local(arg.url);
    EXPECT_EQ(local.apiBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(vo::appChannelOf(local), QStringLiteral("stable"));

    EXPECT_THROW(vo::redirectTo(QUrl(QStringLiteral("https://x"))), vo::UnsupportedOperation);
}

TEST(GrafanaConfig, OnlyASingleDnsLabelBecomesTheHost)
{
    const vo::ProdConfig prod;
    const auto ok = vo::grafanaConfigForSlug(prod, QStringLiteral("north-plant-2"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->baseUrl.toString(), QStringLiteral("https://north-plant-2.") + prod.siteDomain());
    EXPECT_EQ(ok->slug, QStringLiteral("north-plant-2"));
    // The slug becomes part of a host name, so anything that could end the label or add a port,
    // path or user is refused, as are capitals, outer hyphens and non-ASCII letters.
    for (const char *bad : {"", "evil.com", "a/b", "x@attacker.example", "a:80", "-a", "a-", "UPPER", "a b", "a#b",
                            "xn--\xC3\xA9"}) {
        EXPECT_FALSE(vo::grafanaConfigForSlug(prod, QString::fromUtf8(bad))) << bad;
    }
    // A DNS label holds at most 63 characters, so 64 is the first length refused.
    EXPECT_FALSE(vo::grafanaConfigForSlug(prod, QString(64, QLatin1Char('a'))));

    // A backend on this machine serves each site's Grafana under its proxy path.
    const vo::ProdConfig local(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    EXPECT_EQ(vo::grafanaConfigForSlug(local, QStringLiteral("north-plant-2"))->baseUrl.toString(),
              QStringLiteral("http://127.0.0.1:8080/grafana/north-plant-2"));
    // The slug is checked for the path form as well, where ".." could otherwise climb out of the
    // proxy path.
    EXPECT_FALSE(vo::grafanaConfigForSlug(local, QStringLiteral("a/../b")));
}

// Each key pairs a stored name with the default returned when nothing usable is stored.
inline const vo::PrefKey<QString> kText{"test_text", QStringLiteral("none")};
inline const vo::PrefKey<bool> kFlag{"test_flag", true};
inline const vo::PrefKey<int> kCount{"test_count", 7};
inline const vo::PrefKey<QStringList> kList{"test_list", {}};

TEST(Preferences, TypedKeysRoundTripAndSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // The inner scope destroys this object before the file is opened again, so the values read
        // below have to come from disk.
        vo::Preferences prefs(path);
        EXPECT_EQ(prefs.get(kText), QStringLiteral("none"));
        EXPECT_TRUE(prefs.get(kFlag));
        // Quotes, commas and brackets have meaning in ini files, so this text shows that they
        // survive storage. The list entry "b,c" likewise has to stay one entry.
        prefs.set(kText, QStringLiteral(R"([{"name":"North, Plant","slug":"north"}])"));
        prefs.set(kFlag, false);
        prefs.set(kCount, 42);
        prefs.set(kList, QStringList{"a", "b,c"});
    }
    vo::Preferences again(path);
    EXPECT_EQ(again.get(kText), QStringLiteral(R"([{"name":"North, Plant","slug":"north"}])"));
    EXPECT_FALSE(again.get(kFlag));
    EXPECT_EQ(again.get(kCount), 42);
    EXPECT_EQ(again.get(kList), (QStringList{"a", "b,c"}));
    again.remove(kCount);
    // Removing the key brings back its default of 7, not the stored 42.
    EXPECT_EQ(again.get(kCount), 7);
}

TEST(Preferences, AHandEditedValueOfTheWrongTypeReadsAsTheDefault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Neither value fits the type of its key, so the flag reads as its default true and the count
    // as 7.
    f.write("[General]\ntest_flag=perhaps\ntest_count=many\n");
    // Closed first, so the text is on disk before the preferences read it.
    f.close();
    vo::Preferences prefs(path);
    EXPECT_TRUE(prefs.get(kFlag));
    EXPECT_EQ(prefs.get(kCount), 7);
}

} // namespace
