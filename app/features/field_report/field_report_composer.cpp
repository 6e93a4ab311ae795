/*
 * Shows the dialog or bottom sheet in which the user describes, marks up and sends a report.
 * showFieldReport takes the picture, starts gathering the rest and opens the composer on that
 * task, which may still be running; the composer shows a waiting line until the task ends and then
 * the form. What is on view follows from stage(), which is computed from the sender's state, the
 * report and the capture flag, so a change to one of these has to be followed by rebuildBody or
 * the sync functions. Sending is left to ReportSending, which calls back through onChanged.
 */
#include "app/features/field_report/field_report_composer.h"

#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/app_frame_capture.h"
#include "app/features/field_report/field_report_composer_parts.h"
#include "app/features/field_report/report_annotator.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/field_report/report_evidence.h"
#include "app/features/field_report/report_sending.h"
#include "app/features/field_report/report_widgets.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vo {

namespace {

using namespace std::chrono_literals;

constexpr auto kRevealLength = 360ms;
// The box gets the animation's value divided by this share: a value of 0.2 gives 0.5, and 0.4,
// reached after 144 of the 360 ms, gives 1. Later values go on past 1, up to 2.5.
constexpr double kRevealShare = 0.4; // the summary shows during the first 40 % of the reveal
// Room about the form's cards for their focus rings, which stand out of them
// and would be cut at the edges of the scrolled body.
constexpr int kRingRoom = 3;

} // namespace

// Named, not local to the opening: the opening is a coroutine, whose frame
// holds them.
namespace report_composer {

// Clears the flag it holds when it goes.
struct ClearOnExit {
    // A reference, so the flag has to outlive this object. In showFieldReport the gate's shared
    // pointer is declared first and therefore destroyed last.
    bool &flag;
    ~ClearOnExit() { flag = false; }
};

// Whether the application's composer is open (or opening): a second request
// while it is does nothing. One per container, as the application is.
struct ComposerGate {
    bool open = false;
};

} // namespace report_composer

namespace {

// Kept alive because showFieldReport only reads it and nothing here watches it: a gate created
// afresh for the second request would say that no composer is open.
const reactive::Provider<std::shared_ptr<report_composer::ComposerGate>> _composerGateProvider =
    reactive::Provider<std::shared_ptr<report_composer::ComposerGate>>(
        QStringLiteral("_composerGateProvider"),
        [](reactive::Ref &) { return std::make_shared<report_composer::ComposerGate>(); })
        .keepAlive();

} // namespace

// ---- the composer ------------------------------------------------------------

