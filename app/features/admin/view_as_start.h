#pragma once

// The one way a view-as session starts from a screen: confirm (with an
// optional reason), mark the person busy, start, say what went wrong, unmark.
// The view-as picker, the team hub and the partner roster use it.

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

// "Couldn't start viewing as them. Try again." for an API error, else the team wording.
QString viewAsErrorText(const std::exception_ptr &error);

using ViewAsBusy = std::function<void(std::optional<QString> username)>;

QCoro::Task<> startViewingAs(QPointer<QWidget> context, reactive::Container *container, QString displayName,
                             ViewAsBusy busy, QString username, std::optional<QString> rolesLine = std::nullopt);

} // namespace vo
