/*
 * Checks how the settings registry orders its sections, turns paths into pages, finds sections by
 * id and decides what is visible. The ordering test feeds in bare sections of its own, while the
 * others run against the sections really registered, so renaming one of those or changing its
 * place can break them. Visibility is read through a reactive container, once with the production
 * configuration and once with another.
 */
#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/settings/registry/settings_registry.h"

#include <gtest/gtest.h>

using namespace vo;

namespace settings_registry_test {

// Sets only the fields that sorting and the id comparison need; the rest keep their defaults, so
// these sections are not fit for display.
SettingsSectionRef section(const char *id, SettingsGroup group, int order)
{
    SettingsSection s;
    s.id = QString::fromLatin1(id);
    s.group = group;
    s.order = order;
    return std::make_shared<const SettingsSection>(std::move(s));
}

// Reduces sections to their ids in the order given, so a failed comparison prints names instead of
// pointers.
QStringList idsOf(const std::vector<SettingsSectionRef> &sections)
{
    QStringList ids;
    for (const SettingsSectionRef &s : sections)
        ids << s->id;
    return ids;
}

// A configuration other than the production one.
class BetaConfig final : public AppConfig {
public:
    QString apiBaseUrl() const override { return QStringLiteral("https://api.example.test"); }
    QUrl supportUrl() const override { return QUrl(QStringLiteral("https://example.test/support")); }
    QUrl termsUrl() const override { return {}; }
    QUrl privacyUrl() const override { return {}; }
    QString webDomain() const override { return QStringLiteral("example.test"); }
    QUrl productionWebUrl() const override { return {}; }
    QString siteDomain() const override { return QStringLiteral("example.test"); }
};

// The input is shuffled on purpose. "view-as" has order -1 and so moves ahead of "demo-scenarios"
// with 0, though it is listed later; "about" and "tie-a" are both support 1 and must keep their
// listed order, which calls for a stable sort.
TEST(SettingsRegistry, SortsByGroupThenOrderKeepingRegistryOrderOnTies)
{
    using G = SettingsGroup;
    // The whole registry's places, in registry order.
    const std::vector<SettingsSectionRef> all{
        section("account", G::identity, 0),         section("appearance", G::display, 0),
        section("notifications", G::alerts, 0),     section("devices", G::alerts, 1),
        section("preferences", G::device, 0),       section("help", G::support, 0),
        section("about", G::support, 1),            section("demo-scenarios", G::adminTools, 0),
        section("developer", G::adminTools, 1),     section("view-as", G::adminTools, -1),
        section("security", G::identity, 1),        section("import-phones", G::adminTools, 2),
        section("beta-access", G::adminTools, 3),   section("tie-a", G::support, 1),
    };
    EXPECT_EQ(idsOf(sortedSettingsSections(all)),
              QStringList({"account", "security", "appearance", "notifications", "devices", "preferences", "help",
                           "about", "tie-a", "view-as", "demo-scenarios", "developer", "import-phones",
                           "beta-access"}));
}

TEST(SettingsRegistry, ResolvesSettingsLocationsToRegisteredPages)
{
    struct Case {
        const char *path;
        const char *section; // none: nothing
        const char *child;
    };
    // Doubled and trailing slashes make no difference, but letter case does, and the first segment
    // must be exactly "settings". An unknown child gives no page at all; it does not fall back to
    // its section.
    const std::vector<Case> cases{
        {"/settings/appearance", "appearance", nullptr},
        {"/settings/appearance/", "appearance", nullptr},
        {"/settings//appearance", "appearance", nullptr},
        {"/settings/developer/logs", "developer", "logs"},
        {"/settings/developer/other", nullptr, nullptr},
        {"/settings/Appearance", nullptr, nullptr},
        {"/settings/", nullptr, nullptr},
        {"/settings", nullptr, nullptr},
        {"/settings/a/b/c", nullptr, nullptr},
        {"/settingsx/appearance", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto page = settingsPageFor(QString::fromLatin1(c.path));
        if (!c.section) {
            EXPECT_FALSE(page.has_value()) << c.path;
            continue;
        }
        // An assertion and not an expectation, because the lines below dereference the optional.
        ASSERT_TRUE(page.has_value()) << c.path;
        EXPECT_EQ(page->section->id, QString::fromLatin1(c.section)) << c.path;
        // A page without a child compares as an empty string on both sides; Qt treats a null
        // QString and an empty one as equal.
        EXPECT_EQ(page->child ? page->child->id : QString(), QString::fromLatin1(c.child ? c.child : "")) << c.path;
    }
}

TEST(SettingsRegistry, LooksUpEveryRegisteredSectionExactlyAndHasOneQuickSection)
{
    int quick = 0;
    for (const SettingsSectionRef &s : settingsSections()) {
        // Compares pointers, so the lookup must return the registered object itself and not an
        // equal copy. Two sections sharing an id would fail here, since the lookup can return only
        // one of them.
        EXPECT_EQ(sectionById(s->id), s);
        quick += s->quick ? 1 : 0;
    }
    EXPECT_EQ(quick, 1);
    ASSERT_TRUE(quickSettingsSection());
    EXPECT_EQ(quickSettingsSection()->id, QStringLiteral("appearance"));
    EXPECT_EQ(sectionById(QStringLiteral("Account")), nullptr);
    EXPECT_EQ(childById(*sectionById(QStringLiteral("developer")), QStringLiteral("Logs")), nullptr);
}

TEST(SettingsRegistry, VisibleSectionsAndRoutesFollowTheConfiguration)
{
    // Each pass builds a fresh container, so nothing read under one configuration carries over to
    // the other.
    for (const bool production : {true, false}) {
        std::shared_ptr<const AppConfig> config;
        if (production)
            config = std::make_shared<ProdConfig>();
        else
            config = std::make_shared<BetaConfig>();
        // Signed out: the administrators' sections stay hidden.
        reactive::Container container(
            {appConfigProvider.overrideWithValue(config),
             sessionStateProvider.overrideWithValue(reactive::AsyncValue<AuthState>::data(Unauthenticated{}))});
        const QStringList visible = idsOf(container.read(visibleSettingsSectionsProvider));
        EXPECT_EQ(visible.contains(QStringLiteral("developer")), !production);
        EXPECT_EQ(visible.mid(0, 3), QStringList({"account", "security", "appearance"}));

        // The route builder needs a Ref, which a provider's callback receives, so the call is
        // wrapped in a provider local to this test.
        auto routes = reactive::Provider<std::vector<SettingsSectionRoute>>(
            "routes", [](reactive::Ref &ref) { return settingsSectionRoutesFrom(ref, settingsSections()); });
        const auto data = container.read(routes);
        // Hidden sections keep their route and are only marked as not visible: the count equals
        // the registry's in both passes, and "developer" is found even in production.
        ASSERT_EQ(data.size(), settingsSections().size());
        const auto developer = std::find_if(data.begin(), data.end(),
                                            [](const SettingsSectionRoute &r) { return r.id == "developer"; });
        ASSERT_NE(developer, data.end());
        EXPECT_EQ(developer->visible, !production);
    }
}

} // namespace settings_registry_test
