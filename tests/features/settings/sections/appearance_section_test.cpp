// The appearance and preferences sections: their summaries, their blocks, and
// the appearance card's rows against a real container.

#include "app/core/config/device_preferences.h"
#include "app/core/config/wall_mount.h"
#include "app/core/platform/appearance_providers.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_theme_picker.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/sections/device_preference_summaries.h"
#include "app/features/settings/sections/settings_sections.h"
#include "tests/features/settings/device_preferences_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/site_fixture.h"
#include "tests/support/snapshot.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vo {
namespace {

using test::DevicePrefsFixture;
using test::findByKey;
using M = AppearanceMode;
using D = DashboardDensityPref;

// With this platform, the system mode resolves to light, which is how the tests below take the
// wall-mount board out of force without choosing light.
const PlatformAppearanceSignals kLight{PlatformBrightness::light, false};

TEST(AppearanceSummary, NamesTheModeTheBoardAndADensityOtherThanAuto)
{
    struct Case {
        M mode;
        bool wallMount;
        D density;
        QString text;
    };
    // The parts come in a fixed order: mode, board, density. The "Auto" case gets its text from
    // the system mode alone, as an automatic density adds nothing. The texts become QStrings
    // through the constructor that reads UTF-8, which keeps the middle dot intact.
    for (const Case &k : {Case{M::dark, true, D::compact, "Dark · Wall-mount · Compact"},
                          Case{M::system, false, D::auto_, "Auto"},
                          Case{M::highContrast, false, D::comfortable, "Hi-Con · Comfortable"},
                          Case{M::light, false, D::compact, "Light · Compact"},
                          Case{M::dark, true, D::auto_, "Dark · Wall-mount"}}) {
        const SettingsSummary summary = appearanceSummaryFor(k.mode, k.wallMount, k.density);
        EXPECT_EQ(summary, (SettingsSummary{k.text, false})) << k.text.toStdString();
    }
    EXPECT_EQ(preferencesSummaryFor(true), (SettingsSummary{QStringLiteral("Haptics on"), false}));
    EXPECT_EQ(preferencesSummaryFor(false), (SettingsSummary{QStringLiteral("Haptics off"), false}));
}

TEST(AppearanceSummary, FollowsTheChoicesAndTheBoardInForce)
{
    DevicePrefsFixture f(kLight);
    auto &c = *f.container;
    SettingsSummary summary;
    // The final true makes the listener run at once, so the summary is already filled in at the
    // check below, before anything has changed.
    auto shown = c.listen(
        appearanceSummaryProvider, [&](const SettingsSummary &s) { summary = s; }, true);
    EXPECT_EQ(summary.text, QStringLiteral("Dark")); // first start

    c.notifier(wallMountPrefProvider).setEnabled(true);
    c.notifier(dashboardDensityPrefProvider).setPref(D::compact);
    // Both changes are made before settling; the listener's latest text has to reflect the two
    // together.
    f.settle();
    EXPECT_EQ(summary.text, QStringLiteral("Dark · Wall-mount · Compact"));

    // Left to a light platform the board is not in force, though still chosen.
    c.notifier(appearanceModeProvider).setMode(M::system);
    f.settle();
    EXPECT_EQ(summary.text, QStringLiteral("Auto · Compact"));
}

TEST(PreferencesSection, HapticsIsTheOnlyCardShownAndItsSwitchIsStored)
{
    const SettingsSectionRef section = preferencesSection();
    // The size and pointer checks are assertions because the lines after them index into the
    // blocks and dereference the results.
    ASSERT_EQ(section->blocks.size(), 2u);
    const SettingsCardBlock *feedback = section->blocks[0].card();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(section->blocks[0].column, SettingsColumn::start);
    ASSERT_EQ(feedback->items.size(), 1u);
    const auto *haptics = std::get_if<SettingsToggle>(&feedback->items[0].kind);
    ASSERT_TRUE(haptics);
    EXPECT_EQ(section->blocks[1].column, SettingsColumn::end);
    ASSERT_TRUE(section->blocks[1].card());
    EXPECT_EQ(section->blocks[1].card()->title, QStringLiteral("Readouts"));

    DevicePrefsFixture f;
    auto &c = *f.container;
    // The second block is part of the section but its visibility provider answers false, so the
    // section has two blocks while only the haptics card shows.
    EXPECT_FALSE(c.read(visibilityOf(section->blocks[1].visible)));
    EXPECT_TRUE(c.read(visibilityOf(section->blocks[0].visible)));

    SettingsSummary summary;
    auto shown = c.listen(
        *section->summary, [&](const SettingsSummary &s) { summary = s; }, true);
    EXPECT_TRUE(c.read(*haptics->value));
    EXPECT_EQ(summary.text, QStringLiteral("Haptics on"));
    // Goes through the toggle's own callback, as a switch would, and then checks three places: the
    // value the toggle reads, the summary text and the stored preference.
    haptics->onChanged(c, false);
    f.settle();
    EXPECT_FALSE(c.read(*haptics->value));
    EXPECT_EQ(summary.text, QStringLiteral("Haptics off"));
    EXPECT_FALSE(f.prefs->get(kHapticsEnabledPref));
}

TEST(AppearanceSection, IsTheQuickSectionWithOneCustomBlock)
{
    const SettingsSectionRef section = appearanceSection();
    // Both sides are shared pointers, so this holds only if the registry and appearanceSection()
    // hand out the same object, not two equal ones.
    EXPECT_EQ(quickSettingsSection(), section);
    EXPECT_EQ(section->summary, &appearanceSummaryProvider);
    ASSERT_EQ(section->blocks.size(), 1u);
    EXPECT_TRUE(section->blocks[0].custom());
    EXPECT_EQ(section->blocks[0].column, SettingsColumn::start);
}

// The appearance card as the settings screens build it, in a window of its own.
struct AppearanceCard {
    // The fixture is kept by reference and must outlive this object, so the tests declare it
    // first. The constructor settles once, so the card is laid out and ready for checks when it
    // returns.
    explicit AppearanceCard(DevicePrefsFixture &f, int windowWidth = 800) : f(f)
    {
        window.setObjectName(QStringLiteral("window"));
        // Together with the palette below, this paints the window in the theme's background
        // colour, so a snapshot doesn't depend on the platform's default.
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, voColors(&window).background);
        window.setPalette(pal);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        // The reference is used after the returned shared pointer is gone, so it relies on the
        // section being kept alive elsewhere.
        const SettingsBlock &block = appearanceSection()->blocks.front();
        card = block.custom()->builder(SettingsContext{*f.container, &window});
        // Adding the card to the layout makes it a child of the window, which then deletes it; the
        // card member is only a plain pointer to it.
        layout->addWidget(card);
        layout->addStretch(1);
        window.resize(windowWidth, 900);
        window.show();
        f.settle();
    }

