/*
 * Checks the settings pages from the width rules up to whole screens, and then the block and item
 * views on their own. ScreenFixture joins a site container with a router made from the registered
 * sections, and showScreen builds a screen on that container for the tests to search by object
 * key. Small notifiers owned by the tests stand in for what a setting follows, and a change to one
 * reaches the widgets once the container is flushed or events are drained. Tests that build
 * widgets open a ThemeScope first, so that it outlives them.
 */
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/screens/settings_back_link.h"
#include "app/features/settings/screens/settings_hub.h"
#include "app/features/settings/screens/settings_index_pane.h"
#include "app/features/settings/screens/settings_item_view.h"
#include "app/features/settings/screens/settings_link_launcher.h"
#include "app/features/settings/screens/settings_metrics.h"
#include "app/features/settings/screens/settings_section_views.h"
#include "app/features/settings/settings_screen.h"
#include "app/routing/app_router_provider.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/qt_printers.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::findAllByKey;
using test::findByKey;
using test::SiteFixture;
using test::ThemeScope;

// A switch the tests turn: what a setting's provider would follow.
struct Flag : reactive::Notifier<bool> {
    // Starts as true, so an item or block that follows the flag is shown until a test turns it
    // off.
    bool build() override { return true; }
};
const reactive::NotifierProvider<Flag> flagProvider(QStringLiteral("testFlagProvider"));
// Settings take a plain provider for their visibility and value, so this one watches the notifier
// and passes its value on. Items keep its address, which is why it lives at namespace scope and
// not inside a test.
const reactive::Provider<bool> flagShownProvider(QStringLiteral("testFlagShownProvider"),
                                                 [](reactive::Ref &ref) { return ref.watch(flagProvider); });

struct Text : reactive::Notifier<std::optional<QString>> {
    std::optional<QString> build() override { return QStringLiteral("first"); }
};
const reactive::NotifierProvider<Text> textProvider(QStringLiteral("testTextProvider"));
// The text counterpart of flagShownProvider: valueItem points at it, and a test changes
// textProvider to see the row follow.
const reactive::Provider<std::optional<QString>> textShownProvider(QStringLiteral("testTextShownProvider"),
                                                                   [](reactive::Ref &ref) {
                                                                       return ref.watch(textProvider);
                                                                   });

// A fixed target for the link test, which compares the address the launcher received with this
// one.
const reactive::Provider<QUrl> linkUrlProvider(QStringLiteral("testLinkUrlProvider"), [](reactive::Ref &) {
    return QUrl(QStringLiteral("https://legal.example.test/privacy"));
});

// "/settings" and every registered section and child, each page a bare label.
router::RouterConfig settingsRoutes()
{
    router::RouterConfig c;
    // The pages can be bare labels because the tests read just the router's location. The screens
    // they look at are built apart from it by showScreen.
    const auto page = [](const router::RouteState &) { return new QLabel; };
    router::Route settings(QStringLiteral("/settings"), page);
    // Children are nested under their section's route, so a path such as /settings/developer/logs
    // resolves when it is registered. The tree comes from the registry, not from a list kept here.
    for (const SettingsSectionRef &section : settingsSections()) {
        router::Route route(section->id, page);
        for (const SettingsChild &child : section->children)
            route.routes.push_back(router::Route(child.id, page));
        settings.routes.push_back(std::move(route));
    }
    c.routes.push_back(std::move(settings));
    c.initialLocation = QStringLiteral("/settings");
    return c;
}

// The order of the members matters. The initialiser of site calls withRouter, which reads router,
// and members are initialised in the order they are declared, so router has to come first.
struct ScreenFixture {
    std::shared_ptr<router::Router> router = std::make_shared<router::Router>(settingsRoutes());
    SiteFixture site;

    explicit ScreenFixture(std::vector<reactive::Override> extra = {})
        : site(QJsonObject{{"demo", "operator"}}, true, false, withRouter(std::move(extra)))
    {}
    reactive::Container &container() { return *site.container; }

private:
    // Adds the router override to whatever the test passes in, so that navigation started in a
    // widget ends up in the router the test holds.
    std::vector<reactive::Override> withRouter(std::vector<reactive::Override> extra)
    {
        extra.push_back(appRouterProvider.overrideWithValue(router));
        return extra;
    }
};

// The caller owns the screen and must let it go before the container it was built on. Declaring it
// after the fixture does that, since locals are destroyed in reverse order.
std::unique_ptr<SettingsScreen> showScreen(reactive::Container &container, int width, int height,
                                           std::optional<QString> section = std::nullopt,
                                           std::optional<QString> backLabel = std::nullopt,
                                           std::optional<QString> child = std::nullopt)
{
    auto screen = std::make_unique<SettingsScreen>(container, section, backLabel, child);
    screen->resize(width, height);
    screen->show();
    // Layout requests are posted as events, so geometry read before they are drained could still
    // be the old one.
    test::drainEvents();
    return screen;
}

// Several widgets may carry the same key, so the answer is a list. Widgets with the key that are
// not labels are left out.
QStringList labelTexts(QWidget *root, const QString &key)
{
    QStringList out;
    for (QWidget *w : findAllByKey(root, key))
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
    return out;
}

// Searches the whole subtree, and findChildren returns hidden widgets too. An empty list therefore
// means the rows are really gone, not just out of sight.
QStringList rowLabels(QWidget *root)
{
    QStringList out;
    for (auto *row : root->findChildren<SolvaneSettingRow *>())
        out << row->accessibleName();
    return out;
}

// Without a visibility provider the item is shown unconditionally. Its value follows
// textShownProvider and so starts as "first".
SettingsItem valueItem(const QString &label, SettingsVisibility visible = nullptr)
{
    return {label, visible, SettingsValue{&textShownProvider}};
}

