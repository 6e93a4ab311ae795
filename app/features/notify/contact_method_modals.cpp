/*
 * Builds five modal sheets and hands what the user did in them back to an awaiting caller. Each
 * show function packs copies of its arguments into a builder, awaits showAdaptiveModal, and the
 * rows and buttons in the built sheet end that wait by calling closeModal with a QVariant. The
 * type put into that QVariant and the type the show function asks for form a pair and must be
 * changed together. VerifySheet is the one with a life of its own: it swaps a code form for a
 * result form, keeps its state in members, and redraws through sync() after each change.
 */
#include "app/features/notify/contact_method_modals.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/code_entry_flow.h"
#include "app/design_system/components/controls/code_entry_form.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/verify_code_calls.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vo {

using namespace notify_copy;

namespace {

constexpr char16_t kRemoveGlyph = 0xE18E; // trash
// Given to both the CodeEntryFlow and the CodeEntryForm so that they agree on the length. The
// texts spell out "6-digit" themselves and do not follow this constant.
constexpr qsizetype kCodeLength = 6;

const QString kHowNote = QStringLiteral("How alarms are set up to reach you — not proof a message arrived.");

// A wrapped line in the small body type and the muted text colour.
SolvaneTextLabel *sheetNote(const QString &text, const QString &key)
{
    return new SolvaneTextLabel(text, key, &VorantisTypography::bodySmall, &VorantisColors::textSecondary);
}

SolvaneSettingRow *sheetRow(const QString &title, const QString &key, SolvaneRowKind kind)
{
    auto *row = new SolvaneSettingRow(title);
    row->setObjectName(key);
    row->setKind(kind);
    return row;
}

// The row closes the sheet it is on with the action.
void closesWith(SolvaneSettingRow *row, MethodSheetAction action)
{
    // The enum travels as a plain int, for example 1 for rename. showMethodSheet accepts only a
    // QVariant holding an int and casts it back, so another type here would read as no choice.
    row->setOnTap([row, action] { closeModal(row, QVariant(int(action))); });
}

// Packs the minutes into the QVariantList that showFiresSheet unpacks again, in the same order. An
// empty vector gives an empty list, which is still a choice and differs from a sheet closed
// without a value.
QVariant minutesVariant(const std::vector<qint64> &minutes)
{
    QVariantList list;
    for (qint64 m : minutes)
        list << QVariant(qlonglong(m));
    return list;
}

// The theme's large spacing cut to whole pixels. It is looked up through the widget, so the body
// has to exist first.
int sheetGap(const QWidget *w)
{
    return int(voSpacing(w).lg);
}

// Shows the method as it was when the sheet was built; nothing here listens for changes. No row
// performs its action: a tap only closes the sheet with a MethodSheetAction for the caller to
// carry out.
QWidget *buildMethodSheet(QWidget *parent, const NotifyMethod &method, const NotifySelf &document,
                          const QString &siteName)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("method-sheet"));
    body->setTitle(method.label);
    const int gap = sheetGap(body);

    const Reading reading = methodReading(document, method);
    auto *state = sheetRow(channelLabel(document, method.channel), QStringLiteral("method-sheet-state"),
                           SolvaneRowKind::readOnly);
    state->setAttention(reading.attention);
    state->setSubtitle(reading.detail);
    state->setValue(reading.headline);
    auto *stateCard = new SolvaneSettingCard();
    stateCard->addRow(state);
    body->addContent(stateCard);
    body->addGap(gap);

    QList<QWidget *> rows;
    // Only these two states have a code to enter. Both rows close with the same verify action and
    // differ in wording alone, so the result does not tell the caller which state it was.
    if (method.state == NotifyMethodState::unverified || method.state == NotifyMethodState::stopped) {
        const bool stopped = method.state == NotifyMethodState::stopped;
        auto *code = sheetRow(stopped ? QStringLiteral("Send a new code") : QStringLiteral("Enter the code"),
                              QStringLiteral("method-sheet-code"), SolvaneRowKind::action);
        code->setSubtitle(stopped ? QStringLiteral("Send a new 6-digit code and enter it to start using ") +
                                        method.display + QStringLiteral(" again.")
                                  : QStringLiteral("Check the 6-digit code we sent, or send a new one."));
        closesWith(code, MethodSheetAction::verify);
        rows << code;
    }
    auto *timing = sheetRow(QStringLiteral("When it reaches you"), QStringLiteral("method-sheet-timing"),
                            SolvaneRowKind::navigate);
    timing->setValue(firesPhrase(method.firesAfterMinutes));
    // An empty list holds no timing at all, so the row asks for attention. A list with just 0 is
    // not empty: 0 is the value runRoute uses for an immediate alert.
    timing->setAttention(method.firesAfterMinutes.empty());
    closesWith(timing, MethodSheetAction::setTiming);
    rows << timing;
    auto *rename =
        sheetRow(QStringLiteral("Rename"), QStringLiteral("method-sheet-rename"), SolvaneRowKind::action);
    rename->setValue(method.label);
    closesWith(rename, MethodSheetAction::rename);
    rows << rename;
    // When status updates are locked the switch is left out altogether instead of being shown
    // disabled.
    if (!method.statusUpdatesLocked) {
        auto *updates =
            new SolvaneSwitchRow(QStringLiteral("Tell me when an alarm is handled"), method.statusUpdates);
        updates->setObjectName(QStringLiteral("method-sheet-status-updates"));
        updates->setSubtitle(QStringLiteral(
            "A short message when somebody acknowledges or closes an alarm you were told about."));
        // The view writes the opposite of what is shown: the sheet only says so.
        updates->setOnChanged(
            [updates](bool) { closeModal(updates, QVariant(int(MethodSheetAction::toggleStatusUpdates))); });
        rows << updates;
    }
    auto *settings = new SolvaneSettingCard(QStringLiteral("Settings"));
    // The rows are collected first because the code row and the switch are optional; the card then
    // gets whatever is there, in the order it was appended.
    settings->addRows(rows);
    body->addContent(settings);
    body->addGap(gap);

    auto *remove = sheetRow(QStringLiteral("Remove this contact method"),
                            QStringLiteral("method-sheet-remove"), SolvaneRowKind::action);
    remove->setLeadingGlyph(kRemoveGlyph);
    remove->setSubtitle(QStringLiteral("Alarms at ") + siteName + QStringLiteral(" will stop using ") +
                        method.display + QStringLiteral("."));
    // The subtitle names the site and the destination because the tap closes the sheet at once
    // with remove; this sheet puts no further question.
    closesWith(remove, MethodSheetAction::remove);
    auto *removeCard = new SolvaneSettingCard(QStringLiteral("Remove"));
    removeCard->addRow(remove);
    body->addContent(removeCard);
    body->addGap(gap);
    body->addContent(sheetNote(kHowNote, QStringLiteral("method-sheet-note")));
    return body;
}

