/*
 * Fetches the user's filed reports and shows them as a list in a dialog or a bottom sheet. The
 * provider asks the report client for the list, and the content widget listens to it and rebuilds
 * its rows on each state it is given. Small functions choose between loading, error, empty and
 * rows, and work out the pill and the meta line, apart from the widgets. A rebuild ends by telling
 * the layouts that the height changed, since the surrounding dialog takes its size from it.
 */
#include "app/features/field_report/my_reports.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/error/read_failure.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/field_report/orbend_report_client.h"
#include "app/features/field_report/report_widgets.h"
#include "lib/reactive/widget_subscription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <chrono>

namespace vo {

const reactive::FutureProvider<std::vector<ReportStatus>> myReportsProvider =
    reactive::FutureProvider<std::vector<ReportStatus>>(
        QStringLiteral("myReportsProvider"),
        [](reactive::Ref &ref) -> QCoro::Task<std::vector<ReportStatus>> {
            // Watched, not just read: a new client makes the provider run again and fetch the list
            // through it. The local shared pointer keeps the client alive while the request is
            // suspended.
            std::shared_ptr<OrbendReportClient> client = ref.watch(orbendReportClientProvider);
            co_return co_await client->listMine();
        });

namespace {

// The list's failure keeps the mapped exception as its cause; only a failure
// without an answer is the connection's.
QString listFailureAdvice(const std::exception_ptr &failure)
{
    // An `exception_ptr` can only be inspected by rethrowing it. A `ReportSubmitFailure` with a
    // cause is judged by that cause. One without a cause, or another exception such as the
    // `JsonError` of an answer that is no list, leaves the try block and is judged as it stands.
    try {
        std::rethrow_exception(failure);
    } catch (const ReportSubmitFailure &f) {
        if (f.cause)
            return readFailureAdvice(readFailureKindOf(*f.cause));
    } catch (...) {
    }
    return readFailureAdvice(failure);
}

} // namespace

std::optional<std::pair<QColor, QString>> reportStatusPill(const ReportStatus &status,
                                                           const VorantisColors &palette)
{
    // A category without a name gives no pill, as there would be no text to put in it.
    if (!status.statusName)
        return std::nullopt;
    const QString category = status.statusCategory.value_or(QString());
    // Stays in use when the category is missing or is none of the three known below, so a new
    // tracker category still gets a readable pill.
    QColor color = palette.textSecondary;
    if (category == QLatin1String("done"))
        color = palette.ok;
    else if (category == QLatin1String("in_progress"))
        color = palette.accent;
    else if (category == QLatin1String("cancelled"))
        color = palette.textTertiary;
    return std::pair<QColor, QString>(color, *status.statusName);
}

QString reportRowMeta(const ReportStatus &status, const QDateTime &now)
{
    // The age is `now` minus `createdAt`: a report created three hours earlier gives 10,800,000
    // ms. An invalid date makes `msecsTo` return 0, and a creation time after `now` gives a
    // negative age.
    const QString age = SolvaneFormats::relativeAgo(std::chrono::milliseconds(status.createdAt.msecsTo(now)));
    return status.humanId ? *status.humanId + QStringLiteral(" · ") + age : age;
}

MyReportsBody myReportsBodyFor(const reactive::AsyncValue<std::vector<ReportStatus>> &state)
{
    // A settled error wins even if older rows are still held. During a reload the older rows stay
    // up instead. With no rows to show, a reload after an error keeps the error, and only a first
    // load shows as loading.
    if (state.hasError() && !state.isLoading())
        return MyReportsBody::error;
    const std::vector<ReportStatus> *rows = state.valueOrNull();
    if (!rows)
        return state.hasError() ? MyReportsBody::error : MyReportsBody::loading;
    return rows->empty() ? MyReportsBody::empty : MyReportsBody::rows;
}

namespace {

// One filed report: its category, its words, reference and age, and the tracker's status.
class ReportRow final : public ThemedWidget {
public:
    ReportRow(const ReportStatus &status, const QDateTime &now, QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("my-report-row"));
        const VorantisSpacing &s = spacing();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, int(s.md), 0, int(s.md));
        row->setSpacing(int(s.md));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(s.xs / 2));
        texts->addWidget(reportTextLabel(reportCategoryLabel(status.category),
                                         QStringLiteral("my-report-title"), &VorantisTypography::label,
                                         &VorantisColors::textPrimary, this));
        // An empty message adds no label, so the row has no blank line and no extra spacing
        // between title and meta line.
        if (!status.message.isEmpty())
            texts->addWidget(new ClampedText(status.message, QStringLiteral("my-report-message"),
                                             &VorantisTypography::bodySmall, &VorantisColors::textSecondary,
                                             2, this));
        texts->addWidget(reportTextLabel(reportRowMeta(status, now), QStringLiteral("my-report-meta"),
                                         &VorantisTypography::caption, &VorantisColors::textTertiary, this));
        // The stretch gives the texts all spare width, and the pill keeps its own.
        row->addLayout(texts, 1);
        if (const auto pill = reportStatusPill(status, colors())) {
            // The pair holds colour then name, while the pill takes the name first.
            auto *p = new StatusPill(pill->second, pill->first, this);
            p->setObjectName(QStringLiteral("my-report-status"));
            row->addWidget(p, 0, Qt::AlignTop);
        }
    }
};

} // namespace