    QWidget *part(const char *key) const { return findByKey(card, QString::fromLatin1(key)); }
    // Gives null when the part found is not a switch row, so a wrong key shows up as a null
    // pointer at the caller.
    SolvaneSwitchRow *row(const char *key) const { return qobject_cast<SolvaneSwitchRow *>(part(key)); }
    // isHidden() tells whether the row itself was hidden, not whether it can be seen on screen, so
    // the state of its parents doesn't affect the answer.
    bool wallMountShown() const { return !part("solvane-appearance-wall-mount")->isHidden(); }
    // Builds the cell's key from the mode's name, then activates the control as a user would, so
    // the choice passes through the picker. The cast is unchecked: the key must belong to a
    // SolvaneControl.
    void pick(M mode)
    {
        static_cast<SolvaneControl *>(
            part((QByteArray("solvane-theme-cell-") + appearanceModeName(mode)).constData()))
            ->activate();
        f.settle();
    }
    void resizeWindow(int width)
    {
        window.resize(width, window.height());
        f.settle();
    }

    DevicePrefsFixture &f;
    // Declared before the window, so the dark theme is in force when the window is constructed and
    // until it has been destroyed.
    test::ThemeScope theme{M::dark};
    QWidget window;
    QWidget *card = nullptr;
};

TEST(AppearanceCardBody, TheBoardIsOfferedOnlyWhileDarkInAWindowOf600AndWider)
{
    DevicePrefsFixture f(kLight);
    // No mode has been stored, so the card starts out dark, and at 800 wide both conditions for
    // the board are met.
    AppearanceCard view(f, 800);
    test::snapshot(&view.window, QStringLiteral("settings_appearance_card"));
    EXPECT_TRUE(view.wallMountShown());

    // Choosing light hides the row at once, and the choice is in force.
    view.pick(M::light);
    EXPECT_EQ(f.container->read(resolvedAppearanceProvider), M::light);
    EXPECT_EQ(f.prefs->get(kAppearanceModePref), QStringLiteral("light"));
    EXPECT_FALSE(view.wallMountShown());

    // Left to a light platform it stays hidden.
    view.pick(M::system);
    EXPECT_FALSE(view.wallMountShown());

    view.pick(M::dark);
    EXPECT_TRUE(view.wallMountShown());
    // Tries both sides of the limit with the mode still dark: 599 hides the row, 600 shows it. The
    // window's width is what counts; with margins of 24 on each side, the card at 600 has only
    // 552.
    view.resizeWindow(599);
    EXPECT_FALSE(view.wallMountShown());
    view.resizeWindow(600);
    EXPECT_TRUE(view.wallMountShown());
}