// Picks the on-screen keyboard for the channel's input type. An empty optional equals none of the
// strings and so ends at ImhNone, as does an unknown type. The hint is no check of the text;
// submit in the add sheet only tests that something was typed.
Qt::InputMethodHints keyboardFor(const std::optional<QString> &inputType)
{
    if (inputType == QLatin1String("tel"))
        return Qt::ImhDialableCharactersOnly;
    if (inputType == QLatin1String("email"))
        return Qt::ImhEmailCharactersOnly;
    if (inputType == QLatin1String("url"))
        return Qt::ImhUrlCharactersOnly;
    return Qt::ImhNone;
}

// A first proposal for the name field, which the user can overwrite. An unknown channel still gets
// a name, so the field starts filled whatever the channel is.
QString defaultLabelFor(const QString &channel)
{
    if (channel == QLatin1String("sms"))
        return QStringLiteral("Cell");
    if (channel == QLatin1String("voice"))
        return QStringLiteral("Phone");
    if (channel == QLatin1String("email"))
        return QStringLiteral("Email");
    return QStringLiteral("Contact");
}

// Shows a message under a field, or none; the sheet around it follows the new height.
void showFieldError(SolvaneModalBody *body, SolvaneTextField *field, std::optional<QString> message)
{
    field->setError(message);
    body->updateGeometry();
}

