#include "app/features/notify/contact_method_modals.h"

#include "app/core/config/config_providers.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/capture_privacy.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace vo {

using namespace notify_copy;

namespace {

constexpr char16_t kRemoveGlyph = 0xE18E; // trash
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
    row->setOnTap([row, action] { closeModal(row, QVariant(int(action))); });
}

QVariant minutesVariant(const std::vector<qint64> &minutes)
{
    QVariantList list;
    for (qint64 m : minutes)
        list << QVariant(qlonglong(m));
    return list;
}

int sheetGap(const QWidget *w)
{
    return int(voSpacing(w).lg);
}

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
    timing->setAttention(method.firesAfterMinutes.empty());
    closesWith(timing, MethodSheetAction::setTiming);
    rows << timing;
    auto *rename =
        sheetRow(QStringLiteral("Rename"), QStringLiteral("method-sheet-rename"), SolvaneRowKind::action);
    rename->setValue(method.label);
    closesWith(rename, MethodSheetAction::rename);
    rows << rename;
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
    settings->addRows(rows);
    body->addContent(settings);
    body->addGap(gap);

    auto *remove = sheetRow(QStringLiteral("Remove this contact method"),
                            QStringLiteral("method-sheet-remove"), SolvaneRowKind::action);
    remove->setLeadingGlyph(kRemoveGlyph);
    remove->setSubtitle(QStringLiteral("Alarms at ") + siteName + QStringLiteral(" will stop using ") +
                        method.display + QStringLiteral("."));
    closesWith(remove, MethodSheetAction::remove);
    auto *removeCard = new SolvaneSettingCard(QStringLiteral("Remove"));
    removeCard->addRow(remove);
    body->addContent(removeCard);
    body->addGap(gap);
    body->addContent(sheetNote(kHowNote, QStringLiteral("method-sheet-note")));
    return body;
}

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
    if (channel.disclaimer) {
        body->addGap(int(voSpacing(body).xs));
        body->addContent(sheetNote(*channel.disclaimer, QStringLiteral("add-method-disclaimer")));
    }

    auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("add-method-cancel"));
    cancel->setVariant(SolvaneButtonVariant::secondary);
    cancel->setOnPressed([cancel] { closeModal(cancel); });
    auto *send = new SolvaneButton(QStringLiteral("Send me a code"));
    send->setObjectName(QStringLiteral("add-method-submit"));
    send->setVariant(SolvaneButtonVariant::primary);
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
        name->edit()->selectAll();
    });
    name->setOnSubmit(submit);
    body->addAction(cancel);
    body->addAction(send);
    return body;
}

QWidget *buildFiresSheet(QWidget *parent, const std::vector<qint64> &current, const QString &label)
{
    auto *body = new SolvaneModalBody(parent);
    body->setObjectName(QStringLiteral("fires-sheet"));
    body->setTitle(QStringLiteral("When should ") + label + QStringLiteral(" reach you?"));
    const TimingPreset *found = presetFor(current);
    QList<QWidget *> rows;
    const auto choice = [&rows](const QString &title, const QString &detail, const QString &key,
                                bool selected, const std::vector<qint64> &minutes) {
        auto *row = sheetRow(title, key, SolvaneRowKind::select);
        row->setSubtitle(detail);
        row->setSelected(selected);
        const QVariant value = minutesVariant(minutes);
        row->setOnTap([row, value] { closeModal(row, value); });
        rows << row;
    };
    if (!current.empty() && !found)
        choice(firesPhrase(current), QStringLiteral("Set outside the app. Keeping it changes nothing."),
               QStringLiteral("fires-sheet-current"), true, current);
    const std::vector<TimingPreset> &presets = timingPresets();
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

// Whatever arrives (typed, pasted, autofilled) keeps only its digits, and no
// more than a code's worth. Always acceptable, so that a short code reaches
// the check and its message rather than being swallowed by the field.
class VerifyDigitsValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        QString digits;
        int cursor = 0;
        for (qsizetype i = 0; i < input.size() && digits.size() < kCodeLength; ++i) {
            const QChar c = input.at(i);
            if (c < u'0' || c > u'9')
                continue;
            digits.append(c);
            if (i < pos)
                ++cursor;
        }
        input = digits;
        pos = std::min(cursor, int(digits.size()));
        return Acceptable;
    }
};