// A custom block that brings a card of its own. The quick block can add its extra row to such a
// card, and the identity block can take the frame off it.
QWidget *customCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Custom card"), ctx.widget);
    card->addRow(new SolvaneSettingRow(QStringLiteral("Own row"), card->cardBody()));
    return card;
}

// A custom block without a card, named so that a test can find it inside whatever holds it.
QWidget *customView(const SettingsContext &ctx)
{
    auto *label = new QLabel(QStringLiteral("custom"), ctx.widget);
    label->setObjectName(QStringLiteral("test-custom-view"));
    return label;
}

// ---- geometry --------------------------------------------------------------

TEST(SettingsMetrics, GutterDetailWidthAndPanePaddingFollowTheWidth)
{
    const VorantisSpacing &s = VorantisSpacing::regular();
    struct Case {
        double width;
        double gutter;
        double detail;
        double padding;
        SettingsLayout hubLayout;
    };
    // The detail is the width less both gutters, the 280 index and a 16 gap: 904 - 48 - 296 = 560,
    // the narrowest detail that gets two panes, while 903 leaves 559 and stays on the hub. At 600
    // the gutter grows from 16 to 24, so the detail drops from 271 to 256 although the window is
    // wider. At 1200 the gutter becomes 32 and the padding 24. At 1600 the sum would be 1240, and
    // the cap holds it at 960.
    const Case cases[] = {
        {599, 16, 271, 20, SettingsLayout::hub},      {600, 24, 256, 20, SettingsLayout::hub},
        {903, 24, 559, 20, SettingsLayout::hub},      {904, 24, 560, 20, SettingsLayout::twoPane},
        {1199, 24, 855, 20, SettingsLayout::twoPane}, {1200, 32, 840, 24, SettingsLayout::twoPane},
        {1280, 32, 920, 24, SettingsLayout::twoPane}, {1600, 32, 960, 24, SettingsLayout::twoPane},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gutterFor(s, c.width), c.gutter) << c.width;
        EXPECT_EQ(detailWidthFor(s, c.width), c.detail) << c.width;
        EXPECT_EQ(panePaddingFor(s, c.width), c.padding) << c.width;
        EXPECT_EQ(settingsLayoutFor(s, c.width, false, false), c.hubLayout) << c.width;
    }
}

TEST(SettingsMetrics, NarrowPagesFollowWhatTheScreenWasOpenedAt)
{
    const VorantisSpacing &s = VorantisSpacing::regular();
    // The two flags say whether a section and a child were opened. They choose the page below 904
    // and no longer matter from 904 on, where the index and the detail stand side by side.
    EXPECT_EQ(settingsLayoutFor(s, 903, true, false), SettingsLayout::section);
    EXPECT_EQ(settingsLayoutFor(s, 903, true, true), SettingsLayout::child);
    EXPECT_EQ(settingsLayoutFor(s, 904, true, true), SettingsLayout::twoPane);
}

TEST(SettingsMetrics, TwoBodyColumnsNeedLeaveRoomAndBothSides)
{
    const VorantisSpacing &s = VorantisSpacing::regular();
    struct Case {
        bool allowed;
        double width;
        bool start;
        bool end;
        bool two;
    };
    // The first case meets every condition at the exact limit of 720. The others each break one: a
    // pixel too few, splitting not allowed, an empty end column, an empty start column.
    const Case cases[] = {
        {true, 720, true, true, true},   {true, 719, true, true, false},  {false, 900, true, true, false},
        {true, 900, true, false, false}, {true, 900, false, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsBodyTwoColumns(s, c.allowed, c.width, c.start, c.end), c.two)
            << c.allowed << " " << c.width << " " << c.start << c.end;
}

// ---- the screen ------------------------------------------------------------

TEST(SettingsScreen, ChoosesItsLayoutFromTheWidthAndFollowsResizes)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    // One screen is resized through the cases rather than built anew, and the last case goes back
    // to 903, so the index must also be taken away again when the room is gone.
    auto screen = showScreen(f.container(), 903, 800);
    struct Case {
        int width;
        SettingsLayout layout;
        QRect index;  // empty: no index
        QRect detail; // the detail pane
    };
    // At 904 the index starts at the gutter, 24, and the detail at 24 + 280 + 16 = 320. The height
    // is 800 less 16 at the top and the bottom, 768, and from 1200 less 24 twice, 752. At 1600 the
    // panes take 280 + 16 + 960 = 1256, and the rest is split evenly: (1600 - 1256) / 2 = 172 on
    // the left.
    const Case cases[] = {
        {903, SettingsLayout::hub, {}, {}},
        {904, SettingsLayout::twoPane, QRect(24, 16, 280, 768), QRect(320, 16, 560, 768)},
        {1200, SettingsLayout::twoPane, QRect(32, 24, 280, 752), QRect(328, 24, 840, 752)},
        {1600, SettingsLayout::twoPane, QRect(172, 24, 280, 752), QRect(468, 24, 960, 752)},
        {903, SettingsLayout::hub, {}, {}},
    };
    for (const Case &c : cases) {
        screen->resize(c.width, 800);
        test::drainEvents();
        EXPECT_EQ(screen->currentLayout(), c.layout) << c.width;
        auto *index = findByKey<SettingsIndexPane>(screen.get(), QStringLiteral("settings-index"));
        EXPECT_EQ(index != nullptr, !c.index.isNull()) << c.width;
        EXPECT_EQ(findByKey(screen.get(), QStringLiteral("settings-hub")) != nullptr, c.index.isNull())
            << c.width;
        // The hub cases end here, since they have no panes to measure.
        if (!index)
            continue;
        EXPECT_EQ(index->geometry(), c.index) << c.width;
        // The pane is reached as the parent of the transition widget, so this check depends on
        // that nesting.
        auto *detail = qobject_cast<QWidget *>(
            findByKey(screen.get(), QStringLiteral("settings-detail-transition"))->parentWidget());
        EXPECT_EQ(detail->geometry(), c.detail) << c.width;
    }
}

