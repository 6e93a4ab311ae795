/*
 * Turns the composer's stage and the outcome of a send into the words and button state to show.
 * The functions touch no widget and keep no state between calls, apart from the fixed category
 * list. The stage alone picks the footer, while the header also looks at the filing once the stage
 * is `sent`. A handed-over report is worded by its filing's kind, and a failed hand-over by the
 * exception it left behind.
 */
#include "app/features/field_report/field_report_composer_rules.h"

#include "app/core/error/app_exception.h"

#include <algorithm>

namespace vo {

namespace {

// Shown for each error that `actingReadOnlyText` has no text for, so the error's own details do
// not reach the user.
const QString kSendFailed = QStringLiteral("Couldn’t save that report on this device. Try again.");

} // namespace

ReportCategory suggestedCategory(const FieldReport &report)
{
    const auto &panels = report.page.panels;
    // One failed panel is enough: of three panels with one in `error`, the answer is `wontLoad`. A
    // page without panels gives `other`, and `wrongReading` is never suggested.
    const bool failing = std::any_of(panels.begin(), panels.end(),
                                     [](const ReportPanel &p) { return p.state == ReportPanelState::error; });
    return failing ? ReportCategory::wontLoad : ReportCategory::other;
}

ComposerHeader composerHeaderFor(ComposerStage stage, const std::optional<ReportFiling> &filing)
{
    // The filing counts only in the `sent` stage. Refused and queued must be tested before the
    // plain `sent` case below, which would otherwise tell the user that such a report was filed.
    if (stage == ComposerStage::sent && filing && filing->kind == ReportFiling::Kind::refused)
        return {QStringLiteral("Report not filed"),
                QStringLiteral("It was turned down, so nothing was kept.")};
    // Kept to be sent later is not filed yet.
    if (stage == ComposerStage::sent && filing && filing->kind == ReportFiling::Kind::queued)
        return {QStringLiteral("Report saved"),
                QStringLiteral("Thank you — it stays on this device until it is sent.")};
    // Reached by a delivered report and by a `sent` stage that has no filing.
    if (stage == ComposerStage::sent)
        return {QStringLiteral("Report filed"), QStringLiteral("Thank you — we have everything we need.")};
    return {QStringLiteral("Field report"),
            QStringLiteral("Everything about this screen is already attached.")};
}

ComposerFooter composerFooterFor(ComposerStage stage, bool readOnlyRefused)
{
    switch (stage) {
    case ComposerStage::gathering:
        return {QStringLiteral("Send report"), false, false};
    case ComposerStage::captureFailed:
    case ComposerStage::ready:
        // A failed capture does not block sending. Only a read-only refusal turns the button off
        // in these two stages, and the other stages ignore that flag.
        return {QStringLiteral("Send report"), !readOnlyRefused, false};
    case ComposerStage::sending:
        return {QStringLiteral("Sending…"), false, false};
    case ComposerStage::sent:
        // Leaves the switch for the shared return below, so `sent` always gets an enabled "Done".
        break;
    }
    return {QStringLiteral("Done"), true, false};
}

ComposerReceipt composerReceiptFor(const ReportFiling &filing)
{
    ComposerReceipt r;
    switch (filing.kind) {
    case ReportFiling::Kind::queued:
        r.heading = QStringLiteral("Saved on this device");
        // An answer came: the connection is there, the service could not take it.
        if (filing.signedOut) {
            // Being signed out is tested before `backendAnswered`, because the report then waits
            // for a sign-in and neither text about sending by itself would be true.
            r.body = QStringLiteral("Nobody is signed in, so it waits on this device. When you sign in here, "
                                    "you are asked whether to send it as you.");
            return r;
        }
        r.body =
            filing.backendAnswered
                ? QStringLiteral("The Vorantis software team’s service could not take it just now, so "
                                 "it is queued. It is sent again by itself later — you can close the app.")
                : QStringLiteral("There is no connection right now, so it is queued. It sends itself as "
                                 "soon as you are back online — you can close the app.");
        return r;
    case ReportFiling::Kind::refused:
        r.heading = QStringLiteral("Not accepted");
        r.body =
            QStringLiteral("The Vorantis software team’s service refused this report for good, so it was not "
                           "kept on this device. If the problem goes on, use Contact support in Help & "
                           "feedback.");
        // Set for this kind alone; queued and delivered receipts keep the default false.
        r.refused = true;
        return r;
    case ReportFiling::Kind::delivered:
        break;
    }
    const std::optional<ReportReceipt> &receipt = filing.receipt;
    r.heading = receipt && receipt->humanId ? *receipt->humanId : QStringLiteral("Saved on this device");
    // The receipt is optional, so each use tests it first. Without one, the body is the text that
    // does not mention the channel, and no duplicate line is set.
    r.body =
        receipt && receipt->slackPosted
            ? QStringLiteral("Filed with the Vorantis software team and posted to #solvane. Everything about "
                             "that screen went with it.")
            : QStringLiteral(
                  "Filed with the Vorantis software team. Everything about that screen went with it.");
    if (receipt && receipt->duplicate)
        r.duplicateLine = QStringLiteral("This one had already reached us — no second copy was made.");
    return r;
}

QString composerSendErrorText(const std::exception_ptr &error)
{
    return actingReadOnlyText(error).value_or(kSendFailed);
}

bool composerSendRefusedReadOnly(const std::exception_ptr &error)
{
    // Asks the same helper as `composerSendErrorText`, so this is true exactly when that function
    // shows the gate's message instead of the fixed one.
    return actingReadOnlyText(error).has_value();
}

const std::vector<CategoryChoice> &composerCategories()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The order here is the order callers iterate in.
    static const std::vector<CategoryChoice> choices{
        {ReportCategory::wrongReading, QStringLiteral("A reading looks wrong"),
         QStringLiteral("A number, colour or status does not match the plant.")},
        {ReportCategory::wontLoad, QStringLiteral("Something will not load"),
         QStringLiteral("A panel, page or list is blank, stuck or failing.")},
        {ReportCategory::other, QStringLiteral("Something else"),
         QStringLiteral("Anything else — including an idea.")},
    };
    return choices;
}

} // namespace vo
