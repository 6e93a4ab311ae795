/*
 * Draws the step-up dialog and passes the user's choices on to StepUpSteps, which holds the real
 * state. Whenever the steps report a change, apply compares their view with the one last drawn and
 * rebuild replaces the content with the matching body. Taps call back into the steps, and a
 * finished result closes the modal with it. showStepUpSheet opens the sheet, waits for the modal
 * to end and then abandons whatever the steps still have running.
 */
#include "app/features/stepup/stepup_sheet.h"

#include "app/core/config/config_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/stepup/code_entry_body.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/stepup_steps.h"
#include "app/features/stepup/stepup_texts.h"
#include "lib/reactive/reactive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

struct StepUpSheet::State {
    StepUpSheet *q;
    // Held by reference, so the container has to outlive the sheet.
    reactive::Container &container;
    QString purpose;
    // Owned here, while the widget pointers below are plain observers of widgets that live in the
    // sheet's Qt tree.
    std::unique_ptr<StepUpSteps> steps;
    // What the sheet shows: the steps' view as last drawn.
    StepUpView view;
    // Tells "nothing drawn yet" from "drawn and equal to the default view". Without it a first
    // view equal to StepUpView{} would be skipped and the sheet would stay empty.
    bool drawn = false;

    QVBoxLayout *layout = nullptr;
    QWidget *content = nullptr;
    // Set only while the code entry is on show, when it is the same widget as content.
    CodeEntryBody *codeBody = nullptr;

    State(StepUpSheet *sheet, reactive::Container &c, StepUpChallenge challenge, QString p)
        : q(sheet), container(c), purpose(std::move(p)),
          steps(std::make_unique<StepUpSteps>(c.read(orbendStepUpClientProvider),
                                              c.read(passkeyBridgeProvider), c.read(appTimersProvider),
                                              c.read(loggerProvider), std::move(challenge)))
    {}

    const StepUpChallenge &challenge() const { return steps->challenge(); }

    // Draws the steps' view when it changed.
    void apply(const StepUpView &next);
    void rebuild();
    QWidget *buildChoice();
    QWidget *buildPush();
    CodeEntryBody *buildCode();
    QList<SolvaneSettingRow *> rows(QWidget *parent);
    QString lead() const;
    void close() { closeModal(q); }
};

// ---- drawing ----

QString StepUpSheet::State::lead() const
{
    // The order counts: a running passkey prompt comes before the spent notice, and the spent
    // notice before the question whether there is a row to choose.
    if (view.stage == Stage::passkey)
        return QStringLiteral("Follow the prompt on this device.");
    if (view.spent)
        return QStringLiteral("This verification can't be used any more. Close this and start again.");
    const StepUpRungs &r = challenge().rungs;
    // Must stay in step with the conditions in rows(), or the text would offer a choice above an
    // empty list. An authenticator not yet known counts as absent, so it brings no passkey row.
    const bool anyRow = (r.passkeyOffered() && view.authenticator.value_or(false)) ||
                        (r.pushOffered && !r.pushDevices.empty()) || r.smsOffered || r.emailOffered;
    if (anyRow)
        return QStringLiteral("Choose how to verify this is you.");
    return QStringLiteral(
        "There is no way to verify you on this device right now. Set up a passkey or a mobile "
        "number in Settings › Sign-in & verification.");
}

