// Who the account header says the user is, in each place it is shown, and the
// account page it heads.

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/settings/account_identity_header.h"
#include "app/features/settings/registry/settings_identity_host.h"
#include "app/features/settings/sections/settings_sections.h"
#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_session.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vo;
using vo::test::findByKey;
using Placement = SettingsIdentityPlacement;

namespace {

// U+200B, the zero-width space: it draws nothing but allows a line break at its place.
const QString kZw = QString(QChar(0x200B));

// Builds claims with at most one role, held at the site "north". That id has to match the Site the
// tests use, or the role would not count there; nullopt gives no role at any site.
VoClaims rolesAt(std::optional<VoRole> northRole, bool superAdmin = false)
{
    VoClaims claims;
    if (northRole)
        claims.roles.append({QStringLiteral("north"), *northRole});
    claims.superAdmin = superAdmin;
    return claims;
}

} // namespace

// With two at signs the break goes before the second: "a@b@c" becomes "a@b", the break, then "@c".
// Text without an at sign, text that starts with its only one, and empty text come back unchanged.
TEST(AccountIdentity, EmailBreaksBeforeItsLastAtOnly)
{
    EXPECT_EQ(wrappableEmail(QStringLiteral("jo@north.example")),
              QStringLiteral("jo") + kZw + QStringLiteral("@north.example"));
    EXPECT_EQ(wrappableEmail(QStringLiteral("a@b@c")), QStringLiteral("a@b") + kZw + QStringLiteral("@c"));
    for (const QString &same : {QStringLiteral("no-at"), QStringLiteral("@first"), QString()})
        EXPECT_EQ(wrappableEmail(same), same);
}

