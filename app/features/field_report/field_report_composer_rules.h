#pragma once

// What the field report composer says at each stage, as plain rules: its
// heading and footer button, what it says of a handed-over report, the line
// after a failed hand-over, the problem categories and the one it suggests.

#include "app/features/field_report/field_report.h"
#include "app/features/field_report/report_outbox.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace vo {

enum class ComposerStage { gathering, captureFailed, ready, sending, sent };

// `wontLoad` when a panel of the page failed to load, else `other`.
ReportCategory suggestedCategory(const FieldReport &report);

struct ComposerHeader {
    QString title;
    QString subtitle;
    bool operator==(const ComposerHeader &) const = default;
};
ComposerHeader composerHeaderFor(ComposerStage stage, const std::optional<ReportFiling> &filing);

struct ComposerFooter {
    QString label;
    bool enabled = false;
    bool busy = false;
    bool operator==(const ComposerFooter &) const = default;
};
// `readOnlyRefused`: the last send was refused because an administrator is
// viewing the app as someone with actions off; sending again cannot work
// until that session changes.
ComposerFooter composerFooterFor(ComposerStage stage, bool readOnlyRefused = false);

// What the composer says of a handed-over report.
struct ComposerReceipt {
    QString heading;
    QString body;
    std::optional<QString> duplicateLine;
    bool refused = false;
    bool operator==(const ComposerReceipt &) const = default;
};
ComposerReceipt composerReceiptFor(const ReportFiling &filing);

// The line under the message field after a failed hand-over: the read-only
// gate's own message, else a fixed one.
QString composerSendErrorText(const std::exception_ptr &error);
// Whether the error is the refusal of a read-only view-as session (the
// gate's own, or the backend's).
bool composerSendRefusedReadOnly(const std::exception_ptr &error);

struct CategoryChoice {
    ReportCategory category;
    QString title;
    QString description;
};
const std::vector<CategoryChoice> &composerCategories();

} // namespace vo