// Collects a destination and a name and closes with both as a QStringList. Nothing is saved or
// sent from here, although the button speaks of a code; the caller acts on the result.
QWidget *buildAddMethodSheet(QWidget *parent, const NotifyChannel &channel, const NotifySelf &document,
                             const QString &siteName)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("add-method-sheet"));
    body->setTitle(QStringLiteral("Add ") + channelNoun(document, channel.channel).singular);
    const int gap = sheetGap(body);

    const QString fieldLabel = destinationFieldLabel(document, channel.channel);
    auto *destination = new SolvaneTextField(QStringLiteral("add-method-destination"), fieldLabel);
    destination->setHint(channel.hint.value_or(QString()), 3);
    destination->setPlaceholder(channel.placeholder.value_or(QString()));
    destination->setPrefix(channel.prefix.value_or(QString()));
    destination->edit()->setInputMethodHints(keyboardFor(channel.inputType));
    // The destination takes the focus because the name already holds a usable proposal.
    destination->setFocusOnShow(true);
    body->addContent(destination);
    body->addGap(gap);

    auto *name = new SolvaneTextField(QStringLiteral("add-method-name"), QStringLiteral("Name it"));
    name->setText(defaultLabelFor(channel.channel));
    body->addContent(name);
    body->addGap(gap);
    body->addContent(
        sheetNote(QStringLiteral("We will send a 6-digit code to check it works. Until you enter that code, "
                                 "alarms at ") +
                      siteName + QStringLiteral(" will not use it."),
                  QStringLiteral("add-method-note")));
    // The smaller gap keeps the disclaimer close to the note above it. Without a disclaimer
    // neither gap nor line is added.
    if (channel.disclaimer) {
        body->addGap(int(voSpacing(body).xs));
        body->addContent(sheetNote(*channel.disclaimer, QStringLiteral("add-method-disclaimer")));
    }

    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("add-method-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    // Closes without a value, so nothing typed so far reaches the caller.
    cancel->setOnPressed([cancel] { closeModal(cancel); });
    auto *send = new SolvaneButton(QStringLiteral("Send me a code"));
    send->setObjectName(QStringLiteral("add-method-submit"));
    send->setVariant(SolvaneButtonVariant::primary);
    // Checks both fields on every attempt, so two errors can show together and a corrected field
    // loses its error. With the destination " 555 " and a blank name, the destination's error is
    // cleared, the name gets "Give it a name" and the sheet stays open. The button and the name's
    // Enter key share this one lambda.
    const auto submit = [body, destination, name, fieldLabel] {
        const QString value = destination->text().trimmed();
        const QString label = name->text().trimmed();
        showFieldError(body, destination,
                       value.isEmpty() ? std::optional(QStringLiteral("Enter ") + fieldLabel.toLower())
                                       : std::nullopt);
        showFieldError(body, name,
                       label.isEmpty() ? std::optional(QStringLiteral("Give it a name")) : std::nullopt);
        if (!value.isEmpty() && !label.isEmpty())
            closeModal(body, QVariant(QStringList{label, value}));
    };
    send->setOnPressed(submit);
    // Enter in the destination does not send, since the name still follows
    // it: it moves on to the name, where Enter sends.
    destination->setOnSubmit([name] {
        name->edit()->setFocus(Qt::TabFocusReason);
        // Selects the proposed name so that typing replaces it and a second Enter accepts it.
        name->edit()->selectAll();
    });
    name->setOnSubmit(submit);
    body->addAction(cancel);
    body->addAction(send);
    return body;
}

