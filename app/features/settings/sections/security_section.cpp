/*
 * Builds the sign-in and verification section of the settings and hands out one shared, read-only
 * copy of it. The section holds no widgets, only functions that make them: four of its five blocks
 * point at the small card functions here. Each of these takes a settings context and passes
 * through one template, which makes a card and puts a single body widget in it as a row.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/features/security/security_providers.h"
#include "app/features/settings/sections/security_bodies.h"

namespace vo {

namespace {

// Body must be constructible from the reactive container alone. The card is created with the
// context's widget as parent, and `key` becomes its object name, so each card needs a key of its
// own.
template <typename Body>
QWidget *securityCard(const SettingsContext &ctx, const QString &key, const QString &title,
                      const QString &description = {})
{
    auto *card = new SolvaneSettingCard(title, ctx.widget);
    card->setObjectName(key);
    // With the default empty description, as for the passkey and email cards, setDescription is
    // not called at all.
    if (!description.isEmpty())
        card->setDescription(description);
    card->addRow(new Body(ctx.container));
    return card;
}

QWidget *passkeyLoginCard(const SettingsContext &ctx)
{
    return securityCard<PasskeyLoginBody>(ctx, QStringLiteral("security-passkey-login-card"),
                                          QStringLiteral("Sign in with passkey"));
}

QWidget *approvalDevicesCard(const SettingsContext &ctx)
{
    return securityCard<ApprovalDevicesBody>(
        ctx, QStringLiteral("security-approvers-card"), QStringLiteral("Devices that can approve"),
        QStringLiteral("A device can approve requests from your other devices once you've signed in or "
                       "verified with a passkey on it."));
}

QWidget *mobileNumberCard(const SettingsContext &ctx)
{
    return securityCard<MobileNumberBody>(
        ctx, QStringLiteral("security-phone-card"), QStringLiteral("Mobile number"),
        QStringLiteral("A texted code backs up your passkey. Your on-call text number is used automatically; "
                       "a manager can also add one from the Team page."));
}

QWidget *emailCodesCard(const SettingsContext &ctx)
{
    return securityCard<EmailCodesBody>(ctx, QStringLiteral("security-email-card"),
                                        QStringLiteral("Email codes"));
}

} // namespace

SettingsSectionRef securitySection()
{
    // The lambda runs on the first call only; later calls return the same pointer. Initialising a
    // function-local static is thread-safe in C++.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("security");
        s.title = QStringLiteral("Sign-in & verification");
        s.icon = u'\uE1FF';
        s.description = QStringLiteral("Passkeys, codes and the devices that can verify it is you.");
        s.group = SettingsGroup::identity;
        s.order = 1;
        // Hidden while an administrator views the app as someone else.
        s.visible = &securitySectionVisibleProvider;
        // Blocks are appended in this order, each with its column: start gets the entry block and
        // the mobile number, end gets passkey login, approval devices and email codes.
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{securityEntryBlock}});
        s.blocks.push_back({nullptr, SettingsColumn::end, SettingsCustomBlock{passkeyLoginCard}});
        s.blocks.push_back({nullptr, SettingsColumn::end, SettingsCustomBlock{approvalDevicesCard}});
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{mobileNumberCard}});
        s.blocks.push_back({nullptr, SettingsColumn::end, SettingsCustomBlock{emailCodesCard}});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
