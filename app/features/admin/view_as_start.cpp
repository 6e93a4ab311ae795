/*
 * Runs a view-as start as one coroutine, from the confirm dialog through the busy mark to the
 * notifier's start call, and turns a failure into snack bar words.
 */
#include "app/features/admin/view_as_start.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/team_error_text.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/admin/view_as_confirm.h"

namespace vo {

QString viewAsErrorText(const std::exception_ptr &error)
{
    if (dynamic_cast<const ApiException *>(appExceptionOf(error).get()))
        return QStringLiteral("Couldn't start viewing as them. Try again.");
    return teamErrorText(error);
}

QCoro::Task<> startViewingAs(QPointer<QWidget> context, reactive::Container *container, QString displayName,
                             ViewAsBusy busy, QString username, std::optional<QString> rolesLine)
{
    const std::optional<ViewAsConfirmation> confirmed =
        co_await showViewAsConfirm(context, displayName, std::move(rolesLine));
    // The dialog may stay open longer than the widget behind it lives, so the QPointer is tested
    // again after the await, before the snack host is looked up from it.
    if (!confirmed || !context)
        co_return;
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(context);
    if (busy)
        busy(username);
    // A failure ends in the catch, so the unmark below runs after success and failure alike.
    try {
        QCoro::Task<> start = container->notifier(actingAsProvider).start(username, confirmed->reason);
        co_await start;
    } catch (...) {
        if (snack)
            snack->show(viewAsErrorText(std::current_exception()));
    }
    if (busy)
        busy(std::nullopt);
}

} // namespace vo
