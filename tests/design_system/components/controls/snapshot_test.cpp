// Every control in dark, light and high contrast at compact and large widths,
// written as PNGs when VO_SNAPSHOT_DIR is set, for people to look at, and
// probed where it matters: grounds, fills, the focus ring, switch thumbs,
// badges, selection bars and the menu's shadow are painted in the tokens'
// colours (a small tolerance absorbs antialiasing).

#include "app/design_system/theme/ui_context.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_list_card.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_theme_picker.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/icons/icon_font.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"
#include "app/design_system/theme/ui_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using namespace vo;
using vo::test::colorNear;
using vo::test::over;

// Fills its whole rect with the theme's background, so the gaps between controls have a known
// colour and the result of a translucent fill can be worked out by laying it over that background.
class Ground : public ThemedWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().background);
    }
};

// Sets the widgets side by side, 8 px apart, with a closing stretch that takes the spare width and
// keeps them packed to the left. The layout reparents them to the returned widget, which itself
// has no owner until the caller adds it to a layout. As there are no margins, anything painted
// past the row's own edges is cut off.
QWidget *row(const QList<QWidget *> &widgets)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (auto *x : widgets)
        h->addWidget(x);
    h->addStretch();
    return w;
}

// Focus highlights show while this lives, as after a key press.
struct KeyboardNavigation {
    // The flag sits in the shared UiContext and so outlasts this object unless it is put back. The
    // destructor sets it to false outright, not to an earlier value, so an inner guard would end
    // the mode for an outer one too.
    KeyboardNavigation() { UiContext::current().setKeyboardFocusMode(true); }
    ~KeyboardNavigation() { UiContext::current().setKeyboardFocusMode(false); }
    // A copy's destructor would switch the mode off while the first guard is still alive.
    Q_DISABLE_COPY_MOVE(KeyboardNavigation)
};

// The name becomes the last part of the PNG's file name, so it must differ between forms. The
// width is the page's width in pixels; below 600 the page is built in its compact arrangement.
struct SnapshotForm {
    const char *name;
    int width;
};

// The tuple's order, appearance first and form second, is the order Combine lists them in below
// and the order the test unpacks them in.
class ControlSnapshots : public vo::test::ControlsTest,
                         public ::testing::WithParamInterface<std::tuple<AppearanceMode, SnapshotForm>> {};