TEST(SettingsScreen, WideScreenSelectsTheShownSectionInTheIndexAndShowsIt)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    struct Case {
        std::optional<QString> opened;
        QString shown;
        QString title;
    };
    // The first case names its section. The second, added below, opens the root and expects
    // whatever section is marked quick.
    std::vector<Case> cases = {{QStringLiteral("about"), QStringLiteral("about"), QStringLiteral("About")}};
    // The root shows the quick section, when one is registered.
    if (const SettingsSectionRef quick = quickSettingsSection())
        cases.push_back({std::nullopt, quick->id, quick->title});
    for (const Case &c : cases) {
        auto screen = showScreen(f.container(), 1280, 800, c.opened);
        auto *shown =
            findByKey<SolvaneSettingRow>(screen.get(), QStringLiteral("settings-index-row-") + c.shown);
        ASSERT_NE(shown, nullptr) << c.shown.toStdString();
        // Goes through the whole index, so a row left selected beside the right one fails as well.
        for (auto *row : screen->findChildren<SettingsIndexRow *>())
            EXPECT_EQ(row->isSelected(), row == shown) << row->objectName().toStdString();
        EXPECT_EQ(labelTexts(screen.get(), QStringLiteral("settings-section-title")), QStringList{c.title});
        // The detail pane of a section has no way back: the index is beside it.
        EXPECT_EQ(findByKey(screen.get(), QStringLiteral("settings-back-link")), nullptr);
    }

    auto screen = showScreen(f.container(), 1280, 800, QStringLiteral("about"));
    // Identity first, then each labelled group in order.
    QStringList headings;
    // Looked up in the order the groups should have. A group that is not shown adds no text, so
    // admin-tools is asked for and yet leaves three headings.
    for (const char *group : {"display", "alerts", "support", "admin-tools"})
        headings += labelTexts(screen.get(), QStringLiteral("settings-index-group-") + group);
    // The developer section is the only admin tool, and the production configuration hides it.
    EXPECT_EQ(headings, (QStringList{"APPEARANCE", "ALERTS", "SUPPORT"}));
    EXPECT_NE(findByKey(screen.get(), QStringLiteral("settings-identity-block-account")), nullptr);
    EXPECT_TRUE(labelTexts(screen.get(), QStringLiteral("settings-index-group-caption")).isEmpty());
    // Tapping another section goes to its page.
    findByKey<SolvaneSettingRow>(screen.get(), QStringLiteral("settings-index-row-help"))->activate();
    // The screen is not a page of this router, so the tap can be seen in the location but does not
    // change what the screen shows.
    EXPECT_EQ(f.router->location(), QStringLiteral("/settings/help"));
    // Haptic feedback has nothing to drive on a desktop: no Preferences section.
    EXPECT_EQ(findByKey(screen.get(), QStringLiteral("settings-index-row-preferences")), nullptr);
}

// The registered sections, appearance marked as the quick one.
std::vector<SettingsSectionRef> withQuickAppearance()
{
    std::vector<SettingsSectionRef> sections;
    for (const SettingsSectionRef &section : settingsSections()) {
        // The registry hands out shared sections, so appearance is copied before it is marked.
        // Setting the flag on the original would carry over into the other tests.
        if (section->id == QLatin1String("appearance") && !section->quick) {
            auto quick = std::make_shared<SettingsSection>(*section);
            quick->quick = true;
            sections.push_back(quick);
        } else {
            sections.push_back(section);
        }
    }
    // The result replaces the provider's own list, so it has to be put in order here.
    return sortedSettingsSections(sections);
}

TEST(SettingsScreen, NarrowRootShowsTheHubWithTheQuickSectionInline)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f({visibleSettingsSectionsProvider.overrideWithValue(withQuickAppearance())});
    auto screen = showScreen(f.container(), 800, 900);
    EXPECT_EQ(screen->currentLayout(), SettingsLayout::hub);
    auto *title = screen->findChild<ScreenTitle *>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), QStringLiteral("Settings"));
    EXPECT_NE(findByKey(screen.get(), QStringLiteral("settings-quick-block-appearance")), nullptr);
    // The quick section stands on the hub in full and must not also appear as a row leading to
    // itself.
    EXPECT_EQ(findByKey(screen.get(), QStringLiteral("settings-hub-row-appearance")), nullptr);
    // Developer is expected here although the wide-screen test finds it hidden: the override hands
    // over the registered sections as they are, past the filter that would drop it.
    for (const char *id : {"notifications", "help", "about", "developer"})
        EXPECT_NE(findByKey(screen.get(), QStringLiteral("settings-hub-row-") + id), nullptr) << id;
    EXPECT_NE(findByKey(screen.get(), QStringLiteral("settings-identity-block-account")), nullptr);

    findByKey<SolvaneSettingRow>(screen.get(), QStringLiteral("settings-hub-row-notifications"))->activate();
    EXPECT_EQ(f.router->location(), QStringLiteral("/settings/notifications"));
}

