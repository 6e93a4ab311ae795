/*
 * Opens the application's modals and turns each one's closing value into the caller's answer. The
 * untyped entry points pick a presentation and pass the builder to one shared coroutine, which
 * opens a route and waits for its result. The confirm question and the two pickers are dialogs
 * built on top of that: their builder lambdas assemble a body, and its buttons or fields end the
 * wait through closeModal. The answer travels as an optional QVariant and is checked for its exact
 * type before it is returned.
 */
#include "app/design_system/components/overlays/solvane_modal.h"

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_calendar.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_time_field.h"
#include "app/design_system/components/overlays/modal_route.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/appearance.h"

#include <QDateTime>
#include <QLabel>

namespace vo {

namespace {

// Everything but the context is taken by value, since the coroutine goes on after its caller's
// temporaries are gone. The context is used only to open the route, never after the wait.
QCoro::Task<std::optional<QVariant>> showRoute(QWidget *context, ModalPresentation presentation,
                                               ModalBuilder builder, ModalTransitionBuilder transition = {})
{
    ModalRoute *route = ModalRoute::open(context, presentation, builder, std::move(transition));
    if (!route)
        co_return std::nullopt;
    // The result is held in a local of the coroutine, so the wait does not depend on the route
    // pointer, which is not touched again.
    const auto done = route->result();
    co_return co_await done;
}

// The frame shared by the confirm question and the pickers; `key` becomes its object name and the
// prefix for the names of its parts.
SolvaneDialog *standardDialog(QWidget *parent, const QString &key)
{
    const auto &sp = voSpacing(parent);
    auto *dialog = new SolvaneDialog(QSizeF(sp.dialogMaxWidth, sp.dialogMaxHeight), parent);
    dialog->setObjectName(key);
    return dialog;
}

// The Cancel and OK pair of the pickers; OK closes with what `value` gives,
// and stays open while it gives none.
void addPickerActions(SolvaneModalBody *body, const QString &key, std::function<std::optional<QVariant>()> value)
{
    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
    cancel->setObjectName(key + QStringLiteral("-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    // The button passes itself so that closeModal can find the modal holding it; without a value
    // this counts as dismissed.
    cancel->setOnPressed([cancel] { closeModal(cancel); });
    auto *ok = new SolvaneButton(QStringLiteral("OK"));
    ok->setObjectName(key + QStringLiteral("-ok"));
    // The handler owns `value` and calls it on each press, so a refused input can be corrected and
    // OK pressed again.
    ok->setOnPressed([ok, value = std::move(value)] {
        if (const std::optional<QVariant> v = value())
            closeModal(ok, *v);
    });
    body->addAction(cancel);
    body->addAction(ok);
}

} // namespace

QCoro::Task<std::optional<QVariant>> showSolvaneDialogValue(QWidget *context, ModalBuilder builder)
{
    return showRoute(context, ModalPresentation::dialog, std::move(builder));
}

QCoro::Task<std::optional<QVariant>> showSolvaneGeneralDialogValue(QWidget *context, ModalBuilder pageBuilder,
                                                                   ModalTransitionBuilder transitionBuilder)
{
    return showRoute(context, ModalPresentation::generalDialog, std::move(pageBuilder),
                     std::move(transitionBuilder));
}

QCoro::Task<std::optional<QVariant>> showSolvaneBottomSheetValue(QWidget *context, ModalBuilder builder)
{
    return showRoute(context, ModalPresentation::bottomSheet, std::move(builder));
}

QCoro::Task<std::optional<QVariant>> showSolvanePageValue(QWidget *context, ModalBuilder builder)
{
    return showRoute(context, ModalPresentation::page, std::move(builder));
}

QCoro::Task<std::optional<QVariant>> showAdaptiveModalValue(QWidget *context, ModalBuilder builder)
{
    // Tested before the builder is wrapped: the lambdas below are never empty, even around an
    // empty builder, so nothing further down could notice it.
    if (!context || !builder)
        return showRoute(nullptr, ModalPresentation::dialog, {});
    // The form factor is read once, at opening; this code does not switch between sheet and dialog
    // afterwards.
    if (formFactorOf(context) == SolvaneFormFactor::compact) {
        return showSolvaneBottomSheetValue(context, [builder](QWidget *parent) -> QWidget * {
            auto *sheet = new SheetWithDismissHandle(parent);
            sheet->setContent(builder(sheet));
            return sheet;
        });
    }
    const auto &sp = voSpacing(context);
    const QSizeF max(sp.dialogMaxWidth, sp.dialogMaxHeight);
    // `max` is captured as a copy because the dialog may be built after the spacing reference has
    // gone out of scope.
    return showSolvaneDialogValue(context, [builder, max](QWidget *parent) -> QWidget * {
        auto *dialog = new SolvaneDialog(max, parent);
        auto *scope = new SolvaneDialogScope(dialog);
        // The scope is put into the dialog before the builder runs, so the content is created
        // under a parent already in place.
        dialog->setChild(scope);
        scope->setChild(builder(scope));
        return dialog;
    });
}

QCoro::Task<bool> showSolvaneConfirm(QWidget *context, SolvaneConfirmSpec question, QString key)
{
    // Named, not a temporary inside co_await (GCC 12 destroys those twice).
    ModalBuilder builder = [question, key](QWidget *parent) -> QWidget * {
        SolvaneDialog *dialog = standardDialog(parent, key);
        auto *body = new SolvaneModalBody(dialog);
        body->setTitle(question.title);
        body->titleLabel()->setObjectName(key + QStringLiteral("-title"));
        body->addParagraph(question.body)->setObjectName(key + QStringLiteral("-body"));
        if (!question.warning.isEmpty())
            body->addParagraph(question.warning, SolvaneModalText::warning)
                ->setObjectName(key + QStringLiteral("-warning"));
        auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
        cancel->setObjectName(key + QStringLiteral("-cancel"));
        cancel->setVariant(SolvaneButtonVariant::secondary);
        // Cancel closes with an explicit false, while a dismissal gives no value; both end up as
        // false for the caller.
        cancel->setOnPressed([cancel] { closeModal(cancel, false); });
        auto *accept = new SolvaneButton(question.confirmLabel);
        accept->setObjectName(key + QStringLiteral("-accept"));
        accept->setLarge(true);
        accept->setOnPressed([accept] { closeModal(accept, true); });
        body->addAction(cancel);
        body->addAction(accept);
        dialog->setChild(body);
        return dialog;
    };
    const std::optional<QVariant> answer = co_await showSolvaneDialogValue(context, std::move(builder));
    // The type is tested before the value because QVariant converts freely: an int 1 would give
    // true from toBool(), but here it counts as false.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<std::optional<QTime>> showSolvaneTimePicker(QWidget *context, QString helpText, QTime initial)
{
    ModalBuilder builder = [helpText, initial](QWidget *parent) -> QWidget * {
        const QString key = QStringLiteral("solvane-time-picker");
        SolvaneDialog *dialog = standardDialog(parent, key);
        auto *body = new SolvaneModalBody(dialog);
        body->setTitle(helpText.isEmpty() ? QStringLiteral("Select time") : helpText);
        // An invalid initial time starts the field at 00:00.
        auto *field = new SolvaneTimeField(key + QStringLiteral("-field"), QStringLiteral("Time"),
                                           initial.isValid() ? initial : QTime(0, 0));
        field->setObjectName(key + QStringLiteral("-time"));
        field->field()->setFocusOnShow(true);
        // Submitting from the field closes the picker without going through OK, with the same
        // QTime payload, so both ways read alike at the end.
        field->setOnSubmit([field](QTime t) { closeModal(field, QVariant(t)); });
        body->addContent(field);
        // While check() gives no time, OK gets no value and the picker stays open.
        addPickerActions(body, key, [field]() -> std::optional<QVariant> {
            const std::optional<QTime> t = field->check();
            return t ? std::optional<QVariant>(QVariant(*t)) : std::nullopt;
        });
        dialog->setChild(body);
        return dialog;
    };
    const std::optional<QVariant> answer = co_await showSolvaneDialogValue(context, std::move(builder));
    co_return modalValueAs<QTime>(answer);
}

QCoro::Task<std::optional<QDate>> showSolvaneDatePicker(QWidget *context, QDateTime firstDate,
                                                        QString helpText, QDateTime initialDate,
                                                        QDateTime lastDate)
{
    // Calendar dates only; a range given backwards is read from its first date.
    const QDate first = firstDate.isValid() ? firstDate.date() : QDate();
    QDate last = lastDate.isValid() ? lastDate.date() : QDate();
    // With first 10 May and last 3 May, last becomes 10 May, leaving a single day. The limits on
    // the initial date below rely on last not being before first.
    if (first.isValid() && last.isValid() && last < first)
        last = first;
    // Falls back from the given date to the first date, then to today.
    QDate initial =
        initialDate.isValid() ? initialDate.date() : (first.isValid() ? first : QDate::currentDate());
    if (first.isValid() && initial < first)
        initial = first;
    // From 10 to 20 May, an initial 25 May becomes 20 May and 5 May becomes 10 May. An invalid
    // bound leaves its side open.
    if (last.isValid() && initial > last)
        initial = last;
    ModalBuilder builder = [helpText, first, last, initial](QWidget *parent) -> QWidget * {
        const QString key = QStringLiteral("solvane-date-picker");
        SolvaneDialog *dialog = standardDialog(parent, key);
        auto *body = new SolvaneModalBody(dialog);
        body->setTitle(helpText.isEmpty() ? QStringLiteral("Select date") : helpText);
        auto *calendar = new SolvaneCalendar(first, last, initial);
        calendar->setObjectName(key + QStringLiteral("-calendar"));
        // A date reported by the calendar closes the picker at once; OK instead takes whatever
        // date is selected at that moment.
        calendar->setOnChosen([calendar](QDate d) { closeModal(calendar, QVariant(d)); });
        body->addContent(calendar);
        addPickerActions(body, key, [calendar]() -> std::optional<QVariant> {
            return QVariant(calendar->selectedDate());
        });
        dialog->setChild(body);
        return dialog;
    };
    const std::optional<QVariant> answer = co_await showSolvaneDialogValue(context, std::move(builder));
    co_return modalValueAs<QDate>(answer);
}

// Only the opacity follows the curve and the offset stays zero. Ease-out cubic is 1 - (1 - t)^3,
// so halfway through, at 0.5, the page is already at 0.875 opacity.
ModalTransition fadeInTransition(double progress)
{
    return ModalTransition{QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress), {}};
}

} // namespace vo