QList<SolvaneSettingRow *> StepUpSheet::State::rows(QWidget *parent)
{
    QList<SolvaneSettingRow *> out;
    // A spent challenge can't be answered by another method either, so no row is offered and only
    // the Close button remains.
    if (view.spent)
        return out;
    const StepUpRungs &r = challenge().rungs;
    auto row = [&](const QString &key, const QString &label, const QString &subtitle,
                   std::function<void()> onTap) {
        auto *w = new SolvaneSettingRow(label, parent);
        w->setObjectName(key);
        w->setKind(SolvaneRowKind::action);
        w->setSubtitle(subtitle);
        // While busy the row is drawn without a handler. It gets one again when busy clears,
        // because that changes the view and leads to a rebuild.
        if (!view.busy)
            w->setOnTap(std::move(onTap));
        out << w;
    };
    if (r.passkeyOffered() && view.authenticator.value_or(false))
        row(QStringLiteral("stepup-row-passkey"), passkeyPromptLabel(container),
            QStringLiteral("The quickest way"), [this] { steps->choosePasskey(); });
    if (r.pushOffered && !r.pushDevices.empty()) {
        // One device is named by its label; three are shown as "3 devices".
        const QString subtitle = r.pushDevices.size() == 1
                                     ? r.pushDevices.front().label
                                     : QString::number(r.pushDevices.size()) + QStringLiteral(" devices");
        row(QStringLiteral("stepup-row-push"), QStringLiteral("Approve on another device"), subtitle,
            [this] { steps->choosePush(); });
    }
    if (r.smsOffered)
        row(QStringLiteral("stepup-row-sms"), QStringLiteral("Text me a code"),
            r.smsMasked.value_or(QString()), [this] { steps->chooseCode(StepUpRung::sms); });
    if (r.emailOffered)
        row(QStringLiteral("stepup-row-email"), QStringLiteral("Email me a code"),
            r.emailMasked.value_or(QString()), [this] { steps->chooseCode(StepUpRung::email); });
    return out;
}

// Serves two stages: the list of methods, and the passkey stage, where a progress circle takes the
// place of the rows.
QWidget *StepUpSheet::State::buildChoice()
{
    const VorantisSpacing &s = voSpacing(q);
    auto *body = new SolvaneModalBody(q);
    body->setObjectName(QStringLiteral("stepup-body"));
    body->setTitle(purpose);
    body->addParagraph(lead(), SolvaneModalText::primary)->setObjectName(QStringLiteral("stepup-lead"));
    if (view.error) {
        body->addGap(int(s.xs));
        body->addParagraph(*view.error, SolvaneModalText::warning)
            ->setObjectName(QStringLiteral("stepup-error"));
    }
    if (view.stage == Stage::passkey) {
        body->addGap(int(s.lg));
        auto *holder = new QWidget;
        auto *centre = new QHBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addStretch(1);
        centre->addWidget(new StepUpProgressCircle(holder));
        centre->addStretch(1);
        body->addContent(holder);
    } else {
        // Created without a parent, because whether it is needed is known only after rows() has
        // run; the rows need it as their own parent before that.
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("stepup-rows"));
        auto *list = new QVBoxLayout(column);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        const QList<SolvaneSettingRow *> made = rows(column);
        for (qsizetype i = 0; i < made.size(); ++i) {
            // Dividers go between rows only: three rows get two.
            if (i > 0)
                list->addWidget(new SolvaneRowDivider(column));
            list->addWidget(made.at(i));
        }
        if (made.isEmpty()) {
            // The column has no parent yet, so nothing else would free it.
            delete column;
        } else {
            body->addGap(int(s.lg));
            body->addContent(column);
        }
    }
    auto *button = new SolvaneButton(view.spent ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    button->setObjectName(QStringLiteral("stepup-close"));
    button->setVariant(SolvaneButtonVariant::secondary);
    // While busy the button is visible but does nothing, so the sheet can't be closed by it in the
    // middle of a request.
    if (!view.busy)
        button->setOnPressed([this] { close(); });
    body->addAction(button);
    return body;
}