// Checks the header's content as a plain function from input to look, with no widgets. Each case
// spells out the whole expected look, so a change to one rule shows up in every case it touches.
TEST(AccountIdentity, LinesPillsAndLabelPerPlacement)
{
    const EffectiveIdentity jo{QStringLiteral("jo@example.com"), std::nullopt, QStringLiteral("jo-sub")};
    const EffectiveIdentity ana{QStringLiteral("ana@client.example"), QStringLiteral("Ana"),
                                QStringLiteral("ana")};
    // The spaces around the name are deliberate: the expected lines and label show it trimmed.
    const EffectiveIdentity max{QStringLiteral("manager@demo.vorantis.test"), QStringLiteral(" Max Manager "),
                                QStringLiteral("max")};
    // A name of nothing but spaces must act like no name, so the e-mail leads and the monogram is
    // MD, from "manager@demo", instead of MM.
    const EffectiveIdentity blank{QStringLiteral("manager@demo.vorantis.test"), QStringLiteral("  "),
                                  QStringLiteral("max")};
    // With no e-mail the name stands in for it as the avatar's name, and the second line falls
    // back to the site.
    const EffectiveIdentity nameOnly{QString(), QStringLiteral("Sam Super"), QStringLiteral("sam")};
    const Site north{QStringLiteral("North Works"), QStringLiteral("north")};
    const AccountPill manager{QStringLiteral("Manager"), RoleEmphasis::secondary};
    const AccountPill superAdmin{QStringLiteral("Super admin"), RoleEmphasis::neutral};

    // The input lists placement, whether someone else is being viewed, identity, claims, site and
    // the super-admin flag. That flag is given apart from the claims: in the view-as case it is
    // true while the viewed person's claims are not super admin, and no super-admin pill appears.
    struct Case {
        const char *name;
        AccountHeaderInput input;
        AccountHeaderLook look;
    };
    // On the page and the hub the person leads and the site comes second; in the index a person
    // without a name gives the first line to the site. Without a site the role pill goes as well,
    // since a role is held at a site. The super-admin pill appears on the page alone, and not
    // while viewing as someone.
    const std::vector<Case> cases{
        {"manager on the page",
         {Placement::onPage, false, jo, rolesAt(VoRole::manager), north, false},
         {QStringLiteral("jo@example.com"),
          QStringLiteral("North Works"),
          {manager},
          QStringLiteral("Signed in as jo@example.com, Manager, at North Works"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"super admin manager on the page: both pills",
         {Placement::onPage, false, jo, rolesAt(VoRole::manager, true), north, true},
         {QStringLiteral("jo@example.com"),
          QStringLiteral("North Works"),
          {manager, superAdmin},
          QStringLiteral("Signed in as jo@example.com, Manager, at North Works, super admin"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"in the index: site first, breakable e-mail, no super-admin pill",
         {Placement::inIndex, false, jo, rolesAt(VoRole::manager, true), north, true},
         {QStringLiteral("North Works"),
          QStringLiteral("jo") + kZw + QStringLiteral("@example.com"),
          {manager},
          QStringLiteral("Signed in as jo@example.com, Manager, at North Works"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"in the index without a site",
         {Placement::inIndex, false, jo, rolesAt(VoRole::manager), std::nullopt, false},
         {QStringLiteral("Signed in"),
          QStringLiteral("jo") + kZw + QStringLiteral("@example.com"),
          {},
          QStringLiteral("Signed in as jo@example.com"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"on the hub: no super-admin pill",
         {Placement::onHub, false, jo, rolesAt(VoRole::manager, true), north, true},
         {QStringLiteral("jo@example.com"),
          QStringLiteral("North Works"),
          {manager},
          QStringLiteral("Signed in as jo@example.com, Manager, at North Works"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"super admin without a role here",
         {Placement::onPage, false, jo, rolesAt(std::nullopt, true), north, true},
         {QStringLiteral("jo@example.com"),
          QStringLiteral("North Works"),
          {superAdmin},
          QStringLiteral("Signed in as jo@example.com, at North Works, super admin"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"client admin and operator emphasis",
         {Placement::onPage, false, jo, rolesAt(VoRole::clientAdmin), north, false},
         {QStringLiteral("jo@example.com"),
          QStringLiteral("North Works"),
          {{QStringLiteral("Client admin"), RoleEmphasis::primary}},
          QStringLiteral("Signed in as jo@example.com, Client admin, at North Works"),
          QStringLiteral("jo@example.com"),
          QStringLiteral("JE")}},
        {"viewing as someone: their name, e-mail and role, no super-admin pill",
         {Placement::onPage, true, ana, rolesAt(VoRole::operatorRole), north, true},
         {QStringLiteral("Ana"),
          QStringLiteral("ana@client.example \u00b7 North Works"),
          {{QStringLiteral("Viewing as"), RoleEmphasis::primary}},
          QStringLiteral("Viewing as Ana, ana@client.example, Operator, at North Works"),
          QStringLiteral("ana@client.example"),
          QStringLiteral("AN")}},
        {"a named person on the page: the name first, then e-mail and site",
         {Placement::onPage, false, max, rolesAt(VoRole::manager), north, false},
         {QStringLiteral("Max Manager"),
          QStringLiteral("manager@demo.vorantis.test \u00b7 North Works"),
          {manager},
          QStringLiteral("Signed in as Max Manager, manager@demo.vorantis.test, Manager, at North Works"),
          QStringLiteral("manager@demo.vorantis.test"),
          QStringLiteral("MM")}},
        {"a named person in the index: the name, then the breakable e-mail alone",
         {Placement::inIndex, false, max, rolesAt(VoRole::manager), north, false},
         {QStringLiteral("Max Manager"),
          QStringLiteral("manager") + kZw + QStringLiteral("@demo.vorantis.test"),
          {manager},
          QStringLiteral("Signed in as Max Manager, manager@demo.vorantis.test, Manager, at North Works"),
          QStringLiteral("manager@demo.vorantis.test"),
          QStringLiteral("MM")}},
        {"a blank name counts as none",
         {Placement::onPage, false, blank, rolesAt(VoRole::manager), north, false},
         {QStringLiteral("manager@demo.vorantis.test"),
          QStringLiteral("North Works"),
          {manager},
          QStringLiteral("Signed in as manager@demo.vorantis.test, Manager, at North Works"),
          QStringLiteral("manager@demo.vorantis.test"),
          QStringLiteral("MD")}},
        {"a name without an e-mail",
         {Placement::inIndex, false, nameOnly, rolesAt(std::nullopt), north, false},
         {QStringLiteral("Sam Super"),
          QStringLiteral("North Works"),
          {},
          QStringLiteral("Signed in as Sam Super, at North Works"),
          QStringLiteral("Sam Super"),
          QStringLiteral("SS")}},
        {"no identity at all",
         {Placement::onPage, false, std::nullopt, std::nullopt, std::nullopt, false},
         {QStringLiteral("Signed in"),
          std::nullopt,
          {},
          QStringLiteral("Signed in"),
          QStringLiteral("user"),
          QStringLiteral("US")}},
        {"no identity in the index",
         {Placement::inIndex, false, std::nullopt, std::nullopt, north, false},
         {QStringLiteral("Signed in"),
          QStringLiteral("North Works"),
          {},
          QStringLiteral("Signed in, at North Works"),
          QStringLiteral("user"),
          QStringLiteral("US")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are compared one by one, so a failure names the field, and the trace above
        // names the case.
        const AccountHeaderLook look = accountHeaderFor(c.input);
        EXPECT_EQ(look.firstLine, c.look.firstLine);
        EXPECT_EQ(look.secondLine, c.look.secondLine);
        EXPECT_EQ(look.pills, c.look.pills);
        // The label carries the e-mail without the zero-width space even in the index, where the
        // visible line has it: it is meant to be read out, not wrapped.
        EXPECT_EQ(look.semanticLabel, c.look.semanticLabel);
        EXPECT_EQ(look.avatarName, c.look.avatarName);
        EXPECT_EQ(look.avatarMonogram, c.look.avatarMonogram);
    }
}

namespace {

// A signed-in super admin who manages North Works, the active site.
struct AccountPage : ::testing::Test {
    ScopedUiContext ui;
    std::unique_ptr<reactive::Container> container;
    // Declared last, so it is destroyed first, together with its child widgets. The headers are
    // built with a reference to the container, which therefore has to outlive them.
    QWidget window;

    AccountPage()
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        setTheme(&window, vorantisTheme(AppearanceMode::dark));
        container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
            test::testSessionBinding(),
            activeSiteProvider.overrideWithValue(
                std::optional<Site>(Site{QStringLiteral("North Works"), QStringLiteral("north")})),
        });
        // Signs in before any widget is built, so the header starts out with an identity. The role
        // is held at "north", the id of the active site bound above.
        container->notifier(test::testSessionProvider)
            .set(SessionStatus::signedIn, rolesAt(VoRole::manager, true));
        window.resize(720, 400);
        // A layout constructed with the window as its parent installs itself there, so it needs no
        // variable; tests reach it through window.layout().
        new QVBoxLayout(&window);
    }

    AccountIdentityHeader *header()
    {
        return findByKey<AccountIdentityHeader>(&window, "account-identity-header");
    }
    // The header as drawn, which carries the accessible name and takes activation. header() above
    // gives the account widget, whose look() holds the content.
    SolvaneIdentityHeader *shown()
    {
        return findByKey<SolvaneIdentityHeader>(&window, "solvane-account-identity");
    }
    // False both when there is no bar and when it is hidden. isVisibleTo asks whether the bar
    // would show if the window did, so the answer does not depend on the window being on screen.
    bool selectionShown()
    {
        QWidget *bar = findByKey(&window, "solvane-identity-header-selection-bar");
        return bar && bar->isVisibleTo(&window);
    }

    // The section's blocks as plain cards and rows, the way the section page lays them out in one column.
    void buildPage()
    {
        for (const SettingsBlock &block : accountSection()->blocks) {
            if (const SettingsCustomBlock *custom = block.custom()) {
                // A custom block makes its own widget; it is given the container to read from and
                // the window as its parent.
                window.layout()->addWidget(custom->builder(SettingsContext{*container, &window}));
                continue;
            }
            // A block that is not custom is taken to be a card and dereferenced as one, so a
            // section with a further kind of block would need its own branch here.
            const SettingsCardBlock &card = *block.card();
            auto *view = new SolvaneSettingCard(card.title, &window);
            QList<QWidget *> rows;
            for (const SettingsItem &item : card.items) {
                // std::get throws when the item is of another kind, so this page can show action
                // rows and nothing else.
                const auto &action = std::get<SettingsAction>(item.kind);
                auto *row = new SolvaneSettingRow(item.label, view);
                row->setObjectName(item.label);
                row->setSubtitle(action.subtitle);
                row->setKind(SolvaneRowKind::action);
                // A destructive row gets one fixed glyph and its own icon is ignored; the other
                // rows show the icon their action names.
                row->setLeadingGlyph(action.destructive ? std::optional<char16_t>(u'\uE18E') : action.icon);
                rows << row;
            }
            view->addRows(rows);
            window.layout()->addWidget(view);
        }
        // The stretch takes the height left over, so the blocks stay together at the top. The cast
        // is needed because addStretch belongs to the box layout and not to QLayout.
        qobject_cast<QVBoxLayout *>(window.layout())->addStretch(1);
    }
};

// Checks the section's description first and then the page built from it, so a wrong label is
// found in the data before it shows on screen.
TEST_F(AccountPage, TheSectionHoldsTheIdentityCardThenSignOutAndDelete)
{
    const SettingsSection &section = *accountSection();
    // ASSERT, because the blocks are indexed right below; the item count is guarded in the same
    // way before its two rows are read.
    ASSERT_EQ(section.blocks.size(), 2u);
    EXPECT_EQ(section.blocks[0].column, SettingsColumn::start);
    EXPECT_EQ(section.blocks[1].column, SettingsColumn::end);
    const SettingsCardBlock *card = section.blocks[1].card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Account"));
    ASSERT_EQ(card->items.size(), 2u);
    const auto &signOut = std::get<SettingsAction>(card->items[0].kind);
    const auto &remove = std::get<SettingsAction>(card->items[1].kind);
    EXPECT_EQ(card->items[0].label, QStringLiteral("Sign out"));
    EXPECT_EQ(signOut.subtitle, QStringLiteral("On this device only"));
    EXPECT_EQ(signOut.icon, std::optional<char16_t>(u'\uE10E'));
    EXPECT_FALSE(signOut.destructive);
    EXPECT_EQ(card->items[1].label, QStringLiteral("Delete account"));
    EXPECT_EQ(remove.subtitle, QStringLiteral("We will ask you to confirm first"));
    EXPECT_TRUE(remove.destructive);

    buildPage();
    window.show();
    // Lets the show and layout events run before the widgets are read and the picture is taken.
    test::drainEvents();
    ASSERT_TRUE(shown());
    // The session was set without an e-mail or name, so this is the address the test session
    // supplies by itself. With no name, it becomes the first line.
    EXPECT_EQ(header()->look().firstLine, QStringLiteral("operator@plant.example"));
    EXPECT_EQ(shown()->accessibleName(),
              QStringLiteral("Signed in as operator@plant.example, Manager, at North Works, super admin"))
        << "without a host the header is on its own page";
    // A tap action comes from a host, and this page has none, so the header is plain content here
    // and not a button.
    EXPECT_FALSE(shown()->isActivatable());
    test::snapshot(&window, QStringLiteral("settings-account-page"));
}

// Follows one header through its host: the placement decides the order of the lines, the selection
// and the tap pass through the host, and a view-as session started later changes the header
// without rebuilding it.
TEST_F(AccountPage, TheHeaderTakesItsPlaceFromTheHostAndFollowsIt)
{
    bool tapped = false;
    auto *host = new SettingsIdentityHost(
        Placement::inIndex, [&] { tapped = true; }, false, &window);
    window.layout()->addWidget(host);
    // The header has the host as its parent and is given no placement of its own. That the site
    // leads in the checks below shows that it took `inIndex` from the host.
    host->setContent(new AccountIdentityHeader(*container, host));
    window.show();
    test::drainEvents();

    EXPECT_EQ(header()->look().firstLine, QStringLiteral("North Works"));
    // The signed-in user is a super admin, yet the role is the one pill, as the index leaves the
    // super-admin pill out.
    EXPECT_EQ(header()->look().pills,
              (std::vector<AccountPill>{{QStringLiteral("Manager"), RoleEmphasis::secondary}}));
    EXPECT_FALSE(selectionShown());
    host->setSelected(true);
    test::drainEvents();
    EXPECT_TRUE(selectionShown()) << "the index entry of the shown section is selected";
    // ASSERT, since activating a header that takes no activation would leave `tapped` false and
    // hide the real cause.
    ASSERT_TRUE(shown()->isActivatable());
    shown()->activate();
    // Checked without draining events, so the host's callback has to run within activate() itself.
    EXPECT_TRUE(tapped);

    // A view-as session puts the viewed person in the header at once.
    ActingAs acting;
    acting.username = QStringLiteral("ana");
    acting.email = QStringLiteral("ana@client.example");
    // The viewed person's role is also held at "north", the site that stays active.
    acting.claims = rolesAt(VoRole::operatorRole);
    container->notifier(actingAsProvider).adopt(acting);
    test::drainEvents();
    // No name was given for the viewed person, so in the index the site keeps the first line and
    // their e-mail, with its break, is on the second.
    EXPECT_EQ(header()->look().secondLine, QStringLiteral("ana") + kZw + QStringLiteral("@client.example"));
    EXPECT_EQ(header()->look().pills,
              (std::vector<AccountPill>{{QStringLiteral("Viewing as"), RoleEmphasis::primary}}));
    EXPECT_TRUE(shown()->accessibleName().startsWith(QStringLiteral("Viewing as ")));
}

// Reads the two providers through one container as the session changes: nobody signed in, signed
// in without a name, signed in with one, then viewing as someone else.
TEST(EffectiveIdentity, TheViewedUserWhileViewingAsElseTheSignedInUser)
{
    reactive::Container container({test::testSessionBinding()});
    // A function, so each check reads the provider again; a value kept from before the session
    // changed would be out of date.
    const auto identity = [&] { return container.read(effectiveIdentityProvider); };
    const auto superAdmin = [&] { return container.read(realSuperAdminProvider); };
    EXPECT_EQ(identity(), std::nullopt);
    EXPECT_FALSE(superAdmin());

    container.notifier(test::testSessionProvider).set(SessionStatus::signedIn, rolesAt(std::nullopt, true));
    // The test session fills in its own address and user id and has no name, so the name has to
    // stay nullopt and not become empty text.
    EXPECT_EQ(identity(), (EffectiveIdentity{QStringLiteral("operator@plant.example"), std::nullopt,
                                             QStringLiteral("test-user")}));
    EXPECT_TRUE(superAdmin());

    // The name the sign-in gave is the signed-in user's name.
    Authenticated named;
    named.subject = QStringLiteral("max");
    named.email = QStringLiteral("manager@demo.vorantis.test");
    named.name = QStringLiteral("Max Manager");
    named.claims = rolesAt(std::nullopt, true);
    // Signs in over the earlier session without a sign-out between, and the whole identity has to
    // change with it, the user id included.
    container.notifier(test::testSessionProvider).signIn(named);
    EXPECT_EQ(identity(), (EffectiveIdentity{QStringLiteral("manager@demo.vorantis.test"),
                                             QStringLiteral("Max Manager"), QStringLiteral("max")}));

    ActingAs acting;
    acting.username = QStringLiteral("ana");
    acting.email = QStringLiteral("ana@client.example");
    acting.name = QStringLiteral("Ana");
    container.notifier(actingAsProvider).adopt(acting);
    // The viewed person's username takes the place of the user id, where a signed-in user has the
    // session's subject.
    EXPECT_EQ(identity(), (EffectiveIdentity{QStringLiteral("ana@client.example"), QStringLiteral("Ana"),
                                             QStringLiteral("ana")}));
    // The claims of `acting` were left at their default, so the true value can come from nowhere
    // but the signed-in user's own claims.
    EXPECT_TRUE(superAdmin()) << "the administrator's own flag, whoever is viewed";
}

} // namespace
