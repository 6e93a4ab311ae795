/*
 * Shows who is signed in, or who is being viewed as, at the top of the settings. accountHeaderFor
 * works out all texts, pills and the avatar from plain input, without touching a widget.
 * AccountIdentityHeader gathers that input from its providers and from the SettingsIdentityHost
 * above it, and refresh() builds a new header widget whenever one of them changes. The host
 * decides between the narrow index and the page layout, so it is looked up again when the widget
 * is moved or shown.
 */
#include "app/features/settings/account_identity_header.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/domain/entities/person_name.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vo {

QString wrappableEmail(const QString &email)
{
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    // Covers both no @ (-1) and a leading one (0), where there is nothing to split off.
    if (at <= 0)
        return email;
    return email.left(at) + QChar(0x200B) + email.mid(at);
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

} // namespace

// Fills the look in steps: who it is, the spoken label, the two lines, then pills and avatar.
// Missing identity, claims or site only leave out their own parts, down to a bare "Signed in".
AccountHeaderLook accountHeaderFor(const AccountHeaderInput &input)
{
    const QString email = input.identity ? input.identity->email : QString();
    const std::optional<QString> name = input.identity ? personName(input.identity->name) : std::nullopt;
    // A person with a name is named by it, the e-mail beside it, as on every
    // other screen; without one the e-mail says who it is.
    const QString who = !name ? email : email.isEmpty() ? *name : *name + QStringLiteral(", ") + email;
    std::optional<VoRole> role;
    // Roles are held per site, so without an active site there is no role to show, even when
    // claims are known.
    if (input.claims && input.site)
        role = input.claims->roleFor(input.site->slug);
    const std::optional<QString> siteName =
        input.site ? std::optional<QString>(input.site->name) : std::nullopt;
    // The user's own super-admin flag belongs on their own page only, never
    // beside someone they view as.
    const bool showSuperAdmin =
        !input.acting && input.placement == SettingsIdentityPlacement::onPage && input.realSuperAdmin;

    AccountHeaderLook look;
    look.semanticLabel = input.acting     ? QStringLiteral("Viewing as ") + who
                         : !who.isEmpty() ? QStringLiteral("Signed in as ") + who
                                          : QStringLiteral("Signed in");
    if (role)
        look.semanticLabel += QStringLiteral(", ") + roleLabel(*role);
    if (siteName)
        look.semanticLabel += QStringLiteral(", at ") + *siteName;
    if (showSuperAdmin)
        look.semanticLabel += QStringLiteral(", super admin");

    const bool inIndex = input.placement == SettingsIdentityPlacement::inIndex;
    if (name) {
        look.firstLine = *name;
        QStringList below;
        if (!email.isEmpty())
            below << (inIndex ? wrappableEmail(email) : email);
        // The index is narrow: the e-mail alone under the name there.
        if (siteName && (!inIndex || below.isEmpty()))
            below << *siteName;
        if (!below.isEmpty())
            look.secondLine = below.join(QStringLiteral(" \u00b7 "));
    } else if (inIndex && !email.isEmpty()) {
        // With no name in the index the site takes the first line and the e-mail goes below it,
        // where it may wrap.
        look.firstLine = siteName.value_or(QStringLiteral("Signed in"));
        look.secondLine = wrappableEmail(email);
    } else {
        // On the page the e-mail leads and the site follows. The index comes here too when it has
        // no e-mail, and then shows "Signed in" over the site.
        look.firstLine = email.isEmpty() ? QStringLiteral("Signed in") : email;
        look.secondLine = siteName;
    }

    // While viewing as someone, one pill replaces the role, which is then told only in the
    // semantic label.
    if (input.acting) {
        look.pills.push_back({QStringLiteral("Viewing as"), RoleEmphasis::primary});
    } else {
        if (role)
            look.pills.push_back({roleLabel(*role), emphasisOf(*role)});
        if (showSuperAdmin)
            look.pills.push_back({QStringLiteral("Super admin"), RoleEmphasis::neutral});
    }
    // The e-mail goes before the name here, the reverse of the visible lines; the monogram still
    // gets the name as well.
    look.avatarName = !email.isEmpty() ? email : name.value_or(QStringLiteral("user"));
    look.avatarMonogram = SolvaneAvatar::personMonogram(name, look.avatarName);
    return look;
}

