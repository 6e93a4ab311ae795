#pragma once

// The calls of the verification sheet's code entry: the site's SelfNotify
// checks the code and sends a new one, and a refusal is worded as the sheet
// words it (a wrong code with the tries it leaves, a new code's wait).

#include "app/design_system/components/controls/code_entry_flow.h"
#include "app/features/notify/notify_self.h"

#include <QString>

#include <functional>

namespace reactive {
class Container;
}

namespace vo {

class NotifyException;

// `onVerified` and `onResent` are told first, before the entry shows the
// outcome; `onResent` learns whether the same code was sent again.
CodeEntryCalls verifyCodeCalls(reactive::Container &container, QString site, QString methodId,
                               std::function<void(const NotifyMethod &)> onVerified,
                               std::function<void(bool sameCode)> onResent);

// A refused code: the backend's words, with the tries left when it says.
QString verifyErrorText(const NotifyException &e);

} // namespace vo
