/*
 * Asks the administrator to confirm a view-as session and returns the answer to an awaiting
 * caller. confirmSheet() builds the sheet and closes it with a value or without one;
 * showViewAsConfirm() awaits that and turns it into a confirmation or none.
 */
#include "app/features/admin/view_as_confirm.h"

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace vo {

namespace {

// Closing values: a QString (the reason, possibly empty) confirms.
QWidget *confirmSheet(QWidget *parent, const QString &displayName, const std::optional<QString> &rolesLine)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("view-as-confirm"));
    body->setTitle(viewAsConfirmTitle(displayName));
    body->addParagraph(QStringLiteral(
        "You'll see Solvane exactly as they do. Actions are off until you turn them on. This is recorded."));
    if (rolesLine) {
        body->addGap(8);
        body->addParagraph(*rolesLine, SolvaneModalText::body)->setObjectName(QStringLiteral("view-as-confirm-roles"));
    }
    body->addGap(16);
    auto *reason = new SolvaneTextField(QStringLiteral("view-as-reason"), QStringLiteral("Reason (optional)"), body);
    // The limit counts typed characters, spaces included. Trimming comes later and can only
    // shorten the text, so the reason stays within 200.
    reason->edit()->setMaxLength(kViewAsReasonMaxLength);
    reason->setFocusOnShow(true);
    body->addContent(reason);
    QPointer<SolvaneModalBody> self(body);
    QPointer<SolvaneTextField> field(reason);
    // One closure serves both the submit key and the start button, so both trim and close alike.
    // The pointers are guarded because the closure can outlive the sheet.
    auto confirm = [self, field] {
        if (self && field)
            closeModal(self, QVariant(field->text().trimmed()));
    };
    reason->setOnSubmit(confirm);
    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"), body);
    cancel->setObjectName(QStringLiteral("view-as-confirm-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    cancel->setOnPressed([self] {
        if (self)
            closeModal(self);
    });
    auto *start = new SolvaneButton(QStringLiteral("Start viewing"), body);
    start->setObjectName(QStringLiteral("view-as-confirm-start"));
    start->setSemanticLabel(QStringLiteral("Start viewing as ") + displayName);
    start->setOnPressed(confirm);
    body->addAction(cancel);
    body->addAction(start);
    return body;
}

} // namespace

QString viewAsConfirmTitle(const QString &displayName)
{
    return QStringLiteral("View as ") + displayName + u'?';
}

QCoro::Task<std::optional<ViewAsConfirmation>> showViewAsConfirm(QWidget *context, QString displayName,
                                                                 std::optional<QString> rolesLine)
{
    // The names are copied into the builder, so it doesn't depend on this coroutine's own
    // variables.
    ModalBuilder builder = [displayName, rolesLine](QWidget *parent) {
        return confirmSheet(parent, displayName, rolesLine);
    };
    const std::optional<QString> reason = co_await showAdaptiveModal<QString>(context, std::move(builder));
    if (!reason)
        co_return std::nullopt;
    // An empty reason still confirms. Typing two spaces gives an empty string after trimming,
    // hence a confirmation with no reason; " audit " gives "audit"; Cancel closes without a value
    // and has returned none above.
    co_return ViewAsConfirmation{reason->isEmpty() ? std::nullopt : std::optional<QString>(*reason)};
}

} // namespace vo
