#pragma once

// What a write of personal routing means to change, and what the document
// read again says of it when the write's answer was lost: a write is sent
// once, so a lost answer is told by what the backend holds afterwards, never
// by sending it again.

#include "app/features/notify/notify_self.h"

#include <QString>

#include <optional>
#include <vector>

namespace vo {

struct NotifyWrite {
    enum class Kind { addMethod, verify, resend, setRules, rename, setStatusUpdates, deleteMethod, setPush };
    Kind kind = Kind::rename;
    QString methodId;            // every kind but addMethod and setPush
    QString channel;             // addMethod
    QString label;               // addMethod: the name typed; rename: the new name
    std::vector<qint64> minutes; // setRules
    bool on = false;             // setStatusUpdates, setPush
};

struct NotifyReadBack {
    enum class Verdict { done, notDone, cannotTell };
    Verdict verdict = Verdict::cannotTell;
    // done: the method as it now stands (for addMethod, the one added; for
    // setPush, the push route when the document lists one).
    std::optional<NotifyMethod> method;
    bool operator==(const NotifyReadBack &) const = default;
};

// `before`: the document shown when the write was sent, none when none was.
NotifyReadBack notifyReadBackOf(const NotifyWrite &write, const std::optional<NotifySelf> &before,
                                const NotifySelf &after);

// What the user reads when the document shows the write did not land.
QString notifyNotDoneText(const NotifyWrite &write, const std::optional<NotifySelf> &before);
// ... when it cannot be told: `listReadAgain` whether the list shown is the one
// just read, or what was shown before because the read failed too.
QString notifyUnconfirmedText(const NotifyWrite &write, const std::optional<NotifySelf> &before,
                              bool listReadAgain);
// A server failure (a status of 500 or above, a gateway's aside) that gave no sentence of its own.
QString notifyServerFaultText();

} // namespace vo
