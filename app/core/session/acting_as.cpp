/*
 * Reads the backend's impersonation state into a session value and answers the questions screens
 * ask of it: whom to name, which role applies and how long is left. Parsing rejects a state that
 * names nobody but tolerates other gaps with defaults. The time methods build on timeLeft and take
 * the current time as an argument, so one `now` gives consistent answers.
 */
#include "app/core/session/acting_as.h"

#include "app/domain/entities/inert_text.h"
#include "app/domain/entities/person_name.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <boost/json.hpp>

namespace vo {

namespace {

// A wire instant in UTC; anything unreadable is the epoch, so such a session
// ends at once.
QDateTime instantOr0(const json::Reader &value)
{
    if (const auto text = value.textOrNone())
        if (const auto at = wiretime::parseIsoInstant(*text))
            return *at;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Missing gives the empty text; other values their text form.
QString loose(const json::Reader &value)
{
    return value.text();
}

} // namespace

std::optional<ActingAs> ActingAs::fromState(const boost::json::value &state)
{
    const json::Reader root(state);
    // "active" must be the JSON value true; a text or number in its place means no session.
    if (!root["active"].exactlyTrue() || !root["target"].isObject())
        return std::nullopt;
    const json::Reader target = root["target"];
    ActingAs acting;
    acting.username = loose(target["username"]);
    if (acting.username.trimmed().isEmpty())
        return std::nullopt;
    acting.email = loose(target["email"]);
    acting.name = personName(target["name"].nonEmptyText());
    // Only an explicit false disables the account; a missing or non-boolean value counts as
    // enabled.
    acting.enabled = !(target["enabled"].isBool() && !target["enabled"].boolean());
    if (target["claims"].isObject())
        acting.claims = parseVoClaims(*target["claims"].raw());
    // parseClients is given an object with the list under "clients", so the bare array is wrapped
    // first.
    if (target["sites"].isArray())
        acting.sites = parseClients(boost::json::object{{"clients", *target["sites"].raw()}});
    acting.allowActions = root["allow_actions"].exactlyTrue();
    acting.expiresAt = instantOr0(root["expires_at"]);
    return acting;
}

QString ActingAs::displayName() const
{
    return personDisplayName(name, email);
}

// An invalid expiresAt also gives 0, because msecsTo returns 0 for it. Callers must test isValid()
// to tell an untimed session from an ended one.
std::chrono::milliseconds ActingAs::timeLeft(const QDateTime &now) const
{
    const qint64 left = now.msecsTo(expiresAt);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

int ActingAs::minutesLeft(const QDateTime &now) const
{
    const qint64 ms = timeLeft(now).count();
    if (ms == 0)
        return 0;
    // Fractions of a second are dropped before rounding up: 61000 ms is 61 s and gives 2, 60999 ms
    // is 60 s and gives 1, and 999 ms gives 0.
    const qint64 seconds = ms / 1000;
    return int((seconds + 59) / 60);
}

std::optional<std::chrono::milliseconds> ActingAs::untilMinutesLeftChange(const QDateTime &now) const
{
    const qint64 ms = timeLeft(now).count();
    const int minutes = minutesLeft(now);
    if (minutes == 0)
        return std::nullopt; // under a second left: it reads 0 until the end
    // The count drops when the whole seconds left reach 60 × (minutes − 1),
    // that is when fewer than 60 × (minutes − 1) + 1 seconds remain.
    const qint64 below = (qint64(minutes - 1) * 60 + 1) * 1000;
    // The extra millisecond steps just past the boundary. With 150000 ms left the count is 3 and
    // `below` is 121000, so the wait is 29001 ms; 120999 ms then remain, which reads as 2.
    return std::chrono::milliseconds(ms - below + 1);
}

QString ActingAs::roleLabelAt(const std::optional<QString> &slug) const
{
    // A super admin is labelled so at any slug, even when none is given.
    if (claims.superAdmin)
        return QStringLiteral("Super admin");
    if (slug)
        if (const auto role = claims.roleFor(*slug))
            return roleLabel(*role);
    return QStringLiteral("No role here");
}

QString actingReadOnlyMessage(const QString &displayName)
{
    return QStringLiteral("You're viewing as ") + displayName +
           QStringLiteral(" \u2014 actions are off while viewing as someone. Turn them on in Settings \u203a "
                          "Admin tools.");
}

} // namespace vo
