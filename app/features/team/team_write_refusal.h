#pragma once

// The shared demo account may look at everything but change no site's team
// or on-call setup: every such write asks here first, and sends nothing when
// the answer is true.

#include "lib/reactive/reactive.h"

class QWidget;

namespace vo {

// True (and the explanation is on the snack bar of context's window for
// 4 s) while the demo session is active; false, showing nothing, otherwise.
bool refuseTeamWriteOnDemo(QWidget *context, reactive::Container &container);

} // namespace vo
