#pragma once

// Proving that the mobile number on the account is the user's: the backend
// texts a code to it and the user types the code back.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

// Opens the sheet over `context`'s window and sends a code at once; true when
// the number was verified, false when the sheet was left or dismissed.
QCoro::Task<bool> showPhoneVerifySheet(QWidget *context, reactive::Container &container, QString maskedNumber);

} // namespace vo
