/*
 * Derives from the sign-in session and the view-as session who the application is shown for and
 * which claims count. The real claims and the super-admin flag follow the sign-in alone, while the
 * effective identity and claims ask the view-as session first and fall back on the sign-in. The
 * providers watch one another, so a change in either session passes down to the known people and
 * the rights without a call.
 */
#include "app/core/session/session_providers.h"

#include "app/core/session/acting_as_providers.h"

namespace vo {

const reactive::Provider<reactive::AsyncValue<AuthState>> sessionStateProvider =
    reactive::Provider<reactive::AsyncValue<AuthState>>::required(
        QStringLiteral("sessionStateProvider"),
        QStringLiteral("sessionStateProvider must be bound to the session at start-up"));

// The result is a pointer into the session's value, not a copy, so callers keep the session in a
// local for as long as they read through it.
const Authenticated *signedInSessionOf(const reactive::AsyncValue<AuthState> &session)
{
    const AuthState *state = session.valueOrNull();
    return state ? std::get_if<Authenticated>(state) : nullptr;
}

QString sessionSubjectOf(const reactive::AsyncValue<AuthState> &session)
{
    const Authenticated *signedIn = signedInSessionOf(session);
    if (!signedIn)
        return {};
    return signedIn->subject.isEmpty() ? signedIn->email : signedIn->subject;
}

const reactive::Provider<std::optional<VoClaims>>
    realClaimsProvider(QStringLiteral("realClaimsProvider"), [](reactive::Ref &ref) {
        // While the session reloads (or a reload failed) its last value holds.
        const auto session = ref.watch(sessionStateProvider);
        const Authenticated *signedIn = signedInSessionOf(session);
        return signedIn ? std::optional<VoClaims>(signedIn->claims) : std::nullopt;
    });

const reactive::Provider<bool> realSuperAdminProvider(QStringLiteral("realSuperAdminProvider"),
                                                      [](reactive::Ref &ref) {
                                                          const auto claims = ref.watch(realClaimsProvider);
                                                          return claims && claims->superAdmin;
                                                      });

const reactive::Provider<std::optional<EffectiveIdentity>>
    effectiveIdentityProvider(QStringLiteral("effectiveIdentityProvider"), [](reactive::Ref &ref) {
        // The view-as session returns early, so the sign-in session is not watched in a run that
        // finds one.
        if (const std::optional<ActingAs> acting = ref.watch(actingAsProvider))
            return std::optional<EffectiveIdentity>({acting->email, acting->name, acting->username});
        const auto session = ref.watch(sessionStateProvider);
        // The subject is passed on as it stands: unlike in sessionSubjectOf, the e-mail does not
        // replace an empty one.
        if (const Authenticated *signedIn = signedInSessionOf(session))
            return std::optional<EffectiveIdentity>({signedIn->email, signedIn->name, signedIn->subject});
        return std::optional<EffectiveIdentity>();
    });

const reactive::Provider<std::optional<VoClaims>>
    viewAsClaimsProvider(QStringLiteral("viewAsClaimsProvider"), [](reactive::Ref &ref) {
        const std::optional<ActingAs> acting = ref.watch(actingAsProvider);
        return acting ? std::optional<VoClaims>(acting->claims) : std::nullopt;
    });

const reactive::Provider<std::optional<VoClaims>>
    voClaimsProvider(QStringLiteral("voClaimsProvider"), [](reactive::Ref &ref) {
        // One set of claims replaces the other whole and they are never merged. A super
        // administrator viewing a plain user is therefore checked as that plain user.
        if (auto viewed = ref.watch(viewAsClaimsProvider))
            return viewed;
        return ref.watch(realClaimsProvider);
    });

const reactive::Provider<QHash<QString, QString>> sitePeopleNamesProvider(
    QStringLiteral("sitePeopleNamesProvider"), [](reactive::Ref &) { return QHash<QString, QString>(); });

const reactive::Provider<KnownPeople> knownPeopleProvider(QStringLiteral("knownPeopleProvider"), [](reactive::Ref &ref) {
    KnownPeople people;
    // This assigns the whole map, so it must come before the viewer is added; done afterwards it
    // would discard what the map already held.
    people.namesByEmail = ref.watch(sitePeopleNamesProvider);
    if (const std::optional<EffectiveIdentity> me = ref.watch(effectiveIdentityProvider)) {
        people.viewerEmail = me->email;
        people.viewerName = personName(me->name);
        people.add(me->email, me->name);
    }
    return people;
});

} // namespace vo