// Offers the timing presets as select rows; a tap on one is the final choice and closes the sheet
// with that row's minutes. There is no separate save button.
QWidget *buildFiresSheet(QWidget *parent, const std::vector<qint64> &current, const QString &label)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("fires-sheet"));
    body->setTitle(QStringLiteral("When should ") + label + QStringLiteral(" reach you?"));
    // The pointer is compared by address with the entries of timingPresets() below, so the
    // selected mark depends on presetFor pointing into that same vector. Null means that no preset
    // matches.
    const TimingPreset *found = presetFor(current);
    QList<QWidget *> rows;
    // Adds one row. The lambda captures the local list by reference, which is fine because it is
    // called only inside this function. The tap handler runs long after that, so it keeps its own
    // copies of the row pointer and the converted minutes.
    const auto choice = [&rows](const QString &title, const QString &detail, const QString &key,
                                bool selected, const std::vector<qint64> &minutes) {
        auto *row = sheetRow(title, key, SolvaneRowKind::select);
        row->setSubtitle(detail);
        row->setSelected(selected);
        const QVariant value = minutesVariant(minutes);
        row->setOnTap([row, value] { closeModal(row, value); });
        rows << row;
    };
    // A timing that matches no preset gets a row of its own at the head of the list, already
    // selected, so it can be kept. If {0, 7} were no preset, tapping that row would return {0, 7}
    // unchanged. An empty timing gets no such row.
    if (!current.empty() && !found)
        choice(firesPhrase(current), QStringLiteral("Set outside the app. Keeping it changes nothing."),
               QStringLiteral("fires-sheet-current"), true, current);
    const std::vector<TimingPreset> &presets = timingPresets();
    // The key carries the position in the list, so reordering the presets also moves the keys from
    // one timing to another.
    for (std::size_t i = 0; i < presets.size(); ++i)
        choice(presets[i].label, presets[i].detail, QStringLiteral("fires-sheet-preset-%1").arg(i),
               found == &presets[i], presets[i].minutes);
    auto *card = new SolvaneSettingCard();
    card->addRows(rows);
    moveFocusWithArrows(card);
    body->addContent(card);
    body->addGap(sheetGap(body));
    body->addContent(
        sheetNote(QStringLiteral("Each timing is one more message while the alarm is still open. "
                                 "They stop when somebody acknowledges it."),
                  QStringLiteral("fires-sheet-note")));
    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("fires-sheet-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    cancel->setOnPressed([cancel] { closeModal(cancel); });
    body->addAction(cancel);
    return body;
}

// Asks for a new label only; the display text is used just in the note. The new text is not
// compared with the current one, so saving without an edit also closes with a name and not with
// none.
QWidget *buildRenameSheet(QWidget *parent, const QString &currentLabel, const QString &display)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("rename-sheet"));
    body->setTitle(QStringLiteral("Rename"));
    auto *name = new SolvaneTextField(QStringLiteral("rename-name"), QStringLiteral("Name"));
    name->setText(currentLabel);
    name->setFocusOnShow(true);
    body->addContent(name);
    body->addGap(sheetGap(body));
    body->addContent(
        sheetNote(QStringLiteral("Only the name changes. ") + display +
                      QStringLiteral(" stays as it is — a destination cannot be edited, only replaced."),
                  QStringLiteral("rename-note")));
    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("rename-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    cancel->setOnPressed([cancel] { closeModal(cancel); });
    auto *save = new SolvaneButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("rename-save"));
    save->setVariant(SolvaneButtonVariant::primary);
    // "  Work " closes the sheet with "Work", while a text of spaces only is trimmed to nothing,
    // shows the error and leaves the sheet open. The Save button and Enter take the same path.
    const auto submit = [body, name] {
        const QString text = name->text().trimmed();
        showFieldError(body, name,
                       text.isEmpty() ? std::optional(QStringLiteral("Give it a name")) : std::nullopt);
        if (!text.isEmpty())
            closeModal(body, QVariant(text));
    };
    save->setOnPressed(submit);
    name->setOnSubmit(submit);
    body->addAction(cancel);
    body->addAction(save);
    return body;
}

