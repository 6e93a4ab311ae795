/*
 * Builds the account page from two cards: one says whose identity is in effect, the other holds
 * the sign-out and delete rows. The constructor creates the cards once; refresh() then replaces
 * just the identity header inside m_headerSlot. It runs once at the end of construction and again
 * when the auth state, the acting-as identity or the active site changes. Each run gathers an
 * AccountIdentity from those three providers, and the accessible label and the pills are derived
 * from that one value. The two rows start coroutines, so a tap returns before the work is
 * finished.
 */
#include "app/features/settings/account_section.h"

#include "app/design_system/components/solvane_avatar.h"
#include "app/design_system/components/solvane_member_row.h"
#include "app/design_system/components/solvane_setting_row.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/settings/account_deletion_sheet.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vo {

QString wrappableEmail(const QString &email)
{
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    // Covers both unchanged cases: lastIndexOf gives -1 when there is no "@" and 0 when the text
    // starts with one.
    if (at <= 0)
        return email;
    return email.left(at) + QChar(0x200B) + email.mid(at);
}

QString roleLabel(VoRole role)
{
    switch (role) {
    case VoRole::clientAdmin:
        return QStringLiteral("Client admin");
    case VoRole::manager:
        return QStringLiteral("Manager");
    // Leaves the switch for the return below it, so a value outside the enum also reads
    // "Operator", the lowest wording, and the function has a result on every path.
    case VoRole::operatorRole:
        break;
    }
    return QStringLiteral("Operator");
}

QString accountIdentityLabel(const AccountIdentity &identity)
{
    QString label = identity.acting             ? QStringLiteral("Viewing as ") + identity.email
                    : !identity.email.isEmpty() ? QStringLiteral("Signed in as ") + identity.email
                                                : QStringLiteral("Signed in");
    if (identity.role)
        label += QStringLiteral(", ") + roleLabel(*identity.role);
    if (identity.siteName)
        label += QStringLiteral(", at ") + *identity.siteName;
    // refresh() leaves superAdmin as the session set it even while acting, so this test is what
    // keeps the user's own flag out of the label for somebody else's identity.
    if (identity.superAdmin && !identity.acting)
        label += QStringLiteral(", super admin");
    return label;
}

namespace {

RoleEmphasis emphasisOf(VoRole role)
{
    switch (role) {
    case VoRole::clientAdmin:
        return RoleEmphasis::primary;
    case VoRole::manager:
        return RoleEmphasis::secondary;
    case VoRole::operatorRole:
        break;
    }
    return RoleEmphasis::neutral;
}

// The hold is not read. As a by-value parameter it lives in the coroutine's frame, so what it owns
// stays alive until logout() has finished, even if the section that was tapped is gone by then.
QCoro::Task<> signOut(AuthNotifier *notifier, std::shared_ptr<void> hold)
{
    co_await notifier->logout();
}

} // namespace

AccountSection::AccountSection(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("solvane-account-section"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(voSpacing(this).lg));

    auto *identityCard = new SolvaneSettingCard(QString(), this);
    // A fixed place in the card: refresh() swaps the header within it, so the card's own rows need
    // not be rebuilt.
    m_headerSlot = new QWidget(identityCard);
    auto *slotLayout = new QVBoxLayout(m_headerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    identityCard->addRow(m_headerSlot);
    layout->addWidget(identityCard);

    auto *actions = new SolvaneSettingCard(QStringLiteral("Account"), this);
    auto *signOutRow = new SolvaneSettingRow(QStringLiteral("Sign out"), actions);
    signOutRow->setObjectName(QStringLiteral("solvane-account-sign-out"));
    signOutRow->setSubtitle(QStringLiteral("On this device only"));
    signOutRow->setKind(SolvaneRowKind::action);
    signOutRow->setLeadingGlyph(icons::logOut);
    signOutRow->setOnTap([this] {
        AuthNotifier &notifier = m_container.notifier(authProvider);
        async::spawn(signOut(&notifier, notifier.hold()), QStringLiteral("sign-out"));
    });
    actions->addRow(signOutRow);
    auto *deleteRow = new SolvaneSettingRow(QStringLiteral("Delete account"), actions);
    deleteRow->setObjectName(QStringLiteral("solvane-account-delete"));
    deleteRow->setSubtitle(QStringLiteral("We will ask you to confirm first"));
    deleteRow->setKind(SolvaneRowKind::action);
    deleteRow->setOnTap([this] {
        async::spawn(showAccountDeletion(m_container, this), QStringLiteral("account-deletion"));
    });
    actions->addRow(deleteRow);
    layout->addWidget(actions);
    layout->addStretch(1);

    reactive::listen(
        container, authProvider, this, [this](const auto &) { refresh(); }, false);
    reactive::listen(
        container, actingAsProvider, this, [this](const auto &) { refresh(); }, false);
    reactive::listen(
        container, activeSiteProvider, this, [this](const auto &) { refresh(); }, false);
    refresh();
}

void AccountSection::refresh()
{
    AccountIdentity identity;
    std::optional<VoClaims> claims;
    // The session is read first and the acting identity laid over it. In the opposite order the
    // signed-in user's e-mail and claims would replace those of the person being viewed. Without
    // an authenticated session the identity stays empty.
    if (const AuthState *state = m_container.read(authProvider).valueOrNull())
        if (const auto *session = std::get_if<Authenticated>(state)) {
            identity.email = session->email;
            identity.superAdmin = session->claims.superAdmin;
            claims = session->claims;
        }
    if (const auto acting = m_container.read(actingAsProvider)) {
        identity.acting = true;
        identity.email = acting->email;
        claims = acting->claims;
    }
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    if (site) {
        identity.siteName = site->name;
        // A role exists only in relation to a site, so it needs both claims and an active site;
        // with either absent, no role is shown. While acting, these are the viewed person's
        // claims.
        if (claims)
            identity.role = claims->roleFor(site->slug);
    }

    // Null on the first run, where delete does nothing. Later it destroys the old header, which
    // also takes it out of the slot's layout, so the slot never shows two.
    delete m_header;
    auto *avatar = new SolvaneAvatar(identity.email.isEmpty() ? QStringLiteral("user") : identity.email,
                                     voSpacing(this).avatarLarge, nullptr);
    m_header = new SolvaneIdentityHeader(
        avatar, identity.email.isEmpty() ? QStringLiteral("Signed in") : identity.email, m_headerSlot);
    m_header->setObjectName(QStringLiteral("solvane-account-identity"));
    m_header->setSemanticLabel(accountIdentityLabel(identity));
    if (identity.siteName)
        m_header->setSubtitle(*identity.siteName);
    // Acting takes the whole tag: role and super admin pills are left out, though the role is
    // still part of the accessible label. Otherwise there are one or two pills, and no tag at all
    // when neither applies.
    if (identity.acting) {
        m_header->setTag(new RolePill(QStringLiteral("Viewing as"), RoleEmphasis::primary));
    } else if (identity.role || identity.superAdmin) {
        auto *pills = new QWidget;
        auto *row = new QHBoxLayout(pills);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(voSpacing(this).xs));
        if (identity.role)
            row->addWidget(new RolePill(roleLabel(*identity.role), emphasisOf(*identity.role)));
        if (identity.superAdmin)
            row->addWidget(new RolePill(QStringLiteral("Super admin"), RoleEmphasis::neutral));
        m_header->setTag(pills);
    }
    m_headerSlot->layout()->addWidget(m_header);
}

} // namespace vo

#include "moc_account_section.cpp"
