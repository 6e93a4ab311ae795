#pragma once

class QLayout;
class QWidget;

namespace vo {

// Takes a replaced view out of sight and deletes it once the event that
// replaced it (possibly its own tap) has been handled; its keys are cleared
// at once so lookups find only the new view.
void retireView(QWidget *view);

// Takes every item out of the layout, retiring the views among them: the
// layout is empty at once, ready for what replaces them.
void retireLayoutItems(QLayout *layout);

} // namespace vo