TEST(SettingsScreen, AGroupWithoutVisibleSectionsShowsNeitherLabelNorCard)
{
    ThemeScope theme(AppearanceMode::dark);
    std::vector<SettingsSectionRef> withoutAdmin;
    for (const SettingsSectionRef &section : settingsSections())
        if (section->group != SettingsGroup::adminTools)
            withoutAdmin.push_back(section);
    struct Case {
        const char *name;
        std::optional<std::vector<SettingsSectionRef>> sections;
        bool adminShown;
    };
    // Both cases override the visible sections, so the admin group depends on the list given here
    // and not on the configuration.
    const Case cases[] = {{"every section", settingsSections(), true},
                          {"no admin tool", withoutAdmin, false}};
    for (const Case &c : cases) {
        std::vector<reactive::Override> extra;
        if (c.sections)
            extra.push_back(
                visibleSettingsSectionsProvider.overrideWithValue(sortedSettingsSections(*c.sections)));
        ScreenFixture f(std::move(extra));
        // Both widths are shown on one container, so the hub and the index must agree about the
        // same sections.
        auto narrow = showScreen(f.container(), 800, 900);
        auto wide = showScreen(f.container(), 1280, 900);
        EXPECT_EQ(findByKey(narrow.get(), QStringLiteral("settings-hub-group-admin-tools")) != nullptr,
                  c.adminShown)
            << c.name;
        EXPECT_EQ(findByKey(wide.get(), QStringLiteral("settings-index-group-admin-tools")) != nullptr,
                  c.adminShown)
            << c.name;
        // The caption belongs to the admin group and has to go with it, or it would be left
        // standing without the rows it describes.
        EXPECT_EQ(findByKey(wide.get(), QStringLiteral("settings-index-group-caption")) != nullptr,
                  c.adminShown)
            << c.name;
        // The other groups stay.
        EXPECT_NE(findByKey(narrow.get(), QStringLiteral("settings-hub-group-support")), nullptr) << c.name;
    }
}

TEST(SettingsScreen, DetailBodyUsesTwoColumnsOnlyWhereThereIsRoomAndBothColumnsHoldBlocks)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    struct Case {
        int width;
        const char *section;
        int columns;
    };
    // About puts its legal card in the end column; help has one column of blocks.
    const Case cases[] = {{1280, "about", 2}, {904, "about", 1}, {1280, "help", 1}};
    for (const Case &c : cases) {
        auto screen = showScreen(f.container(), c.width, 900, QString::fromLatin1(c.section));
        auto *body = screen->findChild<SettingsSectionBody *>();
        ASSERT_NE(body, nullptr) << c.section;
        EXPECT_EQ(body->columnCount(), c.columns) << c.width << " " << c.section;
    }
    // The narrow section page never splits.
    auto narrow = showScreen(f.container(), 800, 900, QStringLiteral("about"));
    // 800 is more than 720, so it is not the width that holds this page to one column but the
    // layout, which does not allow a split there.
    EXPECT_EQ(narrow->findChild<SettingsSectionBody *>()->columnCount(), 1);
}

TEST(SettingsScreen, TheBackLinkNamesThePageItReturnsTo)
{
    ThemeScope theme(AppearanceMode::dark);
    struct Case {
        const char *name;
        std::optional<QString> backLabel;
        QString below; // the page under the section page; empty: opened directly
        QString shown;
        QString after;
    };
    const Case cases[] = {
        {"opened from the devices", QStringLiteral("Devices"), QStringLiteral("/settings/notifications"),
         QStringLiteral("Devices"), QStringLiteral("/settings/notifications")},
        {"opened directly", std::nullopt, QString(), QStringLiteral("Settings"), QStringLiteral("/settings")},
    };
    for (const Case &c : cases) {
        ScreenFixture f;
        // Pushing keeps the page below, so the back link can return to it. Going straight to the
        // section leaves nothing below, and the link must lead to /settings instead.
        if (!c.below.isEmpty()) {
            f.router->go(c.below);
            f.router->push(QStringLiteral("/settings/help"));
        } else {
            f.router->go(QStringLiteral("/settings/help"));
        }
        // The label shown comes from the screen's argument and the target from the router, so the
        // two have to be set up to match.
        auto screen = showScreen(f.container(), 800, 900, QStringLiteral("help"), c.backLabel);
        EXPECT_EQ(screen->currentLayout(), SettingsLayout::section) << c.name;
        auto *back = findByKey<SettingsBackLink>(screen.get(), QStringLiteral("settings-back-link"));
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->label(), c.shown) << c.name;
        EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to ") + c.shown) << c.name;
        EXPECT_EQ(labelTexts(screen.get(), QStringLiteral("settings-section-title")),
                  QStringList{QStringLiteral("Help & feedback")})
            << c.name;
        // A real mouse click, so the press and release handling of the link is tested along with
        // where it leads.
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(f.router->location(), c.after) << c.name;
    }
}

