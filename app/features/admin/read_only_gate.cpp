#include "app/features/admin/read_only_gate.h"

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

} // namespace vo
