/*
 * Describes the account section: a card with the signed-in identity, and a card with the two ways
 * to leave. Both actions are coroutines that take the context by value, so it stays usable after
 * they suspend. Signing out runs directly, while deletion hands over to a separate confirmation
 * flow.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/settings/account_deletion_sheet.h"
#include "app/features/field_report/report_outbox.h"
#include "app/features/settings/account_identity_header.h"

namespace vo {

namespace {

// The header is created with the card as its parent and then added as the card's row. The empty
// title leaves the header to speak for the card.
QWidget *identityCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QString(), ctx.widget);
    card->addRow(new AccountIdentityHeader(ctx.container, card));
    return card;
}

// Signing out of this device needs no confirmation: signing in again undoes
// it. Field reports the user filed that have not gone out yet wait for them
// to sign in again, and the user is told so.
QCoro::Task<> signOut(SettingsContext ctx)
{
    // Worked out before the logout, because it asks about the signed-in user, who is gone
    // afterwards.
    const std::optional<QString> waiting =
        signOutWaitingReportsNotice(reportsWaitingForSignedInUser(ctx.container));
    // Looked up while the widget is known to be there. The page may be destroyed during the wait,
    // and the QPointer then turns null instead of dangling.
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(ctx.widget);
    AuthNotifier &notifier = ctx.container.notifier(authProvider);
    // The hold is a local of the coroutine, so it lasts across the wait below until the coroutine
    // ends.
    const auto hold = notifier.hold();
    co_await notifier.logout();
    // Reached only if the logout did not throw, so a failed sign-out shows no notice.
    if (waiting && snack)
        snack->show(*waiting);
}

QCoro::Task<> deleteAccount(SettingsContext ctx)
{
    co_await showAccountDeletion(ctx.container, ctx.widget);
}

} // namespace

SettingsSectionRef accountSection()
{
    // One immutable section, built on the first call. It stores functions rather than widgets, so
    // each context can get a card of its own.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("account");
        s.title = QStringLiteral("Account");
        s.icon = u'\uE462';
        s.description = QStringLiteral("Who you are signed in as, and how to leave.");
        s.group = SettingsGroup::identity;
        s.order = 0;
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{identityCard}});

        SettingsCardBlock account{QStringLiteral("Account"), {}};
        account.items.push_back(
            {QStringLiteral("Sign out"), nullptr,
             SettingsAction{QStringLiteral("On this device only"), icons::logOut, false, signOut}});
        account.items.push_back({QStringLiteral("Delete account"), nullptr,
                                 SettingsAction{QStringLiteral("We will ask you to confirm first"),
                                                std::nullopt, true, deleteAccount}});
        s.blocks.push_back({nullptr, SettingsColumn::end, std::move(account)});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
