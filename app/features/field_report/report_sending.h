#pragma once

// Filing the composed report, as a value the composer only draws: on its way,
// filed (the outbox's receipt), or refused with the words to show. The report
// goes to the outbox even when the composer closes meanwhile.

#include "app/features/field_report/field_report.h"
#include "app/features/field_report/report_markup.h"
#include "app/features/field_report/report_outbox.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

struct ReportSendingState {
    bool sending = false;
    std::optional<ReportFiling> filing;
    std::optional<QString> errorText;
    // Refused while viewing as someone with actions off, until that session changes.
    bool readOnlyRefused = false;
};

// A QObject only so that the filing under way can tell it is gone.
class ReportSending final : public QObject {
public:
    explicit ReportSending(reactive::Container &container);

    const ReportSendingState &state() const { return state_; }
    // After every change of the state by a send.
    std::function<void()> onChanged;

    // Files `captured` with the user's category, words and markup (baked
    // into the picture in `accent`), unless a send is on its way or done.
    void send(FieldReport captured, ReportCategory category, QString message, ReportMarkup markup,
              QColor accent);
    // The view-as session changed: a read-only refusal no longer holds.
    // Whether that cleared one.
    bool sessionChanged();

private:
    static QCoro::Task<> run(QPointer<ReportSending> self, reactive::Container *container,
                             FieldReport report);

    reactive::Container *container_;
    ReportSendingState state_;
};

} // namespace vo