TEST(SettingsScreen, AChildPageReturnsToItsSection)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    // The section is made by hand and handed to the screen directly, so the test does not depend
    // on which registered sections have children.
    auto tools = std::make_shared<SettingsSection>();
    tools->id = QStringLiteral("tools");
    tools->title = QStringLiteral("Tools");
    tools->icon = 0xE58A;
    tools->children.push_back({QStringLiteral("logs"), QStringLiteral("Logs"),
                               QStringLiteral("This session's log."), 0xE0CC, customView, nullptr});
    for (const int width : {800, 1280}) {
        // The screen gets a pointer into the children vector. The vector must not grow or shrink
        // while the screen lives, or the pointer would dangle.
        SettingsScreen screen(f.container(), tools, std::nullopt, &tools->children.front());
        screen.resize(width, 900);
        screen.show();
        test::drainEvents();
        EXPECT_EQ(screen.currentLayout(), width == 800 ? SettingsLayout::child : SettingsLayout::twoPane);
        EXPECT_EQ(labelTexts(&screen, QStringLiteral("settings-section-title")),
                  QStringList{QStringLiteral("Logs")})
            << width;
        EXPECT_EQ(labelTexts(&screen, QStringLiteral("settings-section-description")),
                  QStringList{QStringLiteral("This session's log.")})
            << width;
        // Checked at both widths: a child keeps its back link even in two panes, where a section
        // has none.
        auto *back = findByKey<SettingsBackLink>(&screen, QStringLiteral("settings-back-link"));
        ASSERT_NE(back, nullptr) << width;
        EXPECT_EQ(back->label(), QStringLiteral("Tools")) << width;
        auto *content = findByKey(&screen, QStringLiteral("settings-child-content"));
        ASSERT_NE(content, nullptr) << width;
        // Looked for inside the content area and not in the whole screen, so a view built in the
        // wrong place would not pass.
        EXPECT_NE(findByKey(content, QStringLiteral("test-custom-view")), nullptr) << width;
    }
    // An unknown child shows the section's own page, an unknown section the hub.
    auto unknownChild =
        showScreen(f.container(), 800, 900, QStringLiteral("about"), std::nullopt, QStringLiteral("nope"));
    // The section exists and just the child is unknown, so the screen falls back by one level and
    // not all the way to the hub.
    EXPECT_EQ(unknownChild->currentLayout(), SettingsLayout::section);
    auto unknownSection = showScreen(f.container(), 800, 900, QStringLiteral("nope"));
    EXPECT_EQ(unknownSection->currentLayout(), SettingsLayout::hub);
}

TEST(SettingsScreen, Snapshots)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    const struct {
        int width;
        int height;
        std::optional<QString> section;
        const char *name;
    } shots[] = {
        {1280, 800, std::nullopt, "settings-wide-root"},
        {1280, 800, QStringLiteral("about"), "settings-wide-about"},
        {800, 900, std::nullopt, "settings-narrow-hub"},
        {800, 700, QStringLiteral("about"), "settings-narrow-about"},
        {480, 700, QStringLiteral("about"), "settings-compact-about"},
    };
    for (const auto &shot : shots) {
        auto screen = showScreen(f.container(), shot.width, shot.height, shot.section);
        // The check here is that a picture was made at all. Nothing in this loop compares it with
        // an earlier one.
        EXPECT_FALSE(test::snapshot(screen.get(), QString::fromLatin1(shot.name)).isNull()) << shot.name;
    }
}

// The identity header heads the index at every two-pane width; the index is
// 280 wide whatever the window, so a long e-mail never fits beside the role
// pill: it breaks before its "@" and the pill moves under it, nothing cut.
TEST(SettingsScreen, TheIndexShowsTheWholeEmailAndTheRolePillAtEveryWideWidth)
{
    ThemeScope theme(AppearanceMode::dark);
    // The identity is overridden with no display name, so the text under test is this address,
    // whatever account the fixture has.
    const QString email = QStringLiteral("operator@demo.vorantis.test");
    ScreenFixture f({effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>(
                         EffectiveIdentity{email, std::nullopt, QStringLiteral("operator")})),
                     activeSiteProvider.overrideWithValue(std::optional<Site>(
                         Site{QStringLiteral("North Works Water Treatment"), QStringLiteral("demo")}))});
    for (const int width : {1000, 1280, 1440, 1920}) {
        auto screen = showScreen(f.container(), width, 900);
        auto *header =
            findByKey<SolvaneIdentityHeader>(screen.get(), QStringLiteral("solvane-account-identity"));
        ASSERT_NE(header, nullptr) << width;
        QWidget *subtitle = findByKey(header, QStringLiteral("solvane-identity-header-subtitle"));
        auto *pill = header->findChild<RolePill *>();
        ASSERT_NE(subtitle, nullptr) << width;
        ASSERT_NE(pill, nullptr) << width;
        // The address may be split over lines and carry zero-width spaces, U+200B, as places to
        // break. Joining the lines and removing those must give it back whole, so a shortened line
        // with an ellipsis would fail.
        EXPECT_EQ(header->subtitleLines().join(QString()).remove(QChar(0x200B)), email) << width;
        // The pill's box is mapped into the header, so it may sit inside a nested widget. The
        // subtitle's geometry is used unmapped, which is right while it is a direct child of the
        // header.
        const QRect pillBox(pill->mapTo(header, QPoint()), pill->size());
        EXPECT_FALSE(pillBox.intersects(subtitle->geometry()))
            << width << ": the pill stands over the e-mail";
        EXPECT_TRUE(header->rect().contains(pillBox)) << width;
        EXPECT_TRUE(header->rect().contains(subtitle->geometry())) << width;
        test::snapshot(header, QStringLiteral("settings-index-identity-%1").arg(width));
    }
}

// The active site, switched by the test.
struct ShownSite : reactive::Notifier<std::optional<Site>> {
    // Starts on the north site, which is the one the first check expects.
    std::optional<Site> build() override
    {
        return Site{QStringLiteral("North Works Water Treatment"), QStringLiteral("north")};
    }
    void show(Site site) { setState(std::move(site)); }
};
const reactive::NotifierProvider<ShownSite> shownSiteProvider(QStringLiteral("testShownSiteProvider"));

