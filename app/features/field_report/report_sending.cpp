/*
 * Prepares and files one report at a time. send() does the synchronous part (permission check,
 * user input, baked markup), then hands the finished report to the static coroutine run(), which
 * awaits the outbox drainer and writes the outcome back if the object still lives. A failure in
 * either part ends in the same two state fields, and onChanged follows.
 */
#include "app/features/field_report/report_sending.h"

#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/field_report_composer_rules.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

namespace vo {

ReportSending::ReportSending(reactive::Container &container) : container_(&container) {}

void ReportSending::send(FieldReport captured, ReportCategory category, QString message, ReportMarkup markup,
                         QColor accent)
{
    // Nothing here clears a filing once it is set, so an instance files at most one report. A
    // failure leaves both flags unset, so send() can then be called again.
    if (state_.sending || state_.filing)
        return;
    state_.sending = true;
    state_.errorText.reset();
    state_.readOnlyRefused = false;
    if (onChanged)
        onChanged();
    reactive::Container *container = container_;
    std::optional<FieldReport> report;
    std::exception_ptr failure;
    try {
        requireActionsAllowedBy([container] { return container->read(actingAsProvider); });
        FieldReport filed = captured.withUserInput(category, message);
        // A marked picture goes baked or not at all, never unmarked.
        if (filed.screenshot && !markup.isEmpty())
            filed = filed.withScreenshot(bakeMarkup(*filed.screenshot, markup, accent));
        report = std::move(filed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state_.sending = false;
        state_.errorText = composerSendErrorText(failure);
        state_.readOnlyRefused = composerSendRefusedReadOnly(failure);
        if (onChanged)
            onChanged();
        return;
    }
    async::spawn(run(QPointer<ReportSending>(this), container, std::move(*report)),
                 QStringLiteral("field report send"));
}

// Static, because the object may be destroyed while the coroutine is suspended: no member is
// touched before the check of self. The container is a raw pointer and is read only before the
// wait.
QCoro::Task<> ReportSending::run(QPointer<ReportSending> self, reactive::Container *container,
                                 FieldReport report)
{
    std::optional<ReportFiling> filing;
    std::exception_ptr failure;
    try {
        std::shared_ptr<ReportOutboxDrainer> drainer = container->read(reportOutboxDrainerProvider);
        filing = co_await drainer->file(std::move(report));
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the report went to the outbox all the same.
    if (!self)
        co_return;
    ReportSendingState &s = self->state_;
    s.sending = false;
    if (filing) {
        s.filing = std::move(filing);
    } else {
        s.errorText = composerSendErrorText(failure);
        s.readOnlyRefused = composerSendRefusedReadOnly(failure);
    }
    if (self->onChanged)
        self->onChanged();
}

bool ReportSending::sessionChanged()
{
    // Errors other than a read-only refusal stay on show. onChanged isn't called here, so the
    // caller has to redraw when this returns true.
    if (!state_.readOnlyRefused)
        return false;
    state_.readOnlyRefused = false;
    state_.errorText.reset();
    return true;
}

} // namespace vo