AccountIdentityHeader::AccountIdentityHeader(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("account-identity-header"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Ignores the value it is handed, since refresh() reads all the providers again; that lets one
    // generic lambda serve providers of different types.
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(container, isActingProvider, this, changed, false);
    reactive::listen(container, effectiveIdentityProvider, this, changed, false);
    reactive::listen(container, voClaimsProvider, this, changed, false);
    reactive::listen(container, activeSiteProvider, this, changed, false);
    reactive::listen(container, realSuperAdminProvider, this, changed, false);
    // The host comes first, because refresh() takes the placement from it.
    findHost();
    refresh();
}

bool AccountIdentityHeader::event(QEvent *e)
{
    // The builder may make the header before it is placed under its host.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
        const QPointer<SettingsIdentityHost> before = m_host;
        findHost();
        // Rebuilds only for a different host, so that merely showing the widget again costs no new
        // header.
        if (m_host != before)
            refresh();
    }
    return ThemedWidget::event(e);
}

void AccountIdentityHeader::findHost()
{
    SettingsIdentityHost *host = SettingsIdentityHost::maybeOf(parentWidget());
    if (host == m_host)
        return;
    // Cuts the former host off, or its changes would go on refreshing a header that no longer
    // belongs to it. On the first call the connection is empty and this does nothing.
    disconnect(m_hostChanged);
    m_host = host;
    if (host)
        m_hostChanged = connect(host, &SettingsIdentityHost::changed, this, [this] { refresh(); });
}

// Reads everything afresh and replaces the header widget. Without a host the input keeps its
// default placement, and the header gets neither a tap handler nor a selected state.
void AccountIdentityHeader::refresh()
{
    AccountHeaderInput input;
    if (m_host)
        input.placement = m_host->placement();
    input.acting = m_container.read(isActingProvider);
    input.identity = m_container.read(effectiveIdentityProvider);
    input.claims = m_container.read(voClaimsProvider);
    input.site = m_container.read(activeSiteProvider);
    input.realSuperAdmin = m_container.read(realSuperAdminProvider);
    m_look = accountHeaderFor(input);

    const VorantisSpacing &spacing = voSpacing(this);
    auto *avatar = new SolvaneAvatar(m_look.avatarName, spacing.avatarLarge);
    avatar->setMonogram(m_look.avatarMonogram);
    avatar->setPresence(AvatarPresence::active);
    auto *header = new SolvaneIdentityHeader(avatar, m_look.firstLine);
    header->setObjectName(QStringLiteral("solvane-account-identity"));
    header->setSemanticLabel(m_look.semanticLabel);
    if (m_look.secondLine)
        header->setSubtitle(*m_look.secondLine);
    // No pills means no tag at all, rather than an empty widget.
    if (!m_look.pills.empty()) {
        auto *pills = new QWidget;
        auto *row = new QHBoxLayout(pills);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(spacing.xs));
        for (const AccountPill &pill : m_look.pills)
            row->addWidget(new RolePill(pill.label, pill.emphasis));
        header->setTag(pills);
    }
    const bool inIndex = input.placement == SettingsIdentityPlacement::inIndex;
    header->setPadded(inIndex);
    if (m_host) {
        if (m_host->onTap())
            header->setOnTap(m_host->onTap());
        if (inIndex)
            header->setSelected(m_host->selected());
    }

    // Destroying the old header also takes it out of the layout, so the new one is not stacked
    // below it. On the first call m_header has nothing to delete yet.
    delete m_header;
    m_header = header;
    layout()->addWidget(header);
}

} // namespace vo

#include "moc_account_identity_header.cpp"