TEST(SettingsScreen, TheIndexIdentityKeepsNameAndRolePillWholeAcrossASiteSwitch)
{
    // At 1280 px the shell leaves the settings screen 1060; the index header
    // breaks the e-mail before its "@", so the name, two lines and the pill
    // need more height than at the header's usual width.
    ThemeScope theme(AppearanceMode::dark);
    // The router is built here because this test needs its own SiteFixture with two sites, which
    // ScreenFixture does not offer.
    auto router = std::make_shared<router::Router>(settingsRoutes());
    // The account has a different role at each site, so the switch can change the pill as well as
    // the name. The active site follows shownSiteProvider and is not a fixed value, which lets the
    // test switch it on a living screen.
    SiteFixture site(
        QJsonObject{{"north", "client_admin"}, {"harbour", "manager"}}, true, false,
        {appRouterProvider.overrideWithValue(router),
         effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>(
             EffectiveIdentity{QStringLiteral("admin@demo.vorantis.test"), QStringLiteral("Ada Admin"),
                               QStringLiteral("admin")})),
         activeSiteProvider.overrideWith([](reactive::Ref &ref) { return ref.watch(shownSiteProvider); })});
    auto screen = showScreen(*site.container, 1060, 746);
    // A failed assertion inside the lambda leaves the lambda and not the test, so a failure at the
    // first site still lets the second be checked.
    const auto check = [&](const char *where) {
        auto *header =
            findByKey<SolvaneIdentityHeader>(screen.get(), QStringLiteral("solvane-account-identity"));
        ASSERT_NE(header, nullptr) << where;
        auto *pill = header->findChild<RolePill *>();
        ASSERT_NE(pill, nullptr) << where;
        // The header must be as tall as its content needs at its present width. A height kept from
        // before the switch would fail here even if nothing looked cut yet.
        EXPECT_EQ(header->height(), header->heightForWidth(header->width())) << where;
        const QRect pillBox(pill->mapTo(header, QPoint()), pill->size());
        EXPECT_TRUE(header->rect().contains(pillBox)) << where << ": the pill is cut";
        EXPECT_TRUE(header->rect().contains(
            findByKey(header, QStringLiteral("solvane-identity-header-subtitle"))->geometry()))
            << where;
        test::snapshot(screen.get(), QStringLiteral("settings-index-identity-%1").arg(QLatin1String(where)));
    };
    check("north");
    // Switched while another branch is shown, as from the header's site switcher.
    screen->hide();
    // The change arrives while the screen is hidden, and events are drained before it is shown
    // again. Any layout put off in between has to be made good by the time of the second check.
    site.container->notifier(shownSiteProvider)
        .show(Site{QStringLiteral("Harbour Fuel Depot"), QStringLiteral("harbour")});
    test::drainEvents();
    screen->show();
    test::drainEvents();
    check("harbour");
}

// ---- blocks and items ------------------------------------------------------

TEST(SettingsQuickBlock, LeadsToTheSectionPageOnlyWhenItHasMoreThanOneVisibleBlock)
{
    ThemeScope theme(AppearanceMode::dark);
    struct Case {
        const char *name;
        SettingsBlock first;
        bool secondVisible;
        QStringList rows;    // the setting rows shown, in order
        bool rowInFirstCard; // the extra row sits in the first block's own card
    };
    const QString all = QStringLiteral("All display settings");
    // The extra row appears when the second block is visible. It joins the first block's card,
    // whether that is a card block or a custom view that is a card, and gets a card of its own
    // when the first block has none. With nothing more to show, the first block stands as it is.
    const Case cases[] = {
        {"card, alone",
         {nullptr, SettingsColumn::start, SettingsCardBlock{"Theme", {valueItem("Mode")}}},
         false,
         {"Mode"},
         false},
        {"card, with more",
         {nullptr, SettingsColumn::start, SettingsCardBlock{"Theme", {valueItem("Mode")}}},
         true,
         {"Mode", all},
         true},
        {"custom card, with more",
         {nullptr, SettingsColumn::start, SettingsCustomBlock{customCard}},
         true,
         {"Own row", all},
         true},
        {"custom view, with more",
         {nullptr, SettingsColumn::start, SettingsCustomBlock{customView}},
         true,
         {all},
         false},
        {"custom view, alone",
         {nullptr, SettingsColumn::start, SettingsCustomBlock{customView}},
         false,
         {},
         false},
    };
    for (const Case &c : cases) {
        ScreenFixture f;
        // Set before the block is built, so the first check tests what it builds and not how it
        // reacts to a change.
        f.container().notifier(flagProvider).setState(c.secondVisible);
        SettingsSection section;
        section.id = QStringLiteral("display-test");
        section.title = QStringLiteral("Display");
        section.blocks.push_back(c.first);
        // The second block follows the flag. Its own row, Later, must never be listed: the quick
        // block shows the first block and just leads to the rest.
        section.blocks.push_back(
            {&flagShownProvider, SettingsColumn::end, SettingsCardBlock{"More", {valueItem("Later")}}});
        SettingsQuickBlock block(f.container(), section);
        block.resize(600, 400);
        block.show();
        EXPECT_EQ(rowLabels(&block), c.rows) << c.name;
        auto *allRow = findByKey(&block, QStringLiteral("settings-quick-all-display-test"));
        // Stops the test when the row is missing or unexpected, before its parents are used below.
        ASSERT_EQ(allRow != nullptr, c.rows.contains(all)) << c.name;
        // The row's parent is the card's body and the body's parent is the card, so a further
        // widget in between would make the cast fail.
        if (allRow) {
            // In the first block's card, after a divider, or in a card of its own.
            auto *card = qobject_cast<SolvaneSettingCard *>(allRow->parentWidget()->parentWidget());
            ASSERT_NE(card, nullptr) << c.name;
            // A card with other rows beside this one lists at least two labels. A card made for
            // this row alone lists one.
            EXPECT_EQ(rowLabels(card).size() > 1, c.rowInFirstCard) << c.name;
            static_cast<SolvaneSettingRow *>(allRow)->activate();
            EXPECT_EQ(f.router->location(), QStringLiteral("/settings/display-test")) << c.name;
        }
        // Hiding the second block takes the row away.
        f.container().notifier(flagProvider).setState(false);
        f.container().flush();
        EXPECT_EQ(findByKey(&block, QStringLiteral("settings-quick-all-display-test")), nullptr) << c.name;
    }
}