TEST(AppearanceCardBody, DarkInANarrowWindowDoesNotOfferTheBoard)
{
    DevicePrefsFixture f(kLight);
    // Starting from light makes the pick below a real change of mode, so the row is decided anew
    // at a width of 500 and must still stay hidden.
    f.prefs->set(kAppearanceModePref, QStringLiteral("light"));
    AppearanceCard view(f, 500);
    view.pick(M::dark);
    EXPECT_EQ(f.container->read(resolvedAppearanceProvider), M::dark);
    EXPECT_FALSE(view.wallMountShown());
}

TEST(AppearanceCardBody, EachControlShowsItsPreferenceAndWritesIt)
{
    DevicePrefsFixture f;
    // Stored before the card is built, so the checks below show that the controls start from the
    // stored values. Fill and wall-mount are left unset and show their defaults, on and off.
    f.prefs->set(kDashboardDensityPref, QStringLiteral("comfortable"));
    f.prefs->set(kReduceMotionPref, true);
    AppearanceCard view(f);
    auto &c = *f.container;

    auto *picker = qobject_cast<SolvaneThemePicker *>(view.part("solvane-theme-picker"));
    auto *density = qobject_cast<SolvaneSegmented *>(view.part("solvane-segmented"));
    ASSERT_TRUE(picker && density);
    EXPECT_EQ(picker->selected(), M::dark);
    EXPECT_EQ(density->selected(), QStringLiteral("comfortable"));
    EXPECT_TRUE(view.row("solvane-appearance-reduce-motion")->value());
    EXPECT_TRUE(view.row("solvane-appearance-fill")->value());
    EXPECT_FALSE(view.row("solvane-appearance-wall-mount")->value());

    struct Case {
        const char *row;
        std::function<bool()> stored;
        std::function<bool()> read;
    };
    // Each row is switched once and compared in three places: the control, the provider and the
    // store. Reduce motion and fill go from on to off, wall-mount from off to on, so both
    // directions are covered.
    for (const Case &k : {
             Case{"solvane-appearance-reduce-motion", [&] { return f.prefs->get(kReduceMotionPref); },
                  [&] { return c.read(reduceMotionProvider); }},
             Case{"solvane-appearance-fill", [&] { return f.prefs->get(kDashboardFillPref); },
                  [&] { return c.read(dashboardFillPrefProvider); }},
             Case{"solvane-appearance-wall-mount", [&] { return f.prefs->get(kWallMountDisplayPref); },
                  [&] { return c.read(wallMountPrefProvider); }},
         }) {
        SolvaneSwitchRow *row = view.row(k.row);
        const bool before = row->value();
        row->activate();
        f.settle();
        EXPECT_EQ(row->value(), !before) << k.row;
        EXPECT_EQ(k.read(), !before) << k.row;
        EXPECT_EQ(k.stored(), !before) << k.row;
    }

    // The segment is looked up inside the density control and activated like a click, so the write
    // passes through the control itself.
    static_cast<SolvaneControl *>(findByKey(density, QStringLiteral("solvane-segment-compact")))->activate();
    f.settle();
    EXPECT_EQ(c.read(dashboardDensityPrefProvider), D::compact);
    EXPECT_EQ(f.prefs->get(kDashboardDensityPref), QStringLiteral("compact"));
    EXPECT_EQ(density->selected(), QStringLiteral("compact"));

    // A change made elsewhere (the wall-mount board's own switch) shows here too.
    c.notifier(wallMountPrefProvider).setEnabled(false);
    f.settle();
    EXPECT_FALSE(view.row("solvane-appearance-wall-mount")->value());
}

} // namespace
} // namespace vo