QWidget *StepUpSheet::State::buildPush()
{
    const VorantisSpacing &s = voSpacing(q);
    const VorantisColors &c = voColors(q);
    auto *body = new SolvaneModalBody(q);
    body->setObjectName(QStringLiteral("stepup-body"));
    body->setTitle(purpose);
    // The uncertain case is tested first, since the count is then only how many devices may have
    // been asked. Otherwise 1 gets the singular sentence and 3 reads "your other devices (3)".
    const QString lead =
        view.pushUncertain
            ? QStringLiteral("We may have asked your other devices to approve this: the answer was lost on "
                             "the way. If a notification arrives on one of them, approve it there.")
        : view.devices == 1
            ? QStringLiteral(
                  "We asked your other device to approve this. Open the notification there and approve it.")
            : QStringLiteral("We asked your other devices (") + QString::number(view.devices) +
                  QStringLiteral(") to approve this. Open the notification on one of them and approve it.");
    body->addParagraph(lead, SolvaneModalText::primary)->setObjectName(QStringLiteral("stepup-lead"));
    body->addGap(int(s.lg));
    auto *waiting = new QWidget;
    auto *row = new QHBoxLayout(waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(2 * s.xs));
    row->addWidget(new StepUpProgressCircle(waiting));
    QLabel *text =
        stepUpLabel(QStringLiteral("Waiting for approval…"), voType(q).caption, c.textSecondary, waiting);
    text->setObjectName(QStringLiteral("stepup-waiting"));
    row->addWidget(text, 1);
    body->addContent(waiting);
    auto *button = new SolvaneButton(QStringLiteral("Cancel"));
    button->setObjectName(QStringLiteral("stepup-push-cancel"));
    button->setVariant(SolvaneButtonVariant::secondary);
    // Unlike the button in buildChoice, this one has its handler whatever busy says, and it calls
    // the steps instead of closing the modal itself.
    button->setOnPressed([this] { steps->cancelPush(); });
    body->addAction(button);
    return body;
}

// Title, lead and cooldown are read from the view once, here. rebuild keeps an existing entry, so
// later changes of the view don't alter them.
CodeEntryBody *StepUpSheet::State::buildCode()
{
    const QPointer<StepUpSheet> self(q);
    // A view without a rung is treated as e-mail, which decides the title.
    const StepUpRung rung = view.codeRung.value_or(StepUpRung::email);
    CodeEntryOptions options;
    options.title =
        rung == StepUpRung::email ? QStringLiteral("Check your email") : QStringLiteral("Check your phone");
    options.lead =
        view.codeUncertain
            ? QStringLiteral("A code may be on its way to ") + view.codeMasked +
                  QStringLiteral(": the answer was lost on the way. Type it when it "
                                 "arrives, or send a new one.")
            : QStringLiteral("Type the 6-digit code we sent to ") + view.codeMasked + QStringLiteral(".");
    options.initialCooldown = view.codeWait;
    options.cancelLabel = QStringLiteral("Back");
    // The code entry is the sheet's child: it asks nothing of the steps once they are gone.
    StepUpSteps *s = steps.get();
    options.onVerify = [s](QString code) { return s->checkCode(std::move(code)); };
    options.onResend = [s] { return s->resendCode(); };
    // Goes through the QPointer, which turns null once the sheet is destroyed, so a late cancel
    // does nothing.
    options.onCancel = [self] {
        if (self)
            self->d->steps->backFromCode();
    };
    auto *body = new CodeEntryBody(container, std::move(options), q);
    body->setObjectName(QStringLiteral("stepup-code"));
    return body;
}

// Chooses the body by stage and swaps it in. Callers set view first, because the builders read it
// and take no arguments.
void StepUpSheet::State::rebuild()
{
    if (view.stage == Stage::code) {
        // Replacing the entry on each change, such as busy going on and off during a check, would
        // throw away what the user has typed.
        if (codeBody)
            return; // the code entry keeps its field and its own state
        retireView(content);
        codeBody = buildCode();
        content = codeBody;
    } else {
        // The old view is handed to retireView and not deleted on the spot: a tap on one of its
        // own buttons may be what led here.
        retireView(content);
        // Clears the pointer to the retired entry, so that the next code stage builds a fresh one.
        codeBody = nullptr;
        content = view.stage == Stage::push ? buildPush() : buildChoice();
    }
    layout->addWidget(content);
    content->show();
    // The size hints below come from content, so the surrounding layout has to be told that they
    // may have changed.
    q->updateGeometry();
}