bool isSixDigits(const QString &text)
{
    return text.size() == kCodeLength &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

const QString kTooManyTries = QStringLiteral("Too many tries. Send a new code to start again.");

QString verifyErrorText(const NotifyException &e)
{
    const QString text = e.text();
    if (e.code == QLatin1String("too_many_attempts"))
        return kTooManyTries;
    if (e.code == QLatin1String("code_invalid") && e.attemptsRemaining) {
        const qint64 left = *e.attemptsRemaining;
        if (left <= 0)
            return kTooManyTries;
        if (left == 1)
            return text + QStringLiteral(" 1 try left.");
        return text + QLatin1Char(' ') + QString::number(left) + QStringLiteral(" tries left.");
    }
    return text;
}

// The verification sheet: the code form until a code is accepted, then the
// result form for the method the backend returned.
class VerifySheet final : public ThemedWidget {
    enum class Running { verify, resend, route };

public:
    VerifySheet(reactive::Container &container, VerifySheetArgs args, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_args(std::move(args)),
          m_cooldownEndsAt(m_args.cooldownEndsAt)
    {
        setObjectName(QStringLiteral("verify-sheet"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The site's routing stays in the container while the sheet writes to it.
        reactive::listen(
            container, selfNotifyProvider(m_args.site), this, [](const reactive::AsyncValue<NotifySelf> &) {},
            false);
        if (m_args.start == VerifyStart::sendFailed)
            m_error = QStringLiteral("We could not send the code. Tap \"Send a new code\" to try again.");
        buildCodeForm();
        syncTicker();
        sync();
    }
    ~VerifySheet() override { stopTicker(); }

    QSize sizeHint() const override { return m_body ? m_body->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_body ? heightAtWidth(m_body, width) : 0; }

private:
    SelfNotify &notifier() { return m_container.notifier(selfNotifyProvider(m_args.site)); }

    QDateTime now() const { return m_container.read(notifyClockProvider)(); }

    int cooldownSeconds() const
    {
        if (!m_cooldownEndsAt)
            return 0;
        return int(std::max<qint64>(0, now().msecsTo(*m_cooldownEndsAt) / 1000));
    }

    bool needsCode() const { return m_args.start != VerifyStart::codeSent && !m_resent; }

    QString intro() const
    {
        const QString &display = m_args.display;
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
        if (m_args.isNew)
            return QStringLiteral("We sent a 6-digit code to ") + display + QStringLiteral(".");
        return QStringLiteral("We sent a 6-digit code to ") + display +
               QStringLiteral(". Until you enter it, alarms will not use this contact method.");
    }

    void stopTicker()
    {
        if (m_ticker)
            m_ticker->cancel();
        m_ticker.reset();
    }

    void syncTicker()
    {
        const bool runs = m_ticker && m_ticker->isActive();
        if (cooldownSeconds() > 0) {
            if (runs)
                return;
            const QPointer<VerifySheet> self(this);
            m_ticker = m_container.read(appTimersProvider)->periodic(std::chrono::seconds(1), [self] {
                if (!self)
                    return;
                self->sync();
                if (self->cooldownSeconds() == 0)
                    self->stopTicker();
            });
            return;
        }
        stopTicker();
    }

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

    void replaceBody()
    {
        if (m_body)
            retireView(m_body);
        m_body = new SolvaneModalBody(this);
        m_body->setObjectName(QStringLiteral("verify-body"));
        m_layout->addWidget(m_body);
        m_body->show();
    }

    void buildCodeForm()
    {
        replaceBody();
        m_intro = new SolvaneTextLabel({}, QStringLiteral("verify-intro"), &VorantisTypography::body,
                                       &VorantisColors::textPrimary);
        m_body->addContent(m_intro);
        m_body->addGap(int(spacing().lg));
        m_code = new SolvaneTextField(QStringLiteral("verify-code"), QStringLiteral("6-digit code"));
        m_code->edit()->setValidator(new VerifyDigitsValidator(m_code->edit()));
        m_code->edit()->setMaxLength(int(kCodeLength));
        m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
        m_code->setInputStyle(&VorantisTypography::title);
        m_code->setFocusOnShow(true);
        markCaptureSensitive(m_code); // a picture of the window leaves the code out
        m_code->setOnSubmit([this] {
            if (!m_busy)
                verify();
        });
        m_body->addContent(m_code);
        m_cooldown = line(QStringLiteral("verify-cooldown"), &VorantisColors::textSecondary, &m_cooldownGap);
        m_errorLine = line(QStringLiteral("verify-error"), &VorantisColors::alarmText, &m_errorGap);
        m_infoLine = line(QStringLiteral("verify-info"), &VorantisColors::textSecondary, &m_infoGap);

        m_notNow = new SolvaneButton(QStringLiteral("Not now"));
        m_notNow->setObjectName(QStringLiteral("verify-not-now"));
        m_notNow->setVariant(SolvaneButtonVariant::secondary);
        m_resend = new SolvaneButton(QStringLiteral("Send a new code"));
        m_resend->setObjectName(QStringLiteral("verify-resend"));
        m_check = new SolvaneButton(QStringLiteral("Check code"));
        m_check->setObjectName(QStringLiteral("verify-check"));
        m_body->addAction(m_notNow);
        m_body->addAction(m_resend);
        m_body->addAction(m_check);
        updateGeometry();
    }

    void buildResultForm()
    {
        replaceBody();
        m_code = nullptr;
        const VerifiedReading reading = verifiedReading(*m_verified, m_args.display, m_args.siteName);
        m_body->setTitle(reading.title);
        m_body->addContent(new SolvaneTextLabel(reading.body, QStringLiteral("verify-result"),
                                                &VorantisTypography::body, &VorantisColors::textPrimary));
        m_errorLine = line(QStringLiteral("verify-error"), &VorantisColors::alarmText, &m_errorGap);
        m_close = new SolvaneButton(QStringLiteral("Close"));
        m_close->setObjectName(QStringLiteral("verify-close"));
        m_close->setVariant(reading.offerRouting ? SolvaneButtonVariant::secondary
                                                 : SolvaneButtonVariant::primary);
        m_body->addAction(m_close);
        m_route = nullptr;
        if (reading.offerRouting) {
            m_route = new SolvaneButton(QStringLiteral("Alert me on this"));
            m_route->setObjectName(QStringLiteral("verify-route"));
            m_route->setVariant(SolvaneButtonVariant::primary);
            m_body->addAction(m_route);
        }
        updateGeometry();
    }

    // Shows the state: the lines, the title and what each action allows.
    void sync()
    {
        const auto setLine = [](QLabel *label, QWidget *gap, const std::optional<QString> &text) {
            label->setText(text.value_or(QString()));
            label->setVisible(text.has_value());
            gap->setVisible(text.has_value());
        };
        setLine(m_errorLine, m_errorGap, m_error);
        if (m_verified) {
            m_close->setOnPressed(m_busy ? std::function<void()>()
                                         : [this] { closeModal(this, QVariant(true)); });
            if (m_route) {
                m_route->setLoading(m_busy);
                m_route->setOnPressed(m_busy ? std::function<void()>() : [this] { routeNow(); });
            }
        } else {
            const int cooldown = cooldownSeconds();
            const bool needs = needsCode();
            m_body->setTitle(needs                                      ? QStringLiteral("Send a new code")
                             : m_args.channel == QLatin1String("email") ? QStringLiteral("Check your email")
                                                                        : QStringLiteral("Check your phone"));
            m_intro->setText(intro());
            setLine(m_cooldown, m_cooldownGap,
                    cooldown > 0
                        ? std::optional(QStringLiteral("You can send a new code in %1s.").arg(cooldown))
                        : std::nullopt);
            setLine(m_infoLine, m_infoGap, m_info);
            m_notNow->setOnPressed(m_busy ? std::function<void()>()
                                          : [this] { closeModal(this, QVariant(false)); });
            m_resend->setVariant(needs ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
            m_resend->setLoading(m_busy && m_running == Running::resend);
            m_resend->setOnPressed(m_busy || cooldown > 0 ? std::function<void()>() : [this] { resend(); });
            m_check->setVariant(needs ? SolvaneButtonVariant::secondary : SolvaneButtonVariant::primary);
            m_check->setLoading(m_busy && m_running == Running::verify);
            m_check->setOnPressed(m_busy ? std::function<void()>() : [this] { verify(); });
        }
        m_body->updateGeometry();
        updateGeometry();
    }

    void start(Running what)
    {
        m_busy = true;
        m_running = what;
        m_error.reset();
        m_info.reset();
        sync();
    }

    // A read-only refusal is shown as the error line; a routing failure is
    // worded by `word`; anything else goes on to the error reporter.
    template <typename Word> void settleFailure(std::exception_ptr failure, Word word)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const NotifyException &e) {
            m_error = word(e);
        } catch (const ActingReadOnlyException &e) {
            m_error = e.message();
        } catch (...) {
            sync();
            throw;
        }
    }

    void verify()
    {
        if (m_busy || !m_code)
            return;
        const QString code = m_code->text().trimmed();
        if (!isSixDigits(code)) {
            m_error = QStringLiteral("Enter the 6-digit code from your message.");
            sync();
            return;
        }
        start(Running::verify);
        async::spawn(runVerify(QPointer<VerifySheet>(this), &notifier(), m_args.methodId, code.toLongLong()),
                     QStringLiteral("verify code"));
    }

    static QCoro::Task<> runVerify(QPointer<VerifySheet> self, SelfNotify *notifier, QString methodId,
                                   qint64 code)
    {
        std::optional<NotifyMethod> method;
        std::exception_ptr failure;
        try {
            method = co_await notifier->verify(std::move(methodId), code);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->m_busy = false;
        if (method) {
            self->m_verified = std::move(method);
            self->buildResultForm();
            self->sync();
            co_return;
        }
        self->settleFailure(failure, [](const NotifyException &e) { return verifyErrorText(e); });
        self->sync();
    }

    void resend()
    {
        if (m_busy || cooldownSeconds() > 0)
            return;
        start(Running::resend);
        async::spawn(runResend(QPointer<VerifySheet>(this), &notifier(), m_args.methodId),
                     QStringLiteral("verify resend"));
    }

    static QCoro::Task<> runResend(QPointer<VerifySheet> self, SelfNotify *notifier, QString methodId)
    {
        std::optional<NotifyResendReceipt> receipt;
        std::exception_ptr failure;
        try {
            receipt = co_await notifier->resend(std::move(methodId));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        VerifySheet &s = *self;
        s.m_busy = false;
        if (receipt) {
            s.m_resent = true;
            s.m_cooldownEndsAt = receipt->cooldownEndsAt;
            s.m_info = receipt->sameCode
                           ? QStringLiteral("That's the same code as before — if the first message turns up, "
                                            "it still works.")
                           : QStringLiteral("A new code is on its way.");
        } else {
            s.settleFailure(failure, [&s](const NotifyException &e) {
                // The backend's cool-down moves the count-down; without one it stays.
                if (e.cooldownEndsAt)
                    s.m_cooldownEndsAt = e.cooldownEndsAt;
                return e.text();
            });
        }
        s.syncTicker();
        s.sync();
    }

    void routeNow()
    {
        if (m_busy || !m_verified)
            return;
        start(Running::route);
        async::spawn(runRoute(QPointer<VerifySheet>(this), &notifier(), m_verified->id),
                     QStringLiteral("verify route"));
    }

    static QCoro::Task<> runRoute(QPointer<VerifySheet> self, SelfNotify *notifier, QString methodId)
    {
        std::optional<NotifyMethod> method;
        std::exception_ptr failure;
        std::vector<qint64> immediately{0};
        try {
            method = co_await notifier->setRules(std::move(methodId), std::move(immediately), false);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->m_busy = false;
        if (method) {
            self->m_verified = std::move(method);
            self->buildResultForm();
        } else {
            self->settleFailure(failure, [](const NotifyException &e) { return e.text(); });
        }
        self->sync();
    }

    reactive::Container &m_container;
    VerifySheetArgs m_args;
    std::optional<QDateTime> m_cooldownEndsAt;
    std::shared_ptr<async::TimerHandle> m_ticker;
    bool m_busy = false;
    Running m_running = Running::verify;
    bool m_resent = false;
    std::optional<NotifyMethod> m_verified;
    std::optional<QString> m_error;
    std::optional<QString> m_info;

    QVBoxLayout *m_layout = nullptr;
    SolvaneModalBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    SolvaneTextField *m_code = nullptr;
    QLabel *m_cooldown = nullptr;
    QWidget *m_cooldownGap = nullptr;
    QLabel *m_errorLine = nullptr;
    QWidget *m_errorGap = nullptr;
    QLabel *m_infoLine = nullptr;
    QWidget *m_infoGap = nullptr;
    SolvaneButton *m_notNow = nullptr;
    SolvaneButton *m_resend = nullptr;
    SolvaneButton *m_check = nullptr;
    SolvaneButton *m_close = nullptr;
    SolvaneButton *m_route = nullptr;
};

} // namespace

QString methodSheetActionName(MethodSheetAction action)
{
    static const char *const names[] = {"setTiming", "rename", "verify", "toggleStatusUpdates", "remove"};
    return QStringLiteral("MethodSheetAction.") + QLatin1String(names[int(action)]);
}

QString verifyStartName(VerifyStart start)
{
    static const char *const names[] = {"codeSent", "sendFailed", "needsNewCode"};
    return QStringLiteral("VerifyStart.") + QLatin1String(names[int(start)]);
}

QCoro::Task<std::optional<MethodSheetAction>> showMethodSheet(QWidget *context, NotifyMethod method,
                                                              NotifySelf document, QString siteName)
{
    ModalBuilder builder = [method, document, siteName](QWidget *parent) {
        return buildMethodSheet(parent, method, document, siteName);
    };
    const std::optional<QVariant> chosen = co_await showAdaptiveModal<QVariant>(context, std::move(builder));
    if (!chosen || chosen->typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int action = chosen->toInt();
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
    co_return co_await showAdaptiveModal<QString>(context, std::move(builder));
}

QCoro::Task<std::optional<bool>> showVerifyCodeSheet(QWidget *context, reactive::Container &container,
                                                     VerifySheetArgs args)
{
    reactive::Container *c = &container;
    ModalBuilder builder = [c, args](QWidget *parent) -> QWidget * {
        return new VerifySheet(*c, args, parent);
    };
    co_return co_await showAdaptiveModal<bool>(context, std::move(builder));
}

} // namespace vo
