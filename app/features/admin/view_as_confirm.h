#pragma once

// The question before a view-as session starts: who, what they can see, and
// an optional reason that the backend records.

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace vo {

struct ViewAsConfirmation {
    std::optional<QString> reason; // trimmed; none when left empty
};

inline constexpr int kViewAsReasonMaxLength = 200;

// "View as <name>?"
QString viewAsConfirmTitle(const QString &displayName);

// None when the sheet was dismissed or cancelled.
QCoro::Task<std::optional<ViewAsConfirmation>> showViewAsConfirm(QWidget *context, QString displayName,
                                                                 std::optional<QString> rolesLine);

} // namespace vo
