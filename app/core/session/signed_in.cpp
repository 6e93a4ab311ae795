/*
 * Reduces the session to a signed-in flag and to a live identity, and ties what is opened for a
 * user to that identity. A bump turns the subject anna with generation 0 into anna with generation
 * 1, which counts as a new identity just as a sign-out does.
 */
#include "app/core/session/signed_in.h"

#include "app/core/session/session_providers.h"

#include <memory>
#include <stdexcept>

namespace vo {

const reactive::Provider<bool>
    authIsSignedInProvider(QStringLiteral("authIsSignedInProvider"), [](reactive::Ref &ref) {
        return signedInSessionOf(ref.watch(sessionStateProvider)) != nullptr;
    });

const reactive::NotifierProvider<IdentityGeneration> identityGenerationProvider =
    reactive::NotifierProvider<IdentityGeneration>(QStringLiteral("identityGenerationProvider")).keepAlive();

const reactive::Provider<std::optional<LiveIdentity>>
    liveIdentityProvider(QStringLiteral("liveIdentityProvider"), [](reactive::Ref &ref) {
        const QString subject = sessionSubjectOf(ref.watch(sessionStateProvider));
        if (subject.isEmpty())
            return std::optional<LiveIdentity>();
        return std::optional<LiveIdentity>(LiveIdentity{subject, ref.watch(identityGenerationProvider)});
    });

LiveIdentity openForLiveIdentity(reactive::Ref &ref, const char *signedOutMessage, std::function<void()> stop)
{
    const std::optional<LiveIdentity> identity = ref.watch(liveIdentityProvider);
    if (!identity)
        throw std::logic_error(signedOutMessage);
    // The holder is shared because the listener has to empty it, and a lambda's own copies are
    // constant.
    auto pending = std::make_shared<std::function<void()>>(std::move(stop));
    ref.listen(liveIdentityProvider, [pending, built = *identity](const std::optional<LiveIdentity> &now) {
        if (now == built || !*pending)
            return;
        // The holder is emptied before the function runs, so a further change, even one that stop
        // itself sets off, finds nothing left to call.
        std::exchange(*pending, nullptr)();
    });
    return *identity;
}

} // namespace vo
