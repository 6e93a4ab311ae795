#pragma once

// Per-request options the backend chain reads from a request's extra map.

#include "lib/http/request.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace vo {

inline constexpr auto kActingAsExtraKey = "solvane.actingAs";

// True when the request runs as the real user even during a view-as session:
// its extra map holds "solvane.actingAs" = false exactly.
bool isActorOnly(const http::Request &request);
// Extra options that make a request actor-only.
QVariantMap actorOnlyOptions();

// Extra options that tie a request to one identity, for work kept and sent
// later (a queued field report): as the viewed user of that name, or, with
// none, as oneself (actor-only). A request tied to a viewed user goes out only
// while a view-as session of that very user is current.
QVariantMap sentAsOptions(const std::optional<QString> &viewedUser);
// The viewed user a request is tied to: a non-empty text under "solvane.actingAs".
std::optional<QString> tiedActingAs(const http::Request &request);

// A request tied to a viewed user met another identity (another session, or
// none): it ended unsent. It travels as the inner error of its transport error.
class ActingIdentityChanged : public std::runtime_error {
public:
    ActingIdentityChanged() : std::runtime_error("the request was not sent: the view-as identity changed") {}
};

inline constexpr auto kRefusalAnswersExtraKey = "solvane.refusalAnswers";

// Extra options for a request whose 401 is its answer: the token is not
// refreshed for it, nor the session ended, so that a read can tell whether the
// backend still takes the signed-in account (after its deletion was asked).
QVariantMap refusalAnswersOptions();
bool refusalAnswers(const http::Request &request);

inline constexpr auto kSessionExtraKey = "solvane.session";

// Extra options that tie a request to the signed-in user of that subject
// (empty: to nobody signed in): it carries only that user's token. The
// backend chains tie every request to whoever is signed in when it is sent;
// work kept and sent later (a queued field report) ties it to whoever made it.
QVariantMap sentByOptions(const QString &subject);
// The signed-in user a request is tied to; none when it is tied to nobody yet.
std::optional<QString> tiedSession(const http::Request &request);

// A request tied to one signed-in user met another (or nobody): it ended
// unsent, before any token was put on it. It travels as the inner error of
// its transport error.
class SessionIdentityChanged : public std::runtime_error {
public:
    SessionIdentityChanged() : std::runtime_error("the request was not sent: another user is signed in") {}
};

} // namespace vo
