#pragma once

#include "app/core/sites/site.h"
#include "app/domain/entities/vo_claims.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vo {

// An administrator's view-as session: the person being viewed and what is allowed meanwhile.
struct ActingAs {
    QString username; // sent in "X-Acting-As"
    QString email;
    std::optional<QString> name;
    bool enabled = true;
    VoClaims claims;
    SiteList sites; // the viewed user's sites
    bool allowActions = false;
    QDateTime expiresAt;

    // The trimmed name when it is not blank, else the e-mail.
    QString displayName() const;
    bool operator==(const ActingAs &) const = default;
};

// "You're viewing as <name> — actions are off while viewing as someone. Turn them on in Settings › Admin tools."
QString actingReadOnlyMessage(const QString &displayName);

} // namespace vo
