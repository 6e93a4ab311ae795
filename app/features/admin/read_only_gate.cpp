#include "app/features/admin/read_only_gate.h"

#include "app/core/session/acting_as_providers.h"

namespace vo {

std::optional<ActingReadOnlyException> actingReadOnlyRefusal(const std::optional<ActingAs> &session)
{
    if (!session || session->allowActions)
        return std::nullopt;
    return ActingReadOnlyException(actingReadOnlyMessage(session->displayName()));
}

void requireActionsAllowed(const std::optional<ActingAs> &session)
{
    if (auto refusal = actingReadOnlyRefusal(session))
        throw *refusal;
}

void requireActionsAllowedBy(const std::function<std::optional<ActingAs>()> &readSession)
{
    requireActionsAllowed(readSession ? readSession() : std::nullopt);
}

std::optional<QString> actionsOffReason(const std::optional<ActingAs> &session)
{
    if (const auto refusal = actingReadOnlyRefusal(session))
        return refusal->message();
    return std::nullopt;
}

const reactive::Provider<std::optional<QString>> actionsOffReasonProvider =
    reactive::Provider<std::optional<QString>>(
        QStringLiteral("actionsOffReasonProvider"),
        [](reactive::Ref &ref) { return actionsOffReason(ref.watch(actingAsProvider)); });

} // namespace vo
