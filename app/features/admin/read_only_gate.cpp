/*
 * Decides whether a view-as session may write, and carries that one decision to operations and
 * buttons. actingReadOnlyRefusal() holds the rule; the throwing checks and the reason text are
 * both derived from it, so what a disabled button says matches what the gate would throw.
 */
#include "app/features/admin/read_only_gate.h"

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_button.h"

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
    // An empty function counts as no session, so the write is allowed. The session is read at the
    // call, not earlier.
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

void offerWrite(SolvaneButton &button, std::function<void()> action, const std::optional<QString> &actionsOff)
{
    // All three properties are set on every call, so calling again without a reason clears the
    // earlier tooltip and description.
    button.setOnPressed(actionsOff ? std::function<void()>() : std::move(action));
    button.setToolTip(plainToolTip(actionsOff.value_or(QString())));
    button.setAccessibleDescription(actionsOff.value_or(QString()));
}

} // namespace vo
