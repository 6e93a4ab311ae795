#pragma once

class QWidget;

namespace vo {

// Takes a replaced view out of sight and deletes it once the event that
// replaced it (possibly its own tap) has been handled; its keys are cleared
// at once so lookups find only the new view.
void retireView(QWidget *view);

} // namespace vo
