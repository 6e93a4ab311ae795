#pragma once

// What a user sees after asking to report a problem: the screen is
// photographed and its context collected first, so the report describes
// exactly what was on screen; then a safety notice (reports go to the
// software team, never to the plant), a thumbnail to mark up, a summary of
// what is attached, three categories and an optional message. Sending hands
// the report to the outbox, which delivers it at once or keeps it until the
// device is back online, and the composer shows what became of it. What it
// says at each stage is plain rules (field_report_composer_rules.h); the
// pieces of its body are in field_report_composer_parts.h.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/field_report/field_report.h"
#include "app/features/field_report/field_report_composer_rules.h"
#include "app/features/field_report/report_markup.h"
#include "app/features/field_report/report_outbox.h"
#include "lib/async/shared_task.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace reactive {
class Container;
}

namespace vo {

class ReportSending;
class SolvaneButton;
class ControlAnimation;

// Opens the composer (a sheet on compact windows, a dialog otherwise) after
// photographing the window, and completes when it is closed. Nothing happens
// while reporting is suppressed, or while another composer is open.
QCoro::Task<> showFieldReport(QWidget *context, reactive::Container &container,
                              std::optional<qint64> suspectPanelId = std::nullopt);

class FieldReportComposer final : public ThemedWidget {
    Q_OBJECT
public:
    // `fallback` gives the report to offer when the capture fails as a whole.
    FieldReportComposer(reactive::Container &container, async::SharedTask<FieldReport> capture,
                        std::function<FieldReport()> fallback, QWidget *parent = nullptr);
    ~FieldReportComposer() override;

    ComposerStage stage() const;
    const std::optional<FieldReport> &report() const { return m_report; }
    ReportCategory category() const { return m_category; }
    const ReportMarkup &markup() const { return m_markup; }
    const std::optional<ReportFiling> &filing() const;
    const std::optional<QString> &errorText() const;

    void selectCategory(ReportCategory category);
    void setMarkup(ReportMarkup markup);
    // The "Send report" button; nothing without a captured report or while sending.
    void send();
    // The thumbnail: the markup editor over the unmarked picture.
    void openAnnotator();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    static QCoro::Task<> awaitCapture(QPointer<FieldReportComposer> self,
                                      async::SharedTask<FieldReport> capture);
    void sendingChanged();
    static QCoro::Task<> runAnnotator(QPointer<FieldReportComposer> self);
    void onCaptured(FieldReport report);
    void onCaptureFailed();
    void rebuildBody();
    void refit();
    void syncHeader();
    void syncFooter();
    bool actionsOffNow() const;
    void syncErrorLine();
    void syncCategories();
    void syncThumbnail();
    QWidget *buildForm(QWidget *parent);
    QWidget *buildReceipt(QWidget *parent);

    reactive::Container &m_container;
    std::function<FieldReport()> m_fallback;
    std::optional<FieldReport> m_report;
    bool m_captureFailed = false;
    ReportCategory m_category = ReportCategory::other;
    ReportMarkup m_markup;
    // The report's filing: its state and its call.
    ReportSending *m_sender;
    std::optional<QString> m_actionsOff; // why nothing may be sent while viewing as someone
    QString m_message;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_reveal;
    QPointer<QLabel> m_thumbnailSummary;
    QPointer<QWidget> m_thumbnail;
    QPointer<QPlainTextEdit> m_messageField;
    QPointer<QLabel> m_errorLine;
    std::vector<QPointer<QWidget>> m_categoryRows;
    SolvaneButton *m_footer = nullptr;
    std::unique_ptr<ControlAnimation> m_revealAnimation;
};

} // namespace vo