// Builds one page of controls, shows it, takes a single image and runs the colour probes against
// that image. Layout has to settle and focus has to be set before the image is taken, as a later
// change to a widget would not be in it.
TEST_P(ControlSnapshots, Gallery)
{
    const auto [mode, form] = GetParam();
    const bool compact = form.width < 600;
    // With animations off, what the image shows does not depend on how far a transition has run
    // when it is taken.
    UiContext::current().setAnimationsDisabled(true);
    // A fixed time, so that the PNGs do not differ from run to run by the time of day.
    vo::test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 41), Qt::UTC));

    auto *page = new Ground;
    page->setParent(window.get());
    setTheme(window.get(), vorantisTheme(mode));
    auto *col = new QVBoxLayout(page);
    // The 16 px side margins are used twice below: the ground probes at x 8 and at width - 8 land
    // in the middle of them, and the segments' maximum width subtracts both (380 - 32 = 348).
    // Changing them means changing those numbers as well.
    col->setContentsMargins(16, 0, 16, 16);
    col->setSpacing(12);

    auto *header = new SolvaneHeader;
    header->setCompact(compact);
    header->setSiteName(QStringLiteral("North plant \u2014 Boiler house and pump station"));
    header->setOnSwitchSite([] {});
    auto *freshness = new QLabel(QStringLiteral("Live \u00b7 2 s"));
    header->setStatus(freshness);
    auto *headerRange =
        new TimeRangeControl(compact ? TimeRangeControlVariant::compact : TimeRangeControlVariant::medium);
    headerRange->setPresets(standardTimeRangePresets());
    headerRange->setActiveId(QStringLiteral("6h"));
    headerRange->setOnRefresh([] {});
    header->setTrailing({headerRange});
    col->addWidget(header);

    auto *expanded = new TimeRangeControl(TimeRangeControlVariant::expanded);
    expanded->setPresets(standardTimeRangePresets());
    expanded->setActiveId(QStringLiteral("7d"));
    expanded->setOnRefresh([] {});
    // In the compact form the expanded control joins no layout, so nothing would own it and it has
    // to be deleted by hand.
    if (!compact)
        col->addWidget(expanded);
    else
        delete expanded;
    auto *segments = new TimeRangeControl(TimeRangeControlVariant::segments);
    segments->setPresets(standardTimeRangePresets());
    segments->setActiveId(QStringLiteral("12h"));
    if (compact)
        segments->setMaximumWidth(form.width - 32);
    col->addWidget(segments);

    auto *primary = new SolvaneButton(QStringLiteral("Acknowledge"));
    primary->setOnPressed([] {});
    primary->setIcon(icons::check);
    auto *secondary = new SolvaneButton(QStringLiteral("Shelve"));
    secondary->setVariant(SolvaneButtonVariant::secondary);
    secondary->setOnPressed([] {});
    // Gets no press handler, unlike its three neighbours; nothing else is set on it to disable it.
    auto *disabled = new SolvaneButton(QStringLiteral("Run"));
    // Keeps the default variant, as the first button does, so the primary colours can be probed
    // here while the first button holds the focus.
    auto *loading = new SolvaneButton(QStringLiteral("Sending"));
    loading->setOnPressed([] {});
    loading->setLoading(true);
    col->addWidget(row({primary, secondary, disabled, loading}));

    // The avatar's colour is derived from this name. The ring probe below asks for the identity
    // colour of the same string, so the two must change together.
    auto *avatar = new SolvaneAvatar(QStringLiteral("jane.doe"), 40);
    avatar->setPresence(AvatarPresence::active);
    auto *avatar2 = new SolvaneAvatar(QStringLiteral("Ana Ruiz"), 40);
    avatar2->setPresence(AvatarPresence::inactive);
    col->addWidget(row({avatar, avatar2, new RolePill(QStringLiteral("Manager"), RoleEmphasis::primary),
                        new RolePill(QStringLiteral("Operator"), RoleEmphasis::secondary),
                        new RolePill(QStringLiteral("Invited"), RoleEmphasis::neutral),
                        new RolePill(QStringLiteral("Removed"), RoleEmphasis::primary, true)}));

    auto *picker = new SolvaneThemePicker(AppearanceMode::system);
    col->addWidget(picker);
    auto *density =
        new SolvaneSegmented({{"auto", "Auto"}, {"compact", "Compact"}, {"comfortable", "Comfortable"}});
    density->setSelected(QStringLiteral("compact"));
    col->addWidget(density);

    auto *card = new SolvaneSettingCard(QStringLiteral("Notifications"));
    card->setDescription(QStringLiteral("How this device tells you about alarms."));
    auto *r1 = new SolvaneSettingRow(QStringLiteral("Alarm sound"));
    r1->setValue(QStringLiteral("Default alarm tone"));
    r1->setOnTap([] {});
    r1->setLeadingGlyph(icons::bellOff);
    auto *r2 = new SolvaneSettingRow(QStringLiteral("Quiet hours"));
    r2->setValue(QStringLiteral("Not set"));
    r2->setAttention(true);
    r2->setSubtitle(QStringLiteral("Alarms still ring for critical alerts"));
    r2->setOnTap([] {});
    auto *r3 = new SolvaneSettingRow(QStringLiteral("Compact"));
    r3->setKind(SolvaneRowKind::select);
    r3->setSelected(true);
    r3->setOnTap([] {});
    // One switch on and one off, kept as r4 and r5 because the thumb probes look for the switch
    // inside each of them.
    auto *r4 = new SolvaneSwitchRow(QStringLiteral("Push alerts"), true);
    r4->setSubtitle(QStringLiteral("North plant"));
    auto *r5 = new SolvaneSwitchRow(QStringLiteral("Text messages"), false);
    auto *r6 = new SolvaneSettingRow(QStringLiteral("Privacy policy"));
    r6->setKind(SolvaneRowKind::external);
    r6->setOnTap([] {});
    card->addRows({r1, r2, r3, r4, r5, r6});
    col->addWidget(card);

    auto *member = new SolvaneMemberRow(new SolvaneAvatar(QStringLiteral("obrien-smith"), 40),
                                        QStringLiteral("Siobhan O'Brien-Smith"),
                                        new RolePill(QStringLiteral("Manager"), RoleEmphasis::primary));
    member->setSecondaryLine(QStringLiteral("siobhan@plant.example"));
    member->setStatePill(new RolePill(QStringLiteral("Invited"), RoleEmphasis::neutral));
    member->setAlertPills({new RolePill(QStringLiteral("On call"), RoleEmphasis::secondary)});
    member->setDensity(compact ? TeamRowDensity::stacked : TeamRowDensity::columned);
    member->setOnTap([] {});
    col->addWidget(member);
    auto *inlineMember =
        new SolvaneMemberRow(new SolvaneAvatar(QStringLiteral("Ana Ruiz"), 40), QStringLiteral("Ana Ruiz"),
                             new RolePill(QStringLiteral("Operator"), RoleEmphasis::secondary));
    inlineMember->setSecondaryLine(QStringLiteral("ana@plant.example"));
    inlineMember->setOriginPill(new RolePill(QStringLiteral("Service firm"), RoleEmphasis::neutral));
    inlineMember->setAlertPills({new RolePill(QStringLiteral("On call"), RoleEmphasis::primary),
                                 new RolePill(QStringLiteral("Escalation 2"), RoleEmphasis::secondary),
                                 new RolePill(QStringLiteral("Paged"), RoleEmphasis::primary)});
    // The two member rows differ in layout at the large width only, columned above and inline_
    // here; in the compact form both are stacked.
    inlineMember->setDensity(compact ? TeamRowDensity::stacked : TeamRowDensity::inline_);
    inlineMember->setOnTap([] {});
    col->addWidget(inlineMember);
    auto *identity = new SolvaneIdentityHeader(new SolvaneAvatar(QStringLiteral("Ana Ruiz"), 48),
                                               QStringLiteral("Ana Ruiz"));
    identity->setSubtitle(QStringLiteral("ana@plant.example"));
    identity->setTag(new RolePill(QStringLiteral("Operator"), RoleEmphasis::secondary));
    identity->setOnTap([] {});
    identity->setSelected(true);
    col->addWidget(identity);

    auto *list = new SolvaneListCard(QStringLiteral("Boiler house \u2014 steam drum levels and feed pumps"),
                                     icons::panel);
    list->setSubtitle(QStringLiteral("12 panels \u00b7 updated 2 min ago"));
    list->setAccentStrip(true);
    list->setOnTap([] {});
    col->addWidget(list);
    auto *details = new QLabel(QStringLiteral("Drum pressure, feed flow and blowdown."));
    auto *disclose = new SolvaneDiscloseRow(QStringLiteral("Advanced"), details);
    disclose->setExpanded(true);
    col->addWidget(disclose);

    auto *listWidget = new QListWidget;
    for (int i = 0; i < 30; ++i)
        listWidget->addItem(QStringLiteral("Instrument %1").arg(i + 1));
    // Thirty entries do not fit in 90 px, so the list has something to scroll. The affordance
    // around it is given the same height.
    listWidget->setFixedHeight(90);
    auto *scroll = new SolvaneScrollAffordance(listWidget, Qt::Vertical);
    scroll->setShowScrollbar(true);
    scroll->setScrollbarGutter(true);
    scroll->setFixedHeight(90);
    listWidget->verticalScrollBar()->setValue(3);
    col->addWidget(scroll);

    // The item at index 1 carries the badge in both forms, and the badge probes below rely on that
    // index.
    const QList<SolvaneNavItem> items = {
        {"Overview", icons::panel, false}, {"Alerts", icons::attention, true}, {"Team", icons::clock, false}};
    if (compact) {
        auto *bottom = new SolvaneBottomNav(items);
        bottom->setSelectedIndex(1);
        // The first field of the summary decides the badge's fill: true is probed as the alarm
        // colour, false as the warning colour. The large form has one of each.
        bottom->setBadge(AlertBadgeSummary{true, 120});
        col->addWidget(bottom);
    } else {
        auto *rail = new SolvaneNavRail(items, RailDensity::expanded);
        rail->setClock([&] { return clock.now(); }, &clock);
        // This rail selects item 1 and the medium one item 0, so the bar checks meet a selected
        // and an unselected item on each rail.
        rail->setSelectedIndex(1);
        rail->setBadge(AlertBadgeSummary{false, 7});
        rail->setFixedHeight(260);
        auto *medium = new SolvaneNavRail(items, RailDensity::medium);
        medium->setSelectedIndex(0);
        medium->setBadge(AlertBadgeSummary{true, 3});
        medium->setFixedHeight(260);
        col->addWidget(row({rail, medium}));
    }

    // heightForWidth gives -1 when the layout's height does not depend on its width; the size
    // hint's height then stands in. This is a first size, corrected after the page has been shown.
    page->resize(form.width, page->heightForWidth(form.width) > 0 ? page->heightForWidth(form.width)
                                                                  : page->sizeHint().height());
    page->adjustSize();
    // adjustSize also picks a width of its own, so the form's width is set again and only the
    // height is kept.
    page->resize(form.width, page->height());
    showWindow();
    page->show();
    QApplication::processEvents();
    // Once themed and polished, the page takes the height its width needs.
    page->resize(form.width, page->layout()->totalHeightForWidth(form.width));
    QApplication::processEvents();
    // A keyboard-focused button shows its ring in the sheet.
    const KeyboardNavigation keyboard;
    // The guard above lasts until the end of the test, so the mode holds both when the image is
    // taken and when focusRingShown is asked.
    primary->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();

    // The name joins appearance and form, which gives each of the six runs its own PNG.
    const QImage image = vo::test::snapshot(
        page, QStringLiteral("controls-%1-%2").arg(appearanceModeName(mode), QString::fromLatin1(form.name)));
    // At 380 the compact flag decides. At 1280 the width left is 1232, which is not below 960, so
    // the header is expected to show more than its mark.
    EXPECT_EQ(header->showsMarkOnly(), compact || form.width - 48 < 960);

    const ThemePtr theme = vorantisTheme(mode);
    const VorantisColors &c = *theme->colors;
    const bool flat = hasFlatEffects(*theme->effects);
    // Takes a point in the widget's own coordinates and finds it in the page's image, so the
    // probes need not know where the layout has put a control.
    const auto probe = [&](const QWidget *w, QPointF at) { return vo::test::pixelAt(image, page, w, at); };

    // The ground either side of the header is the appearance's background.
    const double headerY = header->geometry().center().y();
    EXPECT_TRUE(colorNear(probe(page, {8, headerY}), c.background)) << "ground, left";
    EXPECT_TRUE(colorNear(probe(page, {form.width - 8.0, headerY}), c.background)) << "ground, right";

    // The focused button has the ring (its right side: the row clips the
    // others), the button beside it none.
    const BorderSide ring = theme->effects->focusBorder;
    // Stops the test when there is no ring, since ringX reads the ring's offset next.
    ASSERT_TRUE(primary->focusRingShown());
    // Gives the x of the ring's stroke to the right of a button: out to the ring's outer edge,
    // back by half the stroke, then a quarter pixel further in. An offset of 4 with a stroke of 2
    // would give 2.75 px past the button. The offset is taken from the focused button for both, so
    // the unfocused one is probed at the same distance.
    const auto ringX = [&](const QWidget *b) {
        return b->width() + primary->focusRing()->offset() - ring.width / 2 - 0.25;
    };
    EXPECT_TRUE(colorNear(probe(primary, {ringX(primary), primary->height() / 2.0}), ring.color, 8))
        << "focus ring";
    EXPECT_TRUE(colorNear(probe(secondary, {ringX(secondary), secondary->height() / 2.0}), c.background))
        << "no ring on an unfocused button";

    // A primary button's fill and border (the loading one: not emphasised).
    EXPECT_TRUE(colorNear(probe(loading, {8, loading->height() / 2.0}),
                          flat ? c.background : over(withAlpha(c.accent, 0.16), c.background)))
        << "primary fill";
    // x 0.25 falls in the outermost pixel column, which the border covers; the fill probe above
    // goes 8 px in to be past it.
    EXPECT_TRUE(colorNear(probe(loading, {0.25, loading->height() / 2.0}), c.accent)) << "primary border";

    // The avatar's ring in its identity colour, over its disc.
    const QColor ink = SolvaneAvatar::identityColor(c, QStringLiteral("jane.doe"));
    // The point is at the top centre of the 40 px avatar. The expected colour is built from the
    // bottom up: the disc at 18% over the ground, then the ring at 55%, or solid under flat
    // effects. With a channel of 200 in the ink and 20 in the ground, the disc gives about 52 and
    // the ring about 134.
    EXPECT_TRUE(colorNear(probe(avatar, {20, 1.2}),
                          over(flat ? ink : withAlpha(ink, 0.55), over(withAlpha(ink, 0.18), c.background)),
                          4))
        << "avatar ring";

    // Switches: the thumb sits right when on, left when off.
    const auto onAt = displaySwitchGeometry(*theme->spacing, *theme->elevation, 1).thumb.center();
    // The last argument is the thumb's position, 1 for on and 0 for off. Taking the centres from
    // the shared geometry function lets the probes follow a change of switch size.
    const auto offAt = displaySwitchGeometry(*theme->spacing, *theme->elevation, 0).thumb.center();
    const auto *onSwitch = r4->findChild<QWidget *>(QStringLiteral("solvane-switch-row-switch"));
    const auto *offSwitch = r5->findChild<QWidget *>(QStringLiteral("solvane-switch-row-switch"));
    ASSERT_TRUE(onSwitch && offSwitch);
    const QColor onThumb = flat ? c.textPrimary : c.onAccent;
    EXPECT_TRUE(colorNear(probe(onSwitch, onAt), onThumb)) << "on: thumb at the right";
    // Probing the opposite end as well catches a switch painted in the thumb's colour from end to
    // end, which the check above would pass.
    EXPECT_FALSE(colorNear(probe(onSwitch, offAt), onThumb)) << "on: no thumb at the left";
    if (!flat) {
        EXPECT_TRUE(colorNear(probe(offSwitch, offAt), c.textSecondary)) << "off: thumb at the left";
        EXPECT_FALSE(colorNear(probe(offSwitch, onAt), c.textSecondary)) << "off: no thumb at the right";
    }

    // Navigation: badges in their fill, the selection bar on the selected item only.
    const auto badgeFill = [&](const SolvaneNavItemButton *item, bool critical) {
        // Inside a lambda this assertion leaves the lambda only: the badge is not dereferenced
        // when it is missing, and the test goes on with the remaining checks.
        ASSERT_TRUE(item->badge() && item->badge()->isVisible());
        EXPECT_TRUE(colorNear(probe(item->badge(), {2.5, item->badge()->height() / 2.0}),
                              critical ? c.alarm : c.warning))
            << "badge fill";
    };
    if (compact) {
        const auto *bottom = page->findChild<SolvaneBottomNav *>();
        ASSERT_TRUE(bottom);
        badgeFill(bottom->items()[1], true);
        // Counts the pixels near the accent in the bottom 12 px of an item, over its full width,
        // so the bar's exact place in that strip does not matter. For the unselected item the
        // count must be zero, which also rules out accent in whatever else reaches into the strip.
        const auto barStrip = [&](const SolvaneNavItemButton *item) {
            const QRectF strip(QPointF(item->mapTo(page, QPoint(0, item->height() - 12))),
                               QSizeF(item->width(), 12));
            return vo::test::pixelsNear(image, strip, c.accent, 8);
        };
        EXPECT_GT(barStrip(bottom->items()[1]), 100) << "selection bar";
        EXPECT_EQ(barStrip(bottom->items()[0]), 0) << "no bar on an unselected item";
    } else {
        const auto rails = page->findChildren<SolvaneNavRail *>();
        ASSERT_EQ(rails.size(), 2);
        // The rails are told apart by width, the expanded one being the wider, so the order in
        // which findChildren returns them is of no importance.
        const auto *expandedRail = rails[0]->width() > rails[1]->width() ? rails[0] : rails[1];
        const auto *mediumRail = expandedRail == rails[0] ? rails[1] : rails[0];
        badgeFill(expandedRail->items()[1], false);
        badgeFill(mediumRail->items()[1], true);
        // Half the border's width is the middle of a bar that runs down the item's left edge.
        const double bar = theme->elevation->emphasisBorderWidth / 2;
        for (const auto *rail : {expandedRail, mediumRail}) {
            for (int i = 0; i < 2; ++i) {
                const auto *item = rail->items()[i];
                const QColor at = probe(item, {bar, item->height() / 2.0});
                if (item->isSelected())
                    EXPECT_TRUE(colorNear(at, c.accent)) << "selection bar";
                else
                    EXPECT_TRUE(colorNear(at, c.background)) << "no bar on an unselected item";
            }
        }
    }
}

