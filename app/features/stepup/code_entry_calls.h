#pragma once

// The calls of a step-up code entry, as the shared code-entry flow takes
// them: its owner's check and resend, a wait counted from the step-up clock,
// and failures worded as the step-up screens word them.

#include "app/design_system/components/controls/code_entry_flow.h"
#include "app/features/stepup/code_entry_body.h"

#include <QDateTime>

#include <functional>

namespace vo {

CodeEntryCalls stepUpCodeEntryCalls(const CodeEntryOptions &options, std::function<QDateTime()> now,
                                    async::TimerSource *timers);

} // namespace vo