// The verification sheet: the code form until a code is accepted, then the
// result form for the method the backend returned.
class VerifySheet final : public ThemedWidget {
public:
    // The order of the steps matters. The flow must exist before sync() reads its state, and the
    // form must be built before sync() fills it.
    VerifySheet(reactive::Container &container, VerifySheetArgs args, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_args(std::move(args))
    {
        setObjectName(QStringLiteral("verify-sheet"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The site's routing stays in the container while the sheet writes to it.
        reactive::listen(
            container, selfNotifyProvider(m_args.site), this, [](const reactive::AsyncValue<NotifySelf> &) {},
            false);
        // The callbacks below hold a QPointer instead of this. Should one arrive after the sheet
        // has been destroyed, the pointer is null and the call does nothing.
        const QPointer<VerifySheet> self(this);
        m_flow = std::make_unique<CodeEntryFlow>(verifyCodeCalls(
                                                     container, m_args.site, m_args.methodId,
                                                     [self](const NotifyMethod &method) {
                                                         if (self)
                                                             self->verified(method);
                                                     },
                                                     [self](bool) {
                                                         if (self)
                                                             self->m_resent = true;
                                                     }),
                                                 m_args.cooldownEndsAt, int(kCodeLength));
        // The error is set before onChanged is connected. A sync() at this point would reach for
        // the body, intro and form, which do not exist until buildCodeForm has run.
        if (m_args.start == VerifyStart::sendFailed)
            m_flow->showError(
                QStringLiteral("We could not send the code. Tap \"Send a new code\" to try again."));
        // Once a code has been accepted the flow's state is no longer on screen, so its later
        // changes are ignored. The result form is refreshed by verified(), routeNow() and
        // runRoute() instead.
        m_flow->onChanged = [this] {
            if (!m_verified)
                sync();
        };
        buildCodeForm();
        sync();
    }

    // The size comes from the current body alone, also just after one body has replaced another.
    // Before the first body exists the hint is an invalid size and the height is 0.
    QSize sizeHint() const override { return m_body ? m_body->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_body ? heightAtWidth(m_body, width) : 0; }

private:
    SelfNotify &notifier() { return m_container.notifier(selfNotifyProvider(m_args.site)); }

    // True while no code is known to be on its way. A sheet started with sendFailed or
    // needsNewCode answers true until the first resend and false from then on; one started with
    // codeSent answers false throughout.
    bool needsCode() const { return m_args.start != VerifyStart::codeSent && !m_resent; }

    QString intro() const
    {
        const QString &display = m_args.display;
        // A resend outranks the way the sheet was started, otherwise the text would go on asking
        // for a new code that has just been sent.
        if (m_resent)
            return QStringLiteral("Type the 6-digit code we sent to ") + display + QStringLiteral(".");
        switch (m_args.start) {
        case VerifyStart::needsNewCode:
            if (m_args.channel == QLatin1String("sms"))
                return display +
                       QStringLiteral(" is switched off. If you texted STOP, text START to the same "
                                      "number first. Then send a new code and type it in here.");
            return display + QStringLiteral(" is switched off. Send a new code and type it in here.");
        case VerifyStart::sendFailed:
            return display +
                   QStringLiteral(
                       " is saved, but nothing has been sent to it yet. Send a new code, then type it in "
                       "here.");
        case VerifyStart::codeSent:
            break;
        }
        // Reached only for codeSent without a resend. The longer text adds that alarms wait for
        // the code; the add sheet's note says the same, so a new method gets the short form.
        if (m_args.isNew)
            return QStringLiteral("We sent a 6-digit code to ") + display + QStringLiteral(".");
        return QStringLiteral("We sent a 6-digit code to ") + display +
               QStringLiteral(". Until you enter it, alarms will not use this contact method.");
    }

    // Adds a text line with a gap above it to the current body, so it must follow replaceBody().
    // The gap is handed out as well because sync() hides both together; a gap left visible would
    // show as empty space when there is no message.
    QLabel *line(const QString &key, QColor VorantisColors::*color, QWidget **gapOut)
    {
        auto *gap = new QWidget;
        gap->setFixedHeight(int(spacing().xs));
        m_body->addContent(gap);
        *gapOut = gap;
        auto *label = new SolvaneTextLabel({}, key, &VorantisTypography::bodySmall, color);
        m_body->addContent(label);
        return label;
    }

    // Retires the old body and puts an empty one in its place. Pointers to widgets of the old body
    // must not be used afterwards, so each build function sets the members its own form needs.
    void replaceBody()
    {
        if (m_body)
            retireView(m_body);
        m_body = new SolvaneModalBody(this);
        m_body->setObjectName(QStringLiteral("verify-body"));
        m_layout->addWidget(m_body);
        // A child added to a parent that is already on screen does not appear at once by itself,
        // which is the case when the result form replaces the code form.
        m_body->show();
    }

    // Builds the code form without its texts. The title, the intro and the state of the fields
    // come from sync(), which has to run afterwards.
    void buildCodeForm()
    {
        replaceBody();
        m_intro = new SolvaneTextLabel({}, QStringLiteral("verify-intro"), &VorantisTypography::body,
                                       &VorantisColors::textPrimary);
        m_body->addContent(m_intro);
        m_form = new CodeEntryForm(m_body, CodeEntryLook::contactMethod(), int(kCodeLength),
                                   QStringLiteral("Not now"));
        m_form->onSubmit = [this](const QString &typed) { m_flow->submit(typed); };
        m_form->onResend = [this] { m_flow->resend(); };
        m_form->onCancel = [this] { closeModal(this, QVariant(false)); };
        updateGeometry();
    }

    // Requires m_verified to be set, since it is dereferenced here. It can run twice: when the
    // code is accepted, and again with the method that comes back from routing.
    void buildResultForm()
    {
        replaceBody();
        // The form went with the old body, so its pointer is cleared; sync() does not touch it
        // once m_verified is set.
        m_form = nullptr;
        const VerifiedReading reading = verifiedReading(*m_verified, m_args.display, m_args.siteName);
        m_body->setTitle(reading.title);
        m_body->addContent(new SolvaneTextLabel(reading.body, QStringLiteral("verify-result"),
                                                &VorantisTypography::body, &VorantisColors::textPrimary));
        m_errorLine = line(QStringLiteral("verify-error"), &VorantisColors::alarmText, &m_errorGap);
        m_close = new SolvaneButton(QStringLiteral("Close"));
        m_close->setObjectName(QStringLiteral("verify-close"));
        // Close gives up the primary look when the routing button is there, so the sheet has one
        // primary action either way.
        m_close->setVariant(reading.offerRouting ? SolvaneButtonVariant::secondary
                                                 : SolvaneButtonVariant::primary);
        m_body->addAction(m_close);
        // Reset first because a rebuild after routing may offer no such button, and sync() uses
        // this pointer to tell whether there is one.
        m_route = nullptr;
        if (reading.offerRouting) {
            m_route = new SolvaneButton(QStringLiteral("Alert me on this"));
            m_route->setObjectName(QStringLiteral("verify-route"));
            m_route->setVariant(SolvaneButtonVariant::primary);
            m_body->addAction(m_route);
        }
        updateGeometry();
    }

    void verified(const NotifyMethod &method)
    {
        // Must be stored before the other two calls: buildResultForm() reads it, and sync()
        // chooses its branch by it.
        m_verified = method;
        buildResultForm();
        sync();
    }

    // Shows the state: the lines, the title and what each action allows.
    void sync()
    {
        const auto setLine = [](QLabel *label, QWidget *gap, const std::optional<QString> &text) {
            label->setText(text.value_or(QString()));
            label->setVisible(text.has_value());
            gap->setVisible(text.has_value());
        };
        if (m_verified) {
            setLine(m_errorLine, m_errorGap, m_error);
            // While a routing call runs, both buttons get an empty handler, so neither Close nor a
            // second tap does anything. The handlers are chosen here and not when pressed, so each
            // change of m_busy must be followed by sync().
            m_close->setOnPressed(m_busy ? std::function<void()>()
                                         : [this] { closeModal(this, QVariant(true)); });
            if (m_route) {
                m_route->setLoading(m_busy);
                m_route->setOnPressed(m_busy ? std::function<void()>() : [this] { routeNow(); });
            }
        } else {
            const bool needs = needsCode();
            // A code that still has to be requested decides the title first, then the channel:
            // email has its own wording, and every other channel, voice included, says phone.
            m_body->setTitle(needs                                      ? QStringLiteral("Send a new code")
                             : m_args.channel == QLatin1String("email") ? QStringLiteral("Check your email")
                                                                        : QStringLiteral("Check your phone"));
            m_intro->setText(intro());
            m_form->setNewCodeFirst(needs);
            m_form->show(m_flow->state());
        }
        // Both are needed: the sheet takes its height from the body, so after the body has changed
        // the sheet must announce its own new size too.
        m_body->updateGeometry();
        updateGeometry();
    }

    // Starts routing the verified method. The busy flag is set before the coroutine is spawned, so
    // a second call returns at the guard, and sync() shows the loading state and removes the old
    // error.
    void routeNow()
    {
        if (m_busy || !m_verified)
            return;
        m_busy = true;
        m_error.reset();
        sync();
        async::spawn(runRoute(QPointer<VerifySheet>(this), &notifier(), m_verified->id),
                     QStringLiteral("verify route"));
    }

    // Static, with all it needs passed by value, so that nothing in the coroutine relies on this
    // after the wait. The sheet can be closed and destroyed while the call is under way.
    static QCoro::Task<> runRoute(QPointer<VerifySheet> self, SelfNotify *notifier, QString methodId)
    {
        std::optional<NotifyMethod> method;
        std::exception_ptr failure;
        // The braces make a list with the single element 0, meaning zero minutes after the alarm,
        // and not an empty vector.
        std::vector<qint64> immediately{0};
        try {
            method = co_await notifier->setRules(std::move(methodId), std::move(immediately), false);
        } catch (...) {
            // Kept for later so that the check for a destroyed sheet comes before any handling. If
            // the sheet is gone, the outcome is dropped, whether it was a success or a failure.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->m_busy = false;
        if (method) {
            // The returned method replaces the earlier one and the form is rebuilt from it, since
            // its title, text and routing button are all derived from the method.
            self->m_verified = std::move(method);
            self->buildResultForm();
            self->sync();
            co_return;
        }
        // A read-only refusal is shown as the error line, a routing failure
        // in the backend's words; anything else goes on to the error reporter.
        try {
            std::rethrow_exception(failure);
        } catch (const NotifyException &e) {
            self->m_error = e.text();
        } catch (const ActingReadOnlyException &e) {
            self->m_error = e.message();
        } catch (...) {
            // Redraws before throwing on, because the sync() at the end is not reached on this
            // path and the buttons would stay in their busy state.
            self->sync();
            throw;
        }
        self->sync();
    }

    // Held by reference and used for each routing call, so the container must outlive the sheet.
    reactive::Container &m_container;
    VerifySheetArgs m_args;
    // The code form's state and calls.
    std::unique_ptr<CodeEntryFlow> m_flow;
    // The result form's: routing the checked method.
    bool m_busy = false;
    // Belongs to the result form only; errors of the code form live in the flow. Each new routing
    // attempt clears it.
    std::optional<QString> m_error;
    // Goes from false to true at the first resend and is not set back.
    bool m_resent = false;
    // Doubles as the switch between the two forms: empty while the code form is shown, set from
    // the moment a code is accepted.
    std::optional<NotifyMethod> m_verified;

    QVBoxLayout *m_layout = nullptr;
    SolvaneModalBody *m_body = nullptr;
    // Points into the code form and is used only as long as m_verified is empty.
    QLabel *m_intro = nullptr;
    CodeEntryForm *m_form = nullptr;
    // The result form's error line.
    QLabel *m_errorLine = nullptr;
    QWidget *m_errorGap = nullptr;
    SolvaneButton *m_close = nullptr;
    // Null until a result form offers routing, so it is tested before use, unlike m_close, which
    // is present on each result form.
    SolvaneButton *m_route = nullptr;
};

} // namespace

// The table is indexed by the enum's value, so its order must match the declaration: rename is 1
// and gives "MethodSheetAction.rename". A new enumerator needs its entry at the same position.
QString methodSheetActionName(MethodSheetAction action)
{
    static const char *const names[] = {"setTiming", "rename", "verify", "toggleStatusUpdates", "remove"};
    return QStringLiteral("MethodSheetAction.") + QLatin1String(names[int(action)]);
}

// Follows the same scheme: the names stand in the order of VerifyStart, so sendFailed, with the
// value 1, gives "VerifyStart.sendFailed".
QString verifyStartName(VerifyStart start)
{
    static const char *const names[] = {"codeSent", "sendFailed", "needsNewCode"};
    return QStringLiteral("VerifyStart.") + QLatin1String(names[int(start)]);
}

// The arguments are taken by value because a coroutine's reference parameters could dangle while
// it waits for the user. The builder in turn holds its own copies.
QCoro::Task<std::optional<MethodSheetAction>> showMethodSheet(QWidget *context, NotifyMethod method,
                                                              NotifySelf document, QString siteName)
{
    ModalBuilder builder = [method, document, siteName](QWidget *parent) {
        return buildMethodSheet(parent, method, document, siteName);
    };
    const std::optional<QVariant> chosen = co_await showAdaptiveModal<QVariant>(context, std::move(builder));
    // The plain QVariant is requested so that its type can be checked here; no value and a value
    // of another type both count as no choice.
    if (!chosen || chosen->typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int action = chosen->toInt();
    // Guards the cast with the first and last enumerators: 4 becomes remove, 5 becomes none. An
    // enumerator added after remove would be rejected until this bound is moved.
    if (action < int(MethodSheetAction::setTiming) || action > int(MethodSheetAction::remove))
        co_return std::nullopt;
    co_return MethodSheetAction(action);
}

QCoro::Task<std::optional<AddMethodResult>> showAddMethodSheet(QWidget *context, NotifyChannel channel,
                                                               NotifySelf document, QString siteName)
{
    ModalBuilder builder = [channel, document, siteName](QWidget *parent) {
        return buildAddMethodSheet(parent, channel, document, siteName);
    };
    const std::optional<QStringList> chosen =
        co_await showAdaptiveModal<QStringList>(context, std::move(builder));
    // The size is checked before the two positions are read, so a list of any other length counts
    // as no choice.
    if (!chosen || chosen->size() != 2)
        co_return std::nullopt;
    co_return AddMethodResult{chosen->at(0), chosen->at(1)};
}

QCoro::Task<std::optional<std::vector<qint64>>> showFiresSheet(QWidget *context, std::vector<qint64> current,
                                                               QString label)
{
    ModalBuilder builder = [current, label](QWidget *parent) {
        return buildFiresSheet(parent, current, label);
    };
    const std::optional<QVariantList> chosen =
        co_await showAdaptiveModal<QVariantList>(context, std::move(builder));
    // Only a missing list means that nothing was chosen. An empty one passes through as an empty
    // vector, which the caller must keep apart from none.
    if (!chosen)
        co_return std::nullopt;
    std::vector<qint64> minutes;
    for (const QVariant &m : *chosen)
        minutes.push_back(m.toLongLong());
    co_return minutes;
}

QCoro::Task<std::optional<QString>> showRenameMethodSheet(QWidget *context, QString currentLabel,
                                                          QString display)
{
    ModalBuilder builder = [currentLabel, display](QWidget *parent) {
        return buildRenameSheet(parent, currentLabel, display);
    };
    // The text needs no further check, since the sheet closes with a value only after trimming it
    // and finding it not empty.
    co_return co_await showAdaptiveModal<QString>(context, std::move(builder));
}

QCoro::Task<std::optional<bool>> showVerifyCodeSheet(QWidget *context, reactive::Container &container,
                                                     VerifySheetArgs args)
{
    // The builder keeps a pointer to the container but a copy of the arguments, so the container
    // must stay alive for as long as the sheet is open.
    reactive::Container *c = &container;
    ModalBuilder builder = [c, args](QWidget *parent) -> QWidget * {
        return new VerifySheet(*c, args, parent);
    };
    co_return co_await showAdaptiveModal<bool>(context, std::move(builder));
}

} // namespace vo
