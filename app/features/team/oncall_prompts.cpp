#include "app/features/team/oncall_prompts.h"

namespace vo {

const reactive::Provider<std::shared_ptr<OnCallPrompts>> onCallPromptsProvider =
    reactive::Provider<std::shared_ptr<OnCallPrompts>>::required(
        QStringLiteral("onCallPromptsProvider"),
        QStringLiteral("onCallPromptsProvider must be bound by the on-call sheets"));

} // namespace vo
