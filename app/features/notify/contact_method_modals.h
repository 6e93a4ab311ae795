#pragma once

// The sheets with which a user works on one personal contact method: what it
// does now and what can be done with it, adding one, its timing, its name,
// and proving it reaches them with a code. Every sheet is an adaptive modal
// that closes with the user's choice, or none when dismissed; only the
// verification sheet writes, and it does so through the site's SelfNotify.

#include "app/features/notify/notify_self.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

enum class MethodSheetAction { setTiming, rename, verify, toggleStatusUpdates, remove };
// "MethodSheetAction.setTiming" and so on.
QString methodSheetActionName(MethodSheetAction action);

// How verification starts: a code went out, the method was saved but no code
// went out, or the method was switched off and needs a new code.
enum class VerifyStart { codeSent, sendFailed, needsNewCode };
// "VerifyStart.codeSent" and so on.
QString verifyStartName(VerifyStart start);

struct AddMethodResult {
    QString label; // the name, trimmed
    QString value; // the destination as typed, trimmed; the prefix is not part of it
    bool operator==(const AddMethodResult &) const = default;
};

// Parts carry the keys "method-sheet" (the body), "method-sheet-state",
// "method-sheet-code", "method-sheet-timing", "method-sheet-rename",
// "method-sheet-status-updates" and "method-sheet-remove".
QCoro::Task<std::optional<MethodSheetAction>> showMethodSheet(QWidget *context, NotifyMethod method,
                                                              NotifySelf document, QString siteName);

// Parts: "add-method-sheet", the fields "add-method-destination" and
// "add-method-name" (with their "-hint", "-error" and "-prefix" lines), and
// the buttons "add-method-cancel" and "add-method-submit".
QCoro::Task<std::optional<AddMethodResult>> showAddMethodSheet(QWidget *context, NotifyChannel channel,
                                                               NotifySelf document, QString siteName);

// Parts: "fires-sheet", "fires-sheet-current" (timing set outside the app),
// "fires-sheet-preset-0" to "-4" and "fires-sheet-cancel".
QCoro::Task<std::optional<std::vector<qint64>>> showFiresSheet(QWidget *context, std::vector<qint64> current,
                                                               QString label);

// The new name, trimmed. Parts: "rename-sheet", the field "rename-name",
// "rename-cancel" and "rename-save".
QCoro::Task<std::optional<QString>> showRenameMethodSheet(QWidget *context, QString currentLabel,
                                                          QString display);

struct VerifySheetArgs {
    QString channel; // "sms", "email", …
    QString site;    // slug
    std::optional<QDateTime> cooldownEndsAt;
    QString display; // the destination as the user knows it
    bool isNew = false;
    QString methodId;
    QString siteName;
    VerifyStart start = VerifyStart::codeSent;
};

// True when closed with "Close" after a verification, false with "Not now",
// none when dismissed. Reads "now" through notifyClockProvider and ticks on
// appTimersProvider. Parts: "verify-sheet", "verify-intro", the field
// "verify-code", "verify-cooldown", "verify-error", "verify-info", the
// buttons "verify-not-now", "verify-resend" and "verify-check", and once a
// code was accepted "verify-result", "verify-close" and "verify-route".
QCoro::Task<std::optional<bool>> showVerifyCodeSheet(QWidget *context, reactive::Container &container,
                                                     VerifySheetArgs args);

} // namespace vo