// Takes the appearance alone, as the menu is shown at one window size.
class MenuSnapshots : public vo::test::ControlsTest, public ::testing::WithParamInterface<AppearanceMode> {};

TEST_P(MenuSnapshots, OpenPresetMenu)
{
    UiContext::current().setAnimationsDisabled(true);
    auto *page = new Ground;
    page->setParent(window.get());
    setTheme(window.get(), vorantisTheme(GetParam()));
    // The page has no layout: it is placed by hand, and so is the control at (16, 16).
    page->setGeometry(0, 0, 480, 520);
    auto *control = new TimeRangeControl(TimeRangeControlVariant::medium, page);
    control->setPresets(standardTimeRangePresets());
    control->setActiveId(QStringLiteral("24h"));
    control->move(16, 16);
    showWindow();
    // The menu is a child of the window, not of the page, so the window must be big enough for it,
    // and the snapshot below is taken of the window.
    window->resize(480, 520);
    auto *trigger = page->findChild<SolvaneControl *>(QStringLiteral("solvane-time-range-menu"));
    ASSERT_TRUE(trigger);
    trigger->activate();
    QApplication::processEvents();
    auto *menu = window->findChild<SolvaneMenu *>();
    ASSERT_TRUE(menu);
    // The panel (less its shadow margin) hangs from the trigger's bottom-left corner.
    const QPoint anchor = trigger->mapTo(window.get(), QPoint(0, trigger->height()));
    // Taking off all the layout margins goes 1 px too far on each side, and adjusted gives that
    // pixel back. With margins of 13, say, the box would start 12 px inside the panel widget.
    const QRect panel = menu->panel()
                            ->geometry()
                            .marginsRemoved(menu->panel()->layout()->contentsMargins())
                            .adjusted(-1, -1, 1, 1);
    EXPECT_EQ(panel.topLeft(), anchor);
    const QImage image =
        vo::test::snapshot(window.get(), QStringLiteral("menu-%1").arg(appearanceModeName(GetParam())));

    // The panel's surface above its first row, and its layered shadow under it.
    const ThemePtr theme = vorantisTheme(GetParam());
    const VorantisColors &c = *theme->colors;
    const VorantisElevation &el = *theme->elevation;
    const QRectF box(panel);
    EXPECT_TRUE(colorNear(vo::test::pixelAt(image, box.topLeft() + QPointF(6, 4)), c.surfaceOverlay))
        << "panel surface";
    QColor shaded = c.background;
    // The shadow is expected as int(menuShadowDepth) equal layers laid on top of one another. At
    // an alpha of 0.1, three layers would leave 0.9 × 0.9 × 0.9, about 73%, of the background.
    for (int i = 0; i < int(el.menuShadowDepth); ++i)
        shaded = over(el.shadowColor, shaded);
    // A QRectF's bottom is y plus height, so this point is just below the box, and at half its
    // width it is far from the corners.
    EXPECT_TRUE(colorNear(vo::test::pixelAt(image, {box.center().x(), box.bottom() + 1.25}), shaded, 2))
        << "menu shadow";
    menu->dismiss();
}

INSTANTIATE_TEST_SUITE_P(AllAppearances, MenuSnapshots,
                         ::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                           AppearanceMode::highContrast));

// Combine pairs each appearance with each form, which makes six runs. The widths lie on either
// side of the 600 px limit, so both arrangements are built.
INSTANTIATE_TEST_SUITE_P(AllAppearances, ControlSnapshots,
                         ::testing::Combine(::testing::Values(AppearanceMode::dark, AppearanceMode::light,
                                                              AppearanceMode::highContrast),
                                            ::testing::Values(SnapshotForm{"compact", 380},
                                                              SnapshotForm{"large", 1280})));

} // namespace
