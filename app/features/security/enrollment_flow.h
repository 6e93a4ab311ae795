#pragma once

// Setting up two-step verification for an account without a passkey: why it
// matters, a passkey on this device, the mobile number that backs it up, and
// a closing confirmation, in one adaptive modal.

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

// Opens the flow over `context`'s window; true only when it ended with "Done"
// after a passkey was created, false when it was left or dismissed.
QCoro::Task<bool> showEnrollmentFlow(QWidget *context, reactive::Container &container,
                                     bool startAtPasskey = false);

// The name offered for a new passkey: the device's label when it is not blank,
// else a name for this kind of client.
QString defaultPasskeyName(const std::optional<QString> &deviceLabel, bool isWeb);

} // namespace vo
