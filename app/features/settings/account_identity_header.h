#pragma once

// Who the user is signed in as (or viewing as), with their role at the active
// site: the head of the account page, of the settings hub and of the wide
// settings index.

#include "app/core/session/session_providers.h"
#include "app/core/sites/site.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/domain/entities/vo_claims.h"
#include "app/features/settings/registry/settings_identity_host.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace vo {

class SolvaneIdentityHeader;

// The e-mail with a zero-width space before its last "@", so a narrow layout
// can break there; unchanged without an "@" or when it starts with one.
QString wrappableEmail(const QString &email);

// What the header is shown from.
struct AccountHeaderInput {
    SettingsIdentityPlacement placement = SettingsIdentityPlacement::onPage;
    bool acting = false;
    std::optional<EffectiveIdentity> identity;
    std::optional<VoClaims> claims; // the effective claims
    std::optional<Site> site;       // the active site
    bool realSuperAdmin = false;    // the signed-in user's own flag
};

struct AccountPill {
    QString label;
    RoleEmphasis emphasis = RoleEmphasis::neutral;
    bool operator==(const AccountPill &) const = default;
};

// What the header shows.
struct AccountHeaderLook {
    QString firstLine;
    std::optional<QString> secondLine;
    std::vector<AccountPill> pills;
    QString semanticLabel;  // "Signed in as Jo Park, jo@example.com, Manager, at North Works"
    QString avatarName;     // the avatar's colour follows it
    QString avatarMonogram; // from the person's name when they have one, as on every screen
    bool operator==(const AccountHeaderLook &) const = default;
};

AccountHeaderLook accountHeaderFor(const AccountHeaderInput &input);

// The identity header of the account section. It finds where it is shown
// through the nearest SettingsIdentityHost (its own page without one) and
// follows the host's selection.
class AccountIdentityHeader final : public ThemedWidget {
    Q_OBJECT
public:
    explicit AccountIdentityHeader(reactive::Container &container, QWidget *parent = nullptr);

    const AccountHeaderLook &look() const { return m_look; }

protected:
    bool event(QEvent *e) override;

private:
    void findHost();
    void refresh();

    reactive::Container &m_container;
    QPointer<SettingsIdentityHost> m_host;
    QMetaObject::Connection m_hostChanged;
    SolvaneIdentityHeader *m_header = nullptr;
    AccountHeaderLook m_look;
};

} // namespace vo