TEST(SettingsIdentityBlock, TellsItsContentWhereItIsAndDropsTheCardFrameInTheIndex)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    std::optional<SettingsIdentityPlacement> seen;
    SettingsSection identity;
    identity.id = QStringLiteral("who");
    identity.group = SettingsGroup::identity;
    // The builder looks for the host from the widget it is given, so it sees a placement just when
    // the block has put the host above its content before building it.
    identity.blocks.push_back({nullptr, SettingsColumn::start,
                               SettingsCustomBlock{[&seen](const SettingsContext &ctx) -> QWidget * {
                                   if (auto *host = SettingsIdentityHost::maybeOf(ctx.widget))
                                       seen = host->placement();
                                   return customCard(ctx);
                               }}});
    struct Case {
        SettingsIdentityPlacement placement;
        bool framed;
    };
    const Case cases[] = {{SettingsIdentityPlacement::inIndex, false},
                          {SettingsIdentityPlacement::onHub, true},
                          {SettingsIdentityPlacement::onPage, true}};
    for (const Case &c : cases) {
        // Cleared for each case, so a placement left from the one before cannot pass for a new
        // one.
        seen.reset();
        int taps = 0;
        SettingsIdentityBlock block(
            f.container(), identity, c.placement, [&taps] { ++taps; }, true);
        block.resize(280, 200);
        block.show();
        EXPECT_EQ(seen, c.placement) << int(c.placement);
        ASSERT_NE(block.host(), nullptr);
        EXPECT_TRUE(block.host()->selected());
        // onTap returns the callback and the second pair of brackets runs it. The count of 1 shows
        // that it is the one given to the block.
        block.host()->onTap()();
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(rowLabels(&block), QStringList{QStringLiteral("Own row")}) << int(c.placement);
        // customCard builds a card whatever the placement, so finding none in the index means the
        // block has taken the frame off, while the row inside is still there.
        EXPECT_EQ(block.findChild<SolvaneSettingCard *>() != nullptr, c.framed) << int(c.placement);
    }
}

TEST(SettingsCardBlockView, KeepsItsTitledCardWhenEveryItemIsHiddenAndFollowsVisibility)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    // Turned off before the view is built, so both items are hidden from the start.
    f.container().notifier(flagProvider).setState(false);
    const SettingsCardBlock block{
        "Diagnostics", {valueItem("First", &flagShownProvider), valueItem("Second", &flagShownProvider)}};
    SettingsCardBlockView view(f.container(), block);
    view.resize(500, 300);
    view.show();
    EXPECT_EQ(labelTexts(&view, QStringLiteral("solvane-setting-card-title")), QStringList{"DIAGNOSTICS"});
    EXPECT_TRUE(rowLabels(&view).isEmpty());
    // The card stays when no item is left in it: its visibility does not depend on the items'.
    EXPECT_TRUE(view.card()->isVisible());

    f.container().notifier(flagProvider).setState(true);
    f.container().flush();
    EXPECT_EQ(rowLabels(&view), (QStringList{"First", "Second"}));
    // A divider goes between rows and not after the last one, so two rows have one.
    EXPECT_EQ(findAllByKey(&view, QStringLiteral("solvane-row-divider")).size(), 1);
}

TEST(SettingsItemView, TogglesAndValuesFollowTheirProviders)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    QList<bool> asked;
    // Reading and writing are separate: the row shows what the provider says, and a tap calls the
    // handler, which gets the container and the wanted value. The row follows because the handler
    // changes the flag that the provider watches.
    const SettingsItem toggle{QStringLiteral("Haptics"), nullptr,
                              SettingsToggle{QStringLiteral("On this device"), std::nullopt,
                                             &flagShownProvider, [&asked](reactive::Container &c, bool next) {
                                                 asked << next;
                                                 c.notifier(flagProvider).setState(next);
                                             }}};
    SettingsItemView toggleView(f.container(), toggle);
    auto *row = qobject_cast<SolvaneSwitchRow *>(toggleView.row());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->value());
    // A change from outside has to move the switch without calling the handler, which the list of
    // asked values confirms further down.
    f.container().notifier(flagProvider).setState(false);
    f.container().flush();
    EXPECT_FALSE(row->value());
    row->activate();
    // The events are drained first so that the handler has run, and the flush then brings its
    // change back to the row.
    test::drainEvents();
    f.container().flush();
    // The switch was off, so the tap asks for true. A single entry shows that the earlier outside
    // change did not count as a request.
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_TRUE(row->value());

    SettingsItemView valueView(f.container(), valueItem(QStringLiteral("Version")));
    EXPECT_EQ(valueView.row()->accessibleName(), QStringLiteral("Version"));
    f.container().notifier(textProvider).setState(QStringLiteral("second"));
    f.container().flush();
    // The value is read through the accessibility interface, so the test also covers what a screen
    // reader would be told after the change.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(valueView.row())->text(QAccessible::Value),
              QStringLiteral("second"));
}

