/*
 * Supplies the default OnCallPrompts by calling makeOnCallSheetPrompts, so code that reads the
 * provider needs no dependency on the sheets.
 */
#include "app/features/team/oncall_prompts.h"

#include "app/features/team/oncall_modals.h"

namespace vo {

const reactive::Provider<std::shared_ptr<OnCallPrompts>> onCallPromptsProvider =
    reactive::Provider<std::shared_ptr<OnCallPrompts>>(QStringLiteral("onCallPromptsProvider"),
                                                       [](reactive::Ref &) { return makeOnCallSheetPrompts(); });

} // namespace vo