void StepUpSheet::State::apply(const StepUpView &next)
{
    if (drawn && next == view)
        return;
    // Stored before rebuild, which draws from view and not from next.
    view = next;
    drawn = true;
    rebuild();
}

// ---- the widget ----

StepUpSheet::StepUpSheet(reactive::Container &container, StepUpChallenge challenge, QString purpose,
                         QWidget *parent)
    : ThemedWidget(parent),
      d(std::make_unique<State>(this, container, std::move(challenge), std::move(purpose)))
{
    setObjectName(QStringLiteral("stepup-sheet"));
    // The layout has to exist before the steps start, since a change reported during start() draws
    // at once.
    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    StepUpSteps *steps = d->steps.get();
    // Both callbacks are set before start(), so a change or a result that comes early is not lost.
    steps->onChanged = [this, steps] { d->apply(steps->view()); };
    steps->onFinished = [this](const StepUpResult &result) { closeModal(this, QVariant::fromValue(result)); };
    steps->start();
    // Ensures a first drawing even if start() reported no change; if it did and the view is the
    // same, apply returns without work.
    d->apply(steps->view());
}

StepUpSheet::~StepUpSheet()
{
    // Called while the state still exists, before the members and then the child widgets are
    // destroyed.
    abandon();
}

// May run twice for one sheet, from showStepUpSheet and again from the destructor, so the steps'
// abandon() has to bear a second call.
void StepUpSheet::abandon()
{
    d->steps->abandon();
}

// This and the getters below ask the steps directly, not the copy last drawn.
StepUpSheet::Stage StepUpSheet::stage() const
{
    return d->steps->view().stage;
}
bool StepUpSheet::isBusy() const
{
    return d->steps->view().busy;
}
bool StepUpSheet::isSpent() const
{
    return d->steps->view().spent;
}
std::optional<QString> StepUpSheet::error() const
{
    return d->steps->view().error;
}
bool StepUpSheet::isPolling() const
{
    return d->steps->view().polling;
}

// The sheet has no size of its own: it reports the current content's, or an invalid QSize before
// the first drawing.
QSize StepUpSheet::sizeHint() const
{
    return d->content ? d->content->sizeHint() : QSize();
}

QSize StepUpSheet::minimumSizeHint() const
{
    return d->content ? d->content->minimumSizeHint() : QSize();
}

int StepUpSheet::heightForWidth(int width) const
{
    if (!d->content)
        return 0;
    return heightAtWidth(d->content, width);
}

// Calls rebuild directly, because the view itself has not changed and apply would return early.
// The code stage is left out, as rebuild keeps its entry anyway.
void StepUpSheet::appearanceChanged()
{
    // Labels carry the appearance's colours and fonts: draw them again.
    if (d && d->view.stage != Stage::code && d->content)
        d->rebuild();
    ThemedWidget::appearanceChanged();
}

// The challenge and the purpose are held by value in the coroutine, but the container is a
// reference and must stay alive until the modal has ended.
QCoro::Task<std::optional<StepUpResult>> showStepUpSheet(QWidget *context, reactive::Container &container,
                                                         StepUpChallenge challenge, QString purpose)
{
    // The builder is moved into the modal, so the sheet it makes is reported back through this
    // shared box. The QPointer inside reads null if the sheet is already gone when the wait ends.
    auto sheet = std::make_shared<QPointer<StepUpSheet>>();
    reactive::Container *c = &container;
    ModalBuilder builder = [c, challenge, purpose, sheet](QWidget *parent) -> QWidget * {
        auto *made = new StepUpSheet(*c, challenge, purpose, parent);
        *sheet = made;
        return made;
    };
    std::optional<StepUpResult> result =
        co_await showAdaptiveModal<StepUpResult>(context, std::move(builder));
    // The modal may linger while it fades: nothing it still runs may act.
    if (*sheet)
        (*sheet)->abandon();
    co_return result;
}

} // namespace vo

#include "moc_stepup_sheet.cpp"