TEST(SettingsItemView, ALinkThatCannotBeOpenedSaysSo)
{
    ThemeScope theme(AppearanceMode::dark);
    struct Case {
        const char *name;
        UrlLauncher launcher;
        QString snack;
    };
    QList<QUrl> opened;
    // A launcher can fail by returning false or by throwing, and both must end in the same message
    // naming the link. An exception must not escape from the click.
    const Case cases[] = {
        {"opened",
         [&opened](const QUrl &u) {
             opened << u;
             return true;
         },
         QString()},
        {"no handler", [](const QUrl &) { return false; }, QStringLiteral("Couldn't open Privacy Policy")},
        {"launcher fails", [](const QUrl &) -> bool { throw std::runtime_error("no portal"); },
         QStringLiteral("Couldn't open Privacy Policy")},
    };
    for (const Case &c : cases) {
        ScreenFixture f({settingsLinkLauncherProvider.overrideWithValue(c.launcher)});
        const SettingsItem link{QStringLiteral("Privacy Policy"), nullptr,
                                SettingsLink{0xE1FF, &linkUrlProvider}};
        // Declared after the item and the fixture, so the window and the view in it are destroyed
        // before the things they were built from.
        QWidget window;
        window.resize(500, 400);
        auto *view = new SettingsItemView(f.container(), link, &window);
        view->resize(500, 48);
        window.show();
        QTest::mouseClick(view->row(), Qt::LeftButton);
        SolvaneSnackHost *snack = SolvaneSnackHost::of(&window);
        // A snack host is expected in the successful case too, where it has no text.
        ASSERT_NE(snack, nullptr);
        EXPECT_EQ(snack->text(), c.snack) << c.name;
    }
    // Just the first launcher records what it is given, so one address is expected: the one from
    // linkUrlProvider.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://legal.example.test/privacy"))});
}

TEST(SettingsItemView, AnActionRunsWithItsRowAndANavigateRowGoesToItsLocation)
{
    ThemeScope theme(AppearanceMode::dark);
    ScreenFixture f;
    QWidget *tappedFrom = nullptr;
    // The handler is a coroutine that captures by reference. The captures live in the lambda,
    // which must therefore exist while it runs, and this item stays until the end of the test.
    const SettingsItem action{
        QStringLiteral("Delete account"), nullptr,
        SettingsAction{QString(), std::nullopt, true, [&tappedFrom](SettingsContext ctx) -> QCoro::Task<> {
                           tappedFrom = ctx.widget;
                           co_return;
                       }}};
    SettingsItemView view(f.container(), action);
    view.resize(400, 48);
    view.show();
    view.row()->activate();
    test::drainEvents();
    // The handler's context is the row that was tapped, not the item view around it, so what the
    // handler opens can be placed by the row.
    EXPECT_EQ(tappedFrom, view.row());

    // The location is written relative to the settings root: developer/logs becomes
    // /settings/developer/logs.
    const SettingsItem navigate{QStringLiteral("Logs"), nullptr,
                                SettingsNavigate{std::nullopt, QStringLiteral("developer/logs"), nullptr}};
    SettingsItemView nav(f.container(), navigate);
    nav.row()->activate();
    EXPECT_EQ(f.router->location(), QStringLiteral("/settings/developer/logs"));
}

TEST(SettingsScreen, HeadingsTakeTheNewAppearanceWhenItChanges)
{
    ThemeScope dark(AppearanceMode::dark);
    ScreenFixture f;
    auto screen = showScreen(f.container(), 1280, 800, QStringLiteral("about"));
    // A missing label gives an invalid colour, not a crash, so the comparisons below can still
    // report it.
    const auto colourOf = [&](const QString &key) {
        auto *label = findByKey<QLabel>(screen.get(), key);
        return label ? label->palette().color(QPalette::WindowText) : QColor();
    };
    const QColor darkTitle = colourOf(QStringLiteral("settings-section-title"));
    const QColor darkGroup = colourOf(QStringLiteral("settings-index-group-support"));
    {
        // The inner scope changes the appearance while the screen is alive and gives dark back at
        // its closing brace. Building a new screen instead would not show whether the old labels
        // are recoloured.
        ThemeScope light(AppearanceMode::light);
        test::drainEvents();
        auto *title = findByKey<QLabel>(screen.get(), QStringLiteral("settings-section-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(colourOf(QStringLiteral("settings-section-title")), voColors(title).textPrimary);
        EXPECT_EQ(colourOf(QStringLiteral("settings-index-group-support")), voColors(title).textSecondary);
        // Guards against a check that proves nothing: if both appearances had the same title
        // colour, the other comparisons would pass without any change.
        EXPECT_NE(colourOf(QStringLiteral("settings-section-title")), darkTitle);
    }
    // The return to dark also has to reach the labels, so events are drained again before the
    // colours are compared with the first ones.
    test::drainEvents();
    EXPECT_EQ(colourOf(QStringLiteral("settings-section-title")), darkTitle);
    EXPECT_EQ(colourOf(QStringLiteral("settings-index-group-support")), darkGroup);
}

TEST(SettingsScreen, TheDetailScrollsOnlyWhenItsPageIsTallerThanThePane)
{
    ThemeScope dark(AppearanceMode::dark);
    ScreenFixture f;
    for (const int height : {720, 420}) {
        auto screen = showScreen(f.container(), 1050, height, QStringLiteral("appearance"));
        test::drainEvents();
        auto *scroll = findByKey<QScrollArea>(screen.get(), QStringLiteral("settings-detail-scroll"));
        ASSERT_NE(scroll, nullptr);
        const QWidget *page = scroll->widget();
        // The height is asked for at the viewport's width and not the window's, because the text
        // wraps there and its height depends on that width.
        const int needed = page->heightForWidth(scroll->viewport()->width());
        const int shown = scroll->viewport()->height();
        // Wrapped text makes the page taller when narrow; at this width it needs only what it shows.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(0, needed - shown)) << height;
        EXPECT_EQ(page->height(), std::max(needed, shown)) << height;
    }
}

} // namespace
} // namespace vo
