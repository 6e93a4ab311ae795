#pragma once

// How every modal of the application is shown. On a compact window a modal
// is a bottom sheet with a dismiss handle, on medium and large ones a centred
// dialog of at most 560 by 640 with a close button. All of them cover the
// whole window, and all are awaited: the answer is the value the modal was
// closed with, or none when it was dismissed, or when its opener or window
// went away meanwhile. Callers keep a QPointer to what they touch after the
// wait, and pass builders as named objects (std::move them): GCC 12 destroys
// temporaries inside a co_await expression twice. The widgets that go inside
// are in solvane_modal_body.h.

#include <QDate>
#include <QPointF>
#include <QString>
#include <QTime>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <type_traits>

class QDateTime;
class QWidget;

namespace vo {

// Makes a modal's content; `parent` is where it goes (a dialog frame, a sheet).
using ModalBuilder = std::function<QWidget *(QWidget *parent)>;

// How a general dialog's page looks at a point of its transition (0 hidden, 1 shown).
struct ModalTransition {
    double opacity = 1;
    QPointF offset;
};
using ModalTransitionBuilder = std::function<ModalTransition(double progress)>;

struct SolvaneConfirmSpec {
    QString title;
    QString body;
    QString confirmLabel;
    // Shown under the body in the warning style; none when empty.
    QString warning = {};
};

// Closes the modal that holds `inside` with a value (none: dismissed).
// Returns false when no modal holds it.
bool closeModal(QWidget *inside, std::optional<QVariant> value = std::nullopt);

// The untyped cores of the calls below.
QCoro::Task<std::optional<QVariant>> showAdaptiveModalValue(QWidget *context, ModalBuilder builder);
QCoro::Task<std::optional<QVariant>> showSolvaneDialogValue(QWidget *context, ModalBuilder builder);
QCoro::Task<std::optional<QVariant>> showSolvaneGeneralDialogValue(QWidget *context, ModalBuilder pageBuilder,
                                                                   ModalTransitionBuilder transitionBuilder);
QCoro::Task<std::optional<QVariant>> showSolvaneBottomSheetValue(QWidget *context, ModalBuilder builder);
QCoro::Task<std::optional<QVariant>> showSolvanePageValue(QWidget *context, ModalBuilder builder);

// A closing value of another type than asked for counts as none.
template <typename T> std::optional<T> modalValueAs(const std::optional<QVariant> &value)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else if (value && value->metaType() == QMetaType::fromType<T>())
        return value->value<T>();
    else
        return std::nullopt;
}

// A dialog (a SolvaneDialog holding a SolvaneDialogScope around the content)
// on medium and large windows, a bottom sheet (a SheetWithDismissHandle around
// the content) on compact ones.
template <typename T> QCoro::Task<std::optional<T>> showAdaptiveModal(QWidget *context, ModalBuilder builder)
{
    const std::optional<QVariant> value = co_await showAdaptiveModalValue(context, std::move(builder));
    co_return modalValueAs<T>(value);
}

// The builder's page, centred over the window; dismissed by the barrier and Escape.
template <typename T> QCoro::Task<std::optional<T>> showSolvaneDialog(QWidget *context, ModalBuilder builder)
{
    const std::optional<QVariant> value = co_await showSolvaneDialogValue(context, std::move(builder));
    co_return modalValueAs<T>(value);
}

// The page, centred, shown through the transition over 250 ms; only the page
// itself closes it.
template <typename T>
QCoro::Task<std::optional<T>> showSolvaneGeneralDialog(QWidget *context, ModalBuilder pageBuilder,
                                                       ModalTransitionBuilder transitionBuilder)
{
    const std::optional<QVariant> value =
        co_await showSolvaneGeneralDialogValue(context, std::move(pageBuilder), std::move(transitionBuilder));
    co_return modalValueAs<T>(value);
}

// The builder's content on a bottom sheet as wide as the window (up to 640),
// at most 9/16 of its height; dismissed by the barrier and Escape.
template <typename T>
QCoro::Task<std::optional<T>> showSolvaneBottomSheet(QWidget *context, ModalBuilder builder)
{
    const std::optional<QVariant> value = co_await showSolvaneBottomSheetValue(context, std::move(builder));
    co_return modalValueAs<T>(value);
}

// The builder's page over the whole window, faded in over 250 ms; Escape dismisses it.
template <typename T> QCoro::Task<std::optional<T>> showSolvanePage(QWidget *context, ModalBuilder builder)
{
    const std::optional<QVariant> value = co_await showSolvanePageValue(context, std::move(builder));
    co_return modalValueAs<T>(value);
}

// True only when the confirm button was used; Cancel, the barrier and Escape
// give false. `key` names the dialog's parts (key, key-title, key-body,
// key-cancel, key-accept).
QCoro::Task<bool> showSolvaneConfirm(QWidget *context, SolvaneConfirmSpec question,
                                     QString key = QStringLiteral("solvane-confirm"));

// A time of day, starting at `initial`; none when dismissed.
QCoro::Task<std::optional<QTime>> showSolvaneTimePicker(QWidget *context, QString helpText, QTime initial);

// A calendar date between the first and the last date, starting at the
// initial one; the times of day of the three are dropped. None when dismissed.
QCoro::Task<std::optional<QDate>> showSolvaneDatePicker(QWidget *context, QDateTime firstDate,
                                                        QString helpText, QDateTime initialDate,
                                                        QDateTime lastDate);

// A fade in along the ease-out cubic curve, for general dialogs.
ModalTransition fadeInTransition(double progress);

} // namespace vo
