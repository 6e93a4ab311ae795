#pragma once

#include "app/core/sites/site.h"
#include "app/domain/entities/vo_claims.h"

#include <QDateTime>
#include <QString>

#include <boost/json/value.hpp>

#include <chrono>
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
    // When the backend ends the session. Sessions read from the backend always
    // carry one (the epoch when it sent none); an invalid instant means untimed.
    QDateTime expiresAt;

    // The backend's impersonation state as a session; none when it is not
    // active, is no object, or names nobody: a session without a user name
    // would send an empty "X-Acting-As" while every screen says "viewing as".
    static std::optional<ActingAs> fromState(const boost::json::value &state);

    // The trimmed name when it is not blank, else the e-mail.
    QString displayName() const;
    // expiresAt - now, never negative.
    std::chrono::milliseconds timeLeft(const QDateTime &now) const;
    // Whole seconds left, in minutes rounded up; 0 only when nothing is left.
    int minutesLeft(const QDateTime &now) const;
    // How long until minutesLeft gives another number; none once nothing is
    // left. Texts that show the minutes redraw then, so they all agree.
    std::optional<std::chrono::milliseconds> untilMinutesLeftChange(const QDateTime &now) const;
    // "Super admin", else the role at the slug ("Client admin", "Manager",
    // "Operator"), else "No role here".
    QString roleLabelAt(const std::optional<QString> &slug) const;

    bool operator==(const ActingAs &) const = default;
};

// Why a view-as session ended.
enum class ActingStopCause { stopped, expired, signedOut };

// "You're viewing as <name> — actions are off while viewing as someone. Turn them on in Settings › Admin tools."
QString actingReadOnlyMessage(const QString &displayName);

} // namespace vo