// The container is kept by reference and read again on later rebuilds, so it must outlive this
// widget.
MyReportsContent::MyReportsContent(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("my-reports"));
    const VorantisSpacing &s = spacing();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(s.xl), int(s.lg), int(s.xl), int(s.xl));
    column->setSpacing(int(s.md));
    auto *header = new QHBoxLayout;
    auto *title = reportTextLabel(QStringLiteral("Your reports"), QStringLiteral("my-reports-title"),
                                  &VorantisTypography::titleLarge, &VorantisColors::textPrimary, this);
    setAccessibleRole(title, QAccessible::Heading);
    header->addWidget(title, 1);
    header->addWidget(new SolvaneDialogCloseButton(this), 0, Qt::AlignTop);
    column->addLayout(header);
    // Only the list goes into the scroll area; the title and close button stay in place above it.
    auto *scroll = new FittingScroll(this);
    scroll->setObjectName(QStringLiteral("my-reports-scroll"));
    m_list = new FittedColumn;
    m_list->setObjectName(QStringLiteral("my-reports-list"));
    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    scroll->setWidget(m_list);
    // Must follow `setWidget`, because a Qt scroll area turns this property on for the widget it
    // is given.
    m_list->setAutoFillBackground(false); // the dialog's surface shows through
    m_scroll = scroll;
    column->addWidget(scroll, 1);
    // Comes last because `show` uses `m_list`, its layout and `m_scroll`, which must all exist
    // before a state arrives.
    reactive::listen(
        container, myReportsProvider, this,
        [this](const reactive::AsyncValue<std::vector<ReportStatus>> &state) { show(state); }, true);
}

void MyReportsContent::show(const reactive::AsyncValue<std::vector<ReportStatus>> &state)
{
    auto *rows = static_cast<QVBoxLayout *>(m_list->layout());
    // `takeAt` hands over the layout item but not its widget, so both are disposed of here. The
    // widget is hidden at once because `deleteLater` waits for the event loop, and until then the
    // old row would still be drawn among the new ones.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_body = myReportsBodyFor(state);
    const auto notice = [&](const QString &text) {
        rows->addWidget(reportTextLabel(text, QStringLiteral("my-reports-notice"), &VorantisTypography::body,
                                        &VorantisColors::textSecondary, m_list));
    };
    switch (m_body) {
    case MyReportsBody::loading:
        notice(QStringLiteral("Loading…"));
        break;
    case MyReportsBody::error:
        notice(QStringLiteral("Couldn’t load your reports. ") + listFailureAdvice(state.error()));
        break;
    case MyReportsBody::empty:
        notice(QStringLiteral("You have not filed any reports yet."));
        break;
    case MyReportsBody::rows: {
        // Now once per build: the ages do not tick while the list is open.
        const QDateTime now = m_container.read(freshnessClockProvider)();
        bool first = true;
        // The pointer is not null here: `myReportsBodyFor` answers `rows` only after finding a
        // list that is not empty.
        for (const ReportStatus &status : *state.valueOrNull()) {
            // Dividers go between rows only, so three reports get two.
            if (!first)
                rows->addWidget(new SolvaneRowDivider(m_list));
            first = false;
            rows->addWidget(new ReportRow(status, now, m_list));
        }
        break;
    }
    }
    // The scroll area keeps the rows' height to itself: tell the column and the dialog.
    rows->invalidate();
    // Goes from the inside out: the rows' layout first, then the scroll area, this widget's
    // layout, and last the widget's own hint to its parent. Without it the dialog could keep the
    // height of the "Loading…" line after the rows arrive.
    m_scroll->updateGeometry();
    layout()->invalidate();
    updateGeometry();
}

QSize MyReportsContent::sizeHint() const
{
    // At least 420 wide, so a short notice does not shrink the dialog: a layout asking for 300 is
    // measured at 420. The height is then the one that belongs to that width, as wrapped text
    // grows taller when narrower.
    const int w = std::max(layout()->totalSizeHint().width(), 420);
    return QSize(w, heightForWidth(w));
}

int MyReportsContent::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QCoro::Task<> showMyReports(QWidget *context, reactive::Container &container)
{
    // The builders capture this pointer by value, so they do not refer to the coroutine's
    // parameter. The container itself must live until the dialog or sheet is closed.
    reactive::Container *c = &container;
    if (formFactorOf(context) == SolvaneFormFactor::compact) {
        ModalBuilder sheet = [c](QWidget *parent) -> QWidget * {
            auto *handle = new SheetWithDismissHandle(parent);
            handle->setContent(new MyReportsContent(*c, handle));
            return handle;
        };
        co_await showSolvaneBottomSheet<QVariant>(context, std::move(sheet));
        // Ends here so that the dialog below is not opened after the sheet closes.
        co_return;
    }
    ModalBuilder dialog = [c](QWidget *parent) -> QWidget * {
        auto *frame = new SolvaneDialog(QSizeF(560, 640), parent);
        frame->setObjectName(QStringLiteral("my-reports-dialog"));
        // The content sits in the scope and the scope in the frame, each created with its holder
        // as parent, so closing the frame takes all of them along.
        auto *scope = new SolvaneDialogScope(frame);
        frame->setChild(scope);
        scope->setChild(new MyReportsContent(*c, scope));
        return frame;
    };
    co_await showSolvaneDialog<QVariant>(context, std::move(dialog));
}

} // namespace vo

#include "moc_my_reports.cpp"
