#pragma once

// Who the user is signed in as (or viewing as), with their role at the active
// site, and the way to sign out of this device.

#include "app/design_system/theme/themed_widget.h"
#include "app/domain/entities/vo_claims.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <optional>

namespace vo {

class SolvaneIdentityHeader;

// The e-mail with a zero-width space before its last "@", so a narrow layout
// can break there; unchanged without an "@" or when it starts with one.
QString wrappableEmail(const QString &email);

// "Operator", "Manager", "Client admin".
QString roleLabel(VoRole role);

struct AccountIdentity {
    bool acting = false;
    QString email;
    std::optional<VoRole> role;
    std::optional<QString> siteName;
    bool superAdmin = false; // shown only for the user's own identity
};

// "Signed in as jo@example.com, Manager, at North Works"
QString accountIdentityLabel(const AccountIdentity &identity);

class AccountSection final : public ThemedWidget {
    Q_OBJECT
public:
    explicit AccountSection(reactive::Container &container, QWidget *parent = nullptr);

private:
    void refresh();

    reactive::Container &m_container;
    QWidget *m_headerSlot;
    SolvaneIdentityHeader *m_header = nullptr;
};

} // namespace vo