FieldReportComposer::FieldReportComposer(reactive::Container &container,
                                         async::SharedTask<FieldReport> capture,
                                         std::function<FieldReport()> fallback, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_fallback(std::move(fallback)),
      m_sender(new ReportSending(container))
{
    setObjectName(QStringLiteral("field-report-composer"));
    // The sender becomes a child of the composer and is deleted with it, which is why its callback
    // can hold a bare this.
    m_sender->setParent(this);
    m_sender->onChanged = [this] { sendingChanged(); };
    const VorantisSpacing &s = spacing();
    // The scrolled body holds room about its cards for their focus rings, and
    // stands out by that room into the margins and gaps around it: the cards
    // line up with the notice above them and the button below, and the gaps
    // read as before.
    auto *column = new QVBoxLayout(this);
    // The ring room taken off here is given back once at each edge. At the sides inset, the title
    // row and the scrolled body add it again: with an xl of 24 the column starts at 21 and its
    // content at 24. Between two rows one neighbour adds it: the title row below itself, the body
    // above and below, the error line below itself. A new row has to follow the same sum.
    column->setContentsMargins(int(s.xl) - kRingRoom, int(s.lg), int(s.xl) - kRingRoom, int(s.xl));
    column->setSpacing(int(s.lg) - kRingRoom);
    const auto inset = [](QWidget *w, int below = 0) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(kRingRoom, 0, kRingRoom, below);
        row->addWidget(w);
        return row;
    };

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(kRingRoom, 0, kRingRoom, kRingRoom);
    titleRow->setSpacing(int(s.sm));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(int(s.xs));
    m_title = reportTextLabel({}, QStringLiteral("field-report-title"), &VorantisTypography::titleLarge,
                              &VorantisColors::textPrimary, this);
    setAccessibleRole(m_title, QAccessible::Heading);
    m_subtitle = reportTextLabel({}, QStringLiteral("field-report-subtitle"), &VorantisTypography::body,
                                 &VorantisColors::textSecondary, this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    titleRow->addWidget(new SolvaneDialogCloseButton(this), 0, Qt::AlignTop);
    column->addLayout(titleRow);

    column->addLayout(inset(new report_composer::SafetyNotice(this)));

    m_scroll = new FittingScroll(this);
    m_scroll->setObjectName(QStringLiteral("field-report-scroll"));
    m_bodyHost = new FittedColumn;
    m_bodyHost->setObjectName(QStringLiteral("field-report-body"));
    m_bodyHost->setAutoFillBackground(false);
    auto *hostLayout = new QVBoxLayout(m_bodyHost);
    hostLayout->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    m_scroll->setWidget(m_bodyHost);
    // This has to come after setWidget, because QScrollArea turns the background filling of its
    // widget on in that call.
    m_bodyHost->setAutoFillBackground(false); // the dialog's surface shows through
    column->addWidget(m_scroll, 1);

    // Why a send failed stands right above the button, in view however far
    // the form is scrolled.
    m_errorLine = reportTextLabel({}, QStringLiteral("field-report-error"), &VorantisTypography::caption,
                                  &VorantisColors::alarmText, this);
    column->addLayout(inset(m_errorLine, kRingRoom));
    // Hides the line for now: no send has failed yet and no reason for switched-off actions has
    // been stored.
    syncErrorLine();

    m_footer = new SolvaneButton(QStringLiteral("Send report"), this);
    m_footer->setObjectName(QStringLiteral("field-report-send"));
    m_footer->setLarge(true);
    m_footer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addLayout(inset(m_footer));

    // The reveal box exists only while a form is shown, and rebuildBody empties m_reveal, so a
    // tick without a form does nothing. The cast holds because buildForm is the one place that
    // sets m_reveal, and it stores a RevealBox.
    m_revealAnimation = std::make_unique<ControlAnimation>([this] {
        if (auto *box = static_cast<report_composer::RevealBox *>(m_reveal.data()))
            box->setProgress(m_revealAnimation->value() / kRevealShare);
    });

    // The waiting body is put up before the listeners and the capture are attached, so that their
    // callbacks find a body and a button to update.
    rebuildBody();
    // While viewing as someone with actions off the report cannot be sent:
    // the button says so from the start instead of at the end, and the
    // reason stands where a refused send would put it.
    reactive::listen(container, actionsOffReasonProvider, this, [this](const std::optional<QString> &reason) {
        m_actionsOff = reason;
        syncErrorLine();
        syncFooter();
        refit();
    });
    // A send the backend refused as read-only stays refused until that
    // session changes: actions turned on, or viewing stopped.
    reactive::listen(
        container, actingAsProvider, this,
        [this](const auto &) {
            // A false answer means that the change of session altered nothing in the sender's
            // state, so line and button can stay as they are.
            if (!m_sender->sessionChanged())
                return;
            syncErrorLine();
            syncFooter();
            refit();
        },
        false);
    // Comes last in the constructor: should the capture be finished already, its result may arrive
    // straight away, and onCaptured needs the body, the button and the animation.
    async::spawn(awaitCapture(QPointer<FieldReportComposer>(this), std::move(capture)),
                 QStringLiteral("field report capture"));
}

// Defaulted here and not in the class, since the unique_ptr can delete the animation only where
// its type is complete.
FieldReportComposer::~FieldReportComposer() = default;

const std::optional<ReportFiling> &FieldReportComposer::filing() const
{
    return m_sender->state().filing;
}

const std::optional<QString> &FieldReportComposer::errorText() const
{
    return m_sender->state().errorText;
}

// The order of the tests decides. A filed report counts as sent whatever else is set. A failed
// capture is tested before the missing report because the two can occur together: without a
// fallback m_report stays empty, and the composer would seem to be gathering for good. With a
// fallback m_report is filled, and the flag keeps the stage from reading ready.
ComposerStage FieldReportComposer::stage() const
{
    if (m_sender->state().filing)
        return ComposerStage::sent;
    if (m_sender->state().sending)
        return ComposerStage::sending;
    if (m_captureFailed)
        return ComposerStage::captureFailed;
    if (!m_report)
        return ComposerStage::gathering;
    return ComposerStage::ready;
}

// Works through self and not through this, since the composer can be closed and deleted while the
// capture is awaited.
QCoro::Task<> FieldReportComposer::awaitCapture(QPointer<FieldReportComposer> self,
                                                async::SharedTask<FieldReport> capture)
{
    std::optional<FieldReport> report;
    try {
        report = co_await capture;
    } catch (...) {
        // What went wrong is not passed on: whatever the error, an empty report leads to
        // onCaptureFailed.
        report.reset();
    }
    // The capture runs on when the composer went first; its report is dropped then.
    if (!self)
        co_return;
    if (report)
        self->onCaptured(std::move(*report));
    else
        self->onCaptureFailed();
}

void FieldReportComposer::onCaptured(FieldReport report)
{
    // The suggestion is read from the report before the next line moves it away.
    m_category = suggestedCategory(report);
    m_report = std::move(report);
    // The stage is ready from here on, so this replaces the waiting line by the form and creates
    // the reveal box that the following lines set in motion.
    rebuildBody();
    // Animation and box both go to 0 before the run starts, so the summary does not show at an
    // older value first.
    m_revealAnimation->jumpTo(0);
    if (auto *box = static_cast<report_composer::RevealBox *>(m_reveal.data()))
        box->setProgress(0);
    m_revealAnimation->animateTo(1, kRevealLength, QEasingCurve(QEasingCurve::Linear));
}

void FieldReportComposer::onCaptureFailed()
{
    // The form still stands, on the capture's fixed values, so the problem can be told.
    m_captureFailed = true;
    // Without a fallback there is still no report: rebuildBody then shows a text in place of the
    // form, and send does nothing.
    if (m_fallback)
        m_report = m_fallback();
    m_category = ReportCategory::other;
    rebuildBody();
}

void FieldReportComposer::selectCategory(ReportCategory category)
{
    // The choice is fixed while a report is under way and after it is filed, so the rows go on
    // showing the category that was handed to the sender.
    if (!m_report || m_sender->state().sending || m_sender->state().filing)
        return;
    m_category = category;
    syncCategories();
}

void FieldReportComposer::setMarkup(ReportMarkup markup)
{
    // The markup is kept beside the picture and not drawn into it: the annotator can be opened
    // again on the untouched picture, and both are handed over when sending.
    m_markup = std::move(markup);
    syncThumbnail();
}

void FieldReportComposer::syncHeader()
{
    const ComposerHeader h = composerHeaderFor(stage(), m_sender->state().filing);
    m_title->setText(h.title);
    m_subtitle->setText(h.subtitle);
}

// The reason counts only in the two stages in which the button would send. While gathering or
// sending, and after filing, the answer is false even when m_actionsOff holds a reason.
bool FieldReportComposer::actionsOffNow() const
{
    const ComposerStage now = stage();
    return m_actionsOff && (now == ComposerStage::ready || now == ComposerStage::captureFailed);
}

void FieldReportComposer::syncFooter()
{
    const ComposerFooter f = composerFooterFor(stage(), m_sender->state().readOnlyRefused);
    m_footer->setLabel(f.label);
    m_footer->setLoading(f.busy);
    // Each branch replaces the handler, so none from an earlier stage stays behind: after filing
    // the same button closes the composer and cannot send again. That is also why this has to run
    // after each change of stage.
    if (!f.enabled)
        m_footer->setOnPressed({});
    else if (stage() == ComposerStage::sent)
        m_footer->setOnPressed([this] { closeModal(this); });
    else
        offerWrite(
            *m_footer, [this] { send(); }, actionsOffNow() ? m_actionsOff : std::nullopt);
}

void FieldReportComposer::syncErrorLine()
{
    if (!m_errorLine)
        return;
    const std::optional<QString> &errorText = m_sender->state().errorText;
    // The sender's error goes before the reason for switched-off actions; when both are present
    // only the error is shown. With neither the line is hidden, not just emptied.
    const std::optional<QString> line = errorText         ? errorText
                                        : actionsOffNow() ? m_actionsOff
                                                          : std::nullopt;
    m_errorLine->setText(line.value_or(QString()));
    m_errorLine->setVisible(line.has_value());
}

// Pairs rows and categories by index, which holds because buildForm adds the rows in the order of
// composerCategories(). Between rebuildBody's clearing and the next form the list is empty and
// nothing happens.
void FieldReportComposer::syncCategories()
{
    for (size_t i = 0; i < m_categoryRows.size() && i < composerCategories().size(); ++i)
        if (auto *row = static_cast<report_composer::CategoryRow *>(m_categoryRows[i].data()))
            row->setChosen(composerCategories()[i].category == m_category);
}

void FieldReportComposer::syncThumbnail()
{
    // There is no such label while no form is shown, or when the report has no screenshot.
    if (!m_thumbnailSummary)
        return;
    m_thumbnailSummary->setText(
        m_markup.isEmpty()
            ? QStringLiteral("Circle what is wrong, or hide anything that must not leave the plant.")
            : m_markup.summary());
    // The new text can take another number of lines, so the layout above has to ask for the height
    // again.
    updateGeometry();
}

// Needs m_report to be set, which rebuildBody tests before calling. The form is built from nothing
// each time and filled from the members: category, message, markup and reveal progress. Whatever
// the user entered therefore has to be kept in a member to outlast a rebuild.
QWidget *FieldReportComposer::buildForm(QWidget *parent)
{
    const VorantisSpacing &s = spacing();
    auto *form = new FittedColumn(parent);
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(s.md));
    const FieldReport &report = *m_report;

    if (m_captureFailed)
        col->addWidget(reportTextLabel(
            QStringLiteral("The app could not read this screen’s state. You can still describe "
                           "the problem below and send it."),
            QStringLiteral("field-report-capture-failed"), &VorantisTypography::body,
            &VorantisColors::warningText, form));

    if (report.screenshot) {
        auto *card = new report_composer::TapCard(form);
        card->setObjectName(QStringLiteral("field-report-thumbnail"));
        setAccessibleRole(card, QAccessible::Button);
        card->setAccessibleName(QStringLiteral("Mark it up"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(int(s.sm), int(s.sm), int(s.md), int(s.sm));
        row->setSpacing(int(s.md));
        row->addWidget(new report_composer::ThumbPicture(*report.screenshot, card), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(s.xs / 2));
        auto *mark =
            reportTextLabel(QStringLiteral("Mark it up"), QStringLiteral("field-report-thumbnail-title"),
                            &VorantisTypography::labelStrong, &VorantisColors::textPrimary, card);
        auto *summary = reportTextLabel({}, QStringLiteral("field-report-thumbnail-summary"),
                                        &VorantisTypography::caption, &VorantisColors::textSecondary, card);
        report_composer::passThrough(mark);
        report_composer::passThrough(summary);
        texts->addWidget(mark);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        row->addWidget(new ReportGlyph(report_composer::kMarkupGlyph, 20, &VorantisColors::accent, card), 0,
                       Qt::AlignVCenter);
        card->setOnActivate([this] { openAnnotator(); });
        m_thumbnail = card;
        m_thumbnailSummary = summary;
        col->addWidget(card);
    }

    auto *attached = new FittedColumn;
    attached->setObjectName(QStringLiteral("field-report-attached"));
    auto *attachedCol = new QVBoxLayout(attached);
    attachedCol->setContentsMargins(0, 0, 0, 0);
    attachedCol->setSpacing(int(s.xs));
    auto *heading = new QHBoxLayout;
    heading->setSpacing(int(s.xs + s.xs / 2));
    heading->addWidget(new ReportGlyph(report_composer::kCheckedGlyph, 16, &VorantisColors::ok, attached), 0,
                       Qt::AlignVCenter);
    heading->addWidget(reportTextLabel(QStringLiteral("Attached automatically"),
                                       QStringLiteral("field-report-attached-title"),
                                       &VorantisTypography::titleSmall, &VorantisColors::textPrimary,
                                       attached),
                       1);
    attachedCol->addLayout(heading);
    attachedCol->addWidget(
        reportTextLabel(evidenceSummary(report), QStringLiteral("field-report-attached-summary"),
                        &VorantisTypography::caption, &VorantisColors::textSecondary, attached));
    attachedCol->addWidget(
        reportTextLabel(alwaysIncludedLine(report), QStringLiteral("field-report-always-included"),
                        &VorantisTypography::caption, &VorantisColors::textTertiary, attached));
    auto *reveal = new report_composer::RevealBox(attached, form);
    // Starts where the animation stands, so that a form built again in the middle of the reveal
    // goes on from there instead of starting over.
    reveal->setProgress(m_revealAnimation->value() / kRevealShare);
    m_reveal = reveal;
    col->addWidget(reveal);

    col->addSpacing(int(s.xs));
    col->addWidget(reportTextLabel(QStringLiteral("What kind of problem is it?"),
                                   QStringLiteral("field-report-kind-label"), &VorantisTypography::titleSmall,
                                   &VorantisColors::textPrimary, form));
    m_categoryRows.clear();
    // The kinds are one choice of three: Tab stops once among them, on the
    // chosen one, and the arrow keys choose as they move.
    auto *kinds = new QWidget(form);
    kinds->setObjectName(QStringLiteral("field-report-kinds"));
    auto *kindsCol = new QVBoxLayout(kinds);
    kindsCol->setContentsMargins(0, 0, 0, 0);
    kindsCol->setSpacing(col->spacing());
    chooseWithArrows(kinds);
    for (const CategoryChoice &choice : composerCategories()) {
        auto *row = new report_composer::CategoryRow(choice, kinds);
        // The lambda takes a copy of the category, as choice is only a reference into the list
        // being walked.
        const ReportCategory c = choice.category;
        row->setOnActivate([this, c] { selectCategory(c); });
        m_categoryRows.push_back(row);
        kindsCol->addWidget(row);
    }
    col->addWidget(kinds);
    syncCategories();

    col->addSpacing(int(s.xs));
    col->addWidget(reportTextLabel(QStringLiteral("Anything you want to add? (optional)"),
                                   QStringLiteral("field-report-message-label"),
                                   &VorantisTypography::titleSmall, &VorantisColors::textPrimary, form));
    auto *message = new report_composer::MessageField(form);
    // The stored text goes in before the signal is connected, so filling the field does not count
    // as typing.
    message->edit()->setPlainText(m_message);
    // m_message follows each edit because the field is deleted with its form; send reads the
    // member and not the field.
    QObject::connect(message->edit(), &QPlainTextEdit::textChanged, this,
                     [this, edit = message->edit()] { m_message = edit->toPlainText(); });
    m_messageField = message->edit();
    col->addWidget(message);
    syncErrorLine();
    // The label was created without text and gets its first wording here, from whatever markup
    // already exists.
    syncThumbnail();
    return form;
}

// Reads the filing without testing it. That holds as long as it is called for the sent stage
// alone, which stage() gives only when a filing is present.
QWidget *FieldReportComposer::buildReceipt(QWidget *parent)
{
    const VorantisSpacing &s = spacing();
    const ComposerReceipt r = composerReceiptFor(*m_sender->state().filing);
    auto *view = new FittedColumn(parent);
    view->setObjectName(QStringLiteral("field-report-receipt"));
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, int(s.sm), 0, 0);
    col->setSpacing(int(s.sm));
    auto *heading = new QHBoxLayout;
    heading->setSpacing(int(s.sm));
    heading->addWidget(
        new ReportGlyph(r.refused ? report_composer::kRefusedGlyph : report_composer::kCheckedGlyph, 22,
                        r.refused ? &VorantisColors::warning : &VorantisColors::ok, view),
        0, Qt::AlignVCenter);
    heading->addWidget(reportTextLabel(r.heading, QStringLiteral("field-report-receipt-heading"),
                                       &VorantisTypography::title, &VorantisColors::textPrimary, view),
                       1);
    col->addLayout(heading);
    col->addWidget(reportTextLabel(r.body, QStringLiteral("field-report-receipt-body"),
                                   &VorantisTypography::body, &VorantisColors::textSecondary, view));
    if (r.duplicateLine)
        col->addWidget(reportTextLabel(*r.duplicateLine, QStringLiteral("field-report-receipt-duplicate"),
                                       &VorantisTypography::body, &VorantisColors::textSecondary, view));
    return view;
}

void FieldReportComposer::rebuildBody()
{
    auto *layout = static_cast<QVBoxLayout *>(m_bodyHost->layout());
    // The old body vanishes from view at once but is deleted only when control is back in the
    // event loop, so a handler of one of its children that is still running can finish.
    if (m_body) {
        layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // The old widgets live on until that deletion, so these pointers would not be empty by
    // themselves. Clearing them keeps the sync functions from writing into the outgoing form.
    m_thumbnail = nullptr;
    m_thumbnailSummary = nullptr;
    m_messageField = nullptr;
    m_reveal = nullptr;
    m_categoryRows.clear();

    QWidget *body = nullptr;
    switch (stage()) {
    case ComposerStage::gathering: {
        body = new FittedColumn(m_bodyHost);
        body->setObjectName(QStringLiteral("field-report-gathering"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(int(spacing().sm));
        col->addWidget(new report_composer::GatheringLine(body));
        col->addWidget(reportTextLabel(QStringLiteral("Reading this screen…"),
                                       QStringLiteral("field-report-reading"), &VorantisTypography::body,
                                       &VorantisColors::textSecondary, body));
        break;
    }
    case ComposerStage::captureFailed:
    case ComposerStage::ready:
    case ComposerStage::sending:
        // The report is missing here only after a failed capture for which no fallback supplied
        // one.
        if (m_report)
            body = buildForm(m_bodyHost);
        else
            body = reportTextLabel(
                QStringLiteral("The app could not read this screen’s state. You can still describe the "
                               "problem below and send it."),
                QStringLiteral("field-report-capture-failed"), &VorantisTypography::body,
                &VorantisColors::warningText, m_bodyHost);
        break;
    case ComposerStage::sent:
        body = buildReceipt(m_bodyHost);
        break;
    }
    m_body = body;
    layout->addWidget(body);
    body->show();
    // These run once the new body is in place, and refit comes last, since title, button and error
    // line can change their height with the texts set here.
    syncHeader();
    syncFooter();
    syncErrorLine();
    refit();
}

// Goes from the inside outwards: the host's layout, the scroll area, the column, then the composer
// itself. The order lets each level measure again on values that are already fresh below it.
void FieldReportComposer::refit()
{
    // The scroll area keeps what it holds to itself: the column learns of the
    // new height only when told, and the sheet or dialog from the column.
    m_bodyHost->layout()->invalidate();
    m_scroll->updateGeometry();
    layout()->invalidate();
    updateGeometry();
}

void FieldReportComposer::send()
{
    // The button is not the only guard: a call that comes before there is a report, during a send
    // or after filing is dropped here.
    if (!m_report || m_sender->state().sending || m_sender->state().filing)
        return;
    // The sender gets the captured report and, beside it, category, message and markup. m_report
    // is not changed, so after a failure the user can edit and send again. Trimming works on a
    // copy; the field keeps its blanks.
    m_sender->send(*m_report, m_category, m_message.trimmed(), m_markup, voColors(this).accent);
}

// Runs whenever the sender reports a change. Only a filing swaps the whole body, for the receipt.
// While a send starts or fails the form stays in place, so the text, the cursor and the scroll
// position are not lost.
void FieldReportComposer::sendingChanged()
{
    const ReportSendingState &s = m_sender->state();
    if (s.filing) {
        rebuildBody();
        return;
    }
    syncErrorLine();
    syncFooter();
    if (m_messageField)
        m_messageField->setReadOnly(s.sending);
    // The height is measured again only once the attempt is over, when an error line may have
    // appeared.
    if (!s.sending)
        refit();
}

void FieldReportComposer::openAnnotator()
{
    // These tests are also what runAnnotator relies on when it reads the screenshot without
    // asking.
    if (!m_report || !m_report->screenshot || m_sender->state().sending || m_sender->state().filing)
        return;
    async::spawn(runAnnotator(QPointer<FieldReportComposer>(this)), QStringLiteral("field report markup"));
}

QCoro::Task<> FieldReportComposer::runAnnotator(QPointer<FieldReportComposer> self)
{
    // Picture and markup are copied before the wait, because the composer can be closed while the
    // annotator is open and would take its members along. The annotator edits the copy, so leaving
    // it without a result keeps the earlier markup.
    const QByteArray picture = *self->m_report->screenshot;
    ReportMarkup current = self->m_markup;
    QWidget *context = self;
    std::optional<ReportMarkup> edited = co_await showReportAnnotator(context, std::move(current), picture);
    if (self && edited)
        self->setMarkup(std::move(*edited));
}

QSize FieldReportComposer::sizeHint() const
{
    // At least 480 wide, with the height worked out for that final width: a layout that asks for
    // 400 is measured at 480, where wrapped texts may need fewer lines.
    const int w = std::max(layout()->totalSizeHint().width(), 480);
    return QSize(w, heightForWidth(w));
}

int FieldReportComposer::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// ---- opening -------------------------------------------------------------------

QCoro::Task<> showFieldReport(QWidget *context, reactive::Container &container,
                              std::optional<qint64> suspectPanelId)
{
    const std::shared_ptr<report_composer::ComposerGate> gate = container.read(_composerGateProvider);
    // Nothing is awaited between this test and the setting of the flag, so a second request cannot
    // slip in between the two.
    if (!context || container.read(reportingSuppressedProvider) || gate->open)
        co_return;
    gate->open = true;
    // From here on each way out clears the flag: an early return, an exception, or the normal end
    // after the modal has closed.
    const report_composer::ClearOnExit closed{gate->open};
    QPointer<QWidget> opener(context);
    QWidget *window = context->window();
    // Form factor and screen facts are read before the first wait, while the context is known to
    // exist; later only opener, which notices a deletion, is used.
    const SolvaneFormFactor form = formFactorOf(window);
    const ReportMediaFacts media{QSizeF(window->size()), window->devicePixelRatioF(), 1.0};

    // The picture first: the composer is not in it.
    std::shared_ptr<AppFrameCapture> frames = container.read(appFrameCaptureProvider);
    // A missing picture does not stop the report: the empty value is passed on and the form
    // appears without a thumbnail.
    const std::optional<QByteArray> png = co_await frames->capture();
    if (!opener)
        co_return;

    std::shared_ptr<ReportCapture> capture = container.read(reportCaptureProvider);
    // A shared task, since the builders below are copied into one another and each copy carries it
    // along.
    async::SharedTask<FieldReport> pending(capture->capture(media, png, suspectPanelId));
    // Runs only if the capture fails, so its time is the moment of the failure and not of the
    // request. It holds its own copy of the picture, which thereby survives the failed capture.
    std::function<FieldReport()> fallback = [png] {
        FieldReport r = fallbackFieldReport(QDateTime::currentDateTime());
        // A picture above the limit is left out, and the remaining report still stands.
        if (png && png->size() <= ReportCapture::kScreenshotLimit)
            r.screenshot = png;
        return r;
    };
    // The builders hold the container by pointer, so it has to outlive the open modal.
    reactive::Container *c = &container;
    ModalBuilder composer = [c, pending, fallback](QWidget *parent) -> QWidget * {
        return new FieldReportComposer(*c, pending, fallback, parent);
    };
    if (form == SolvaneFormFactor::compact) {
        ModalBuilder sheet = [composer](QWidget *parent) -> QWidget * {
            auto *handle = new SheetWithDismissHandle(parent);
            handle->setContent(composer(handle));
            return handle;
        };
        // Waiting for the sheet to close keeps this frame alive and with it the gate: returning as
        // soon as the sheet is up would clear the flag and let a second composer open over the
        // first.
        co_await showSolvaneBottomSheet<QVariant>(opener, std::move(sheet));
        co_return;
    }
    // The dialog's limit is 680 x 760 on a large window and 560 x 760 on the sizes between compact
    // and large.
    const QSizeF max(form == SolvaneFormFactor::large ? 680 : 560, 760);
    ModalBuilder dialog = [composer, max](QWidget *parent) -> QWidget * {
        auto *frame = new SolvaneDialog(max, parent);
        frame->setObjectName(QStringLiteral("field-report-dialog"));
        auto *scope = new SolvaneDialogScope(frame);
        frame->setChild(scope);
        scope->setChild(composer(scope));
        return frame;
    };
    ModalTransitionBuilder fade = fadeInTransition;
    // As with the sheet, the wait lasts until the dialog is closed, and only then is the gate free
    // again.
    co_await showSolvaneGeneralDialog<QVariant>(opener, std::move(dialog), std::move(fade));
}

} // namespace vo

#include "moc_field_report_composer.cpp"
