#pragma once

// "Your reports": the field reports the user filed and what became of them in
// the makers' tracker. A read-only list, fetched when it opens.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/field_report/field_report.h"
#include "lib/reactive/reactive.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>

#include <optional>
#include <utility>
#include <vector>

namespace vo {

// The signed-in user's reports as the backend lists them (20 at most).
extern const reactive::FutureProvider<std::vector<ReportStatus>> myReportsProvider;

// The tracker status as a pill: its name, coloured by its category; none without a name.
std::optional<std::pair<QColor, QString>> reportStatusPill(const ReportStatus &status,
                                                           const VorantisColors &palette);

// "FR-12 · 3h ago", or the age alone.
QString reportRowMeta(const ReportStatus &status, const QDateTime &now);

enum class MyReportsBody { loading, error, empty, rows };
MyReportsBody myReportsBodyFor(const reactive::AsyncValue<std::vector<ReportStatus>> &state);

class MyReportsContent final : public ThemedWidget {
    Q_OBJECT
public:
    explicit MyReportsContent(reactive::Container &container, QWidget *parent = nullptr);

    MyReportsBody body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void show(const reactive::AsyncValue<std::vector<ReportStatus>> &state);

    reactive::Container &m_container;
    MyReportsBody m_body = MyReportsBody::loading;
    QWidget *m_list = nullptr;
    QWidget *m_scroll = nullptr;
};

// A dialog on medium and large windows, a sheet on compact ones; completes when it is closed.
QCoro::Task<> showMyReports(QWidget *context, reactive::Container &container);

} // namespace vo
