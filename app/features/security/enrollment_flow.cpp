/*
 * Runs a four-step modal as a small state machine: m_step says which step shows, and rebuild()
 * replaces the whole body with one drawn from the fields and the providers. Button handlers change
 * the fields and then rebuild, while provider listeners go through redrawAt(), which ignores news
 * for a step that is not showing. Creating the passkey and verifying the number run as spawned
 * coroutines that hold the widget weakly and look at m_ended before touching it.
 * showEnrollmentFlow() opens the modal, waits for the value finish() closes it with, then ends the
 * flow so that late answers are dropped.
 */
#include "app/features/security/enrollment_flow.h"

#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/passkeys/passkey_bridge.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/security/passkey_changes.h"
#include "app/features/security/phone_verify_sheet.h"
#include "app/features/security/security_providers.h"
#include "app/features/security/security_texts.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vo {

// The result is placed in the middle of a sentence, so it has to read as a noun phrase: "You'll
// confirm with Touch ID" on a native Mac, "You'll confirm with a passkey" in a browser or on
// another system.
QString passkeyConfirmWording(bool isWeb)
{
#ifdef Q_OS_MACOS
    if (!isWeb)
        return QStringLiteral("Touch ID");
#else
    Q_UNUSED(isWeb); // only the macOS build has Touch ID
#endif
    return QStringLiteral("a passkey");
}

// A label of "  Office PC " gives "Office PC". One of only spaces trims to nothing and counts as
// absent, so the name falls through to "This browser", "Mac" or "Device".
QString defaultPasskeyName(const std::optional<QString> &deviceLabel, bool isWeb)
{
    if (deviceLabel) {
        const QString label = deviceLabel->trimmed();
        if (!label.isEmpty())
            return label;
    }
    if (isWeb)
        return QStringLiteral("This browser");
#ifdef Q_OS_MACOS
    return QStringLiteral("Mac");
#else
    // The backend lists no platform for this machine (it is not registered
    // for push here), so the name stays as general as that.
    return QStringLiteral("Device");
#endif
}

// The flow's content, one step at a time. Its parts carry the keys
// "enrollment-body", "enrollment-text" (each paragraph), "enrollment-error",
// "enrollment-passkey-name" (the name input), and the actions
// "enrollment-not-now", "enrollment-continue", "enrollment-back",
// "enrollment-cancel", "enrollment-close", "enrollment-create",
// "enrollment-verify-now" and "enrollment-done".
class EnrollmentFlow final : public ThemedWidget {
    // The steps run in this order, and the only way back is from passkey to why. Once backup is
    // reached the passkey exists, so no later step returns to the form that creates one.
    enum class Step { why, passkey, backup, done };

public:
    // The container is kept by reference and must outlive the widget. The listeners need no
    // catch-up for news that comes during another step, because each step's build function reads
    // its providers again when it is drawn.
    EnrollmentFlow(reactive::Container &container, bool startAtPasskey, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_startAtPasskey(startAtPasskey),
          m_step(startAtPasskey ? Step::passkey : Step::why), m_isWeb(container.read(isWebProvider))
    {
        setObjectName(QStringLiteral("enrollment-flow"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);

        // The overview notifier creates the passkey and the backup step reads
        // what it reloaded: it lives as long as the flow.
        reactive::listen(
            container, securityOverviewProvider, this,
            [this](const reactive::AsyncValue<SecurityOverview> &) { redrawAt(Step::backup); }, false);
        // The backup step asks this clock whether a verified number is still cooling off, so
        // another clock can change its wording.
        reactive::listen(
            container, securityClockProvider, this, [this](const SecurityClock &) { redrawAt(Step::backup); },
            false);
        // The description may arrive after the passkey step is drawn; the redraw lets seedName()
        // fill in the name then.
        reactive::listen(
            container, deviceDescriptorProvider, this,
            [this](const reactive::AsyncValue<DeviceDescriptor> &) { redrawAt(Step::passkey); }, false);
        // Turns the undecided form into a usable one, or into the notice that this device can't
        // create passkeys.
        reactive::listen(
            container, passkeyAvailableProvider, this,
            [this](const reactive::AsyncValue<bool> &) { redrawAt(Step::passkey); }, false);
        rebuild();
    }

    // Called once the modal has its result. The widget can still exist after that, so finish(),
    // redrawAt(), create() and both coroutines test the flag as well as the pointer.
    void end() { m_ended = true; }

    // The flow has no size of its own: it reports that of the current body, which differs from
    // step to step.
    QSize sizeHint() const override { return m_content ? m_content->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return m_content ? m_content->minimumSizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!m_content)
            return 0;
        return heightAtWidth(m_content, width);
    }

protected:
    // Gaps are read from the theme while a body is built, so a new appearance needs a new body.
    // What the user typed survives, since it is held in m_name and not in the field.
    void appearanceChanged() override
    {
        if (m_content)
            rebuild();
        ThemedWidget::appearanceChanged();
    }

private:
    // ---- state ----

    // Whether this device can create passkeys; none while that is not known.
    std::optional<bool> available() const
    {
        // Three answers matter to the callers: true enables Create, false replaces the form with a
        // notice, and none shows the form with Create held back.
        const reactive::AsyncValue<bool> value = m_container.read(passkeyAvailableProvider);
        if (const bool *known = value.valueOrNull())
            return *known;
        if (value.hasError())
            return false; // the bridge answers no for any trouble; so does a fault
        return std::nullopt;
    }

    // Runs at each drawing of the passkey step but fills the name only once. Without m_seeded, the
    // rebuild after a failed attempt would put the default back over the user's own name.
    void seedName()
    {
        if (m_seeded)
            return;
        const reactive::AsyncValue<DeviceDescriptor> description = m_container.read(deviceDescriptorProvider);
        if (const DeviceDescriptor *d = description.valueOrNull()) {
            m_name = defaultPasskeyName(d->label, m_isWeb);
            m_seeded = true;
        }
    }

    // The error belongs to the step being left; dropping it here keeps it from showing again when
    // the user goes back and returns to the passkey step.
    void go(Step step)
    {
        m_step = step;
        m_error.reset();
        rebuild();
    }

    // The value becomes the result showEnrollmentFlow() waits for. A second press while the modal
    // fades does nothing, because m_ended is set by then.
    void finish(bool value)
    {
        if (!m_ended)
            closeModal(this, QVariant(value));
    }

    void redrawAt(Step step)
    {
        if (!m_ended && m_step == step)
            rebuild();
    }

    // ---- actions ----

    void create()
    {
        // An unknown availability is refused too, since an empty optional also differs from true.
        // The check can't be left to the button: submitting the name field calls create()
        // directly, whatever state the button is in.
        if (m_busy || m_ended || available() != true)
            return;
        // Only the copy that is sent is trimmed; m_name keeps the text as typed, so the redraw
        // does not alter it under the user.
        const QString name = m_name.trimmed();
        if (name.isEmpty()) {
            m_error = QStringLiteral("Give this passkey a name.");
            rebuild();
            return;
        }
        // Set before the redraw, which reads it to lock the field and take the handlers off both
        // buttons, and before the spawn, so that a second submit stops at the check above.
        m_busy = true;
        m_error.reset();
        rebuild();
        async::spawn(runCreate(QPointer<EnrollmentFlow>(this), PasskeyChanges(m_container, this), name),
                     QStringLiteral("enrollment passkey"));
    }

    // Static, with its needs passed by value, so that nothing reaches through `this` after the
    // wait. No try is needed around the call: PasskeyChanges::create() hands a failure back as a
    // value.
    static QCoro::Task<> runCreate(QPointer<EnrollmentFlow> self, PasskeyChanges changes, QString name)
    {
        // Both callers open the flow only for an account without a passkey.
        const PasskeyChangeEnd created = co_await changes.create(std::move(name), std::nullopt);
        // The modal can be dismissed while the passkey is being made; the widget is then gone or
        // only fading, and there is no step left to move on.
        if (!self || self->m_ended)
            co_return;
        EnrollmentFlow &f = *self;
        f.m_busy = false;
        if (created.phase == PasskeyChangeEnd::Phase::failed) {
            f.m_error = stepUpErrorText(created.failure); // none for a cancelled prompt
            f.rebuild();
            co_return;
        }
        // Must precede the later steps: the Done button closes the flow with this flag.
        f.m_created = true;
        f.go(Step::backup);
    }

    void verifyNumber(const QString &masked)
    {
        async::spawn(runVerify(QPointer<EnrollmentFlow>(this), &m_container, masked),
                     QStringLiteral("enrollment number"));
    }

    // Takes the container separately, so that it need not go through the widget to reach it.
    static QCoro::Task<> runVerify(QPointer<EnrollmentFlow> self, reactive::Container *container,
                                   QString masked)
    {
        co_await showPhoneVerifySheet(self, *container, std::move(masked));
        // Its failures showed inside it; this step only shows the number's new state.
        if (self && !self->m_ended)
            self->redrawAt(Step::backup);
    }

    // ---- drawing ----

    SolvaneButton *button(const QString &label, const char *key, SolvaneButtonVariant variant,
                          std::function<void()> onPressed)
    {
        auto *b = new SolvaneButton(label);
        b->setObjectName(QString::fromLatin1(key));
        b->setVariant(variant);
        // An empty function means no handler at all; buildPasskey() uses this to withhold an
        // action while keeping its button in place.
        if (onPressed)
            b->setOnPressed(std::move(onPressed));
        return b;
    }

    // The first paragraph sits right under the title in the primary style; later ones get a gap
    // above and the body style.
    QLabel *paragraph(SolvaneModalBody *body, const QString &text, bool first)
    {
        if (!first)
            body->addGap(int(voSpacing(this).md));
        QLabel *label = body->addParagraph(text, first ? SolvaneModalText::primary : SolvaneModalText::body);
        label->setObjectName(QStringLiteral("enrollment-text"));
        return label;
    }

    void buildWhy(SolvaneModalBody *body)
    {
        body->setTitle(QStringLiteral("Two-step verification"));
        paragraph(body,
                  QStringLiteral(
                      "Running a command sends a real change to equipment at your plant, so every run is "
                      "verified twice: by you, and by something only you have."),
                  true);
        paragraph(
            body,
            QStringLiteral("A passkey on this device does that in one step — ") +
                passkeyConfirmWording(m_isWeb) +
                QStringLiteral(" — and it signs you in the same way, with no password to type. A mobile "
                               "number backs it up with a texted code."),
            false);
        // These handlers need no busy check: a creation starts only on the passkey step, whose
        // Back button has no handler while it runs.
        body->addAction(button(QStringLiteral("Not now"), "enrollment-not-now",
                               SolvaneButtonVariant::secondary, [this] { finish(false); }));
        body->addAction(button(QStringLiteral("Continue"), "enrollment-continue",
                               SolvaneButtonVariant::primary, [this] { go(Step::passkey); }));
    }

    void buildPasskey(SolvaneModalBody *body)
    {
        body->setTitle(QStringLiteral("Create a passkey"));
        // Has to come before the field is made, which takes its text from m_name.
        seedName();
        const std::optional<bool> canCreate = available();
        // Matches only a known no. While the answer is still unknown the comparison is false and
        // the form is drawn.
        if (canCreate == false) {
            paragraph(
                body,
                QStringLiteral("This device can't create passkeys. Use your phone, or a computer with Face "
                               "ID, Touch ID or Windows Hello, and come back here."),
                true);
            body->addAction(button(QStringLiteral("Close"), "enrollment-close",
                                   SolvaneButtonVariant::secondary, [this] { finish(false); }));
            return;
        }
        paragraph(
            body,
            QStringLiteral("You'll confirm with ") + passkeyConfirmWording(m_isWeb) +
                QStringLiteral(". The passkey stays on this device (or in its keychain) and is never sent "
                               "to Vorantis."),
            true);
        body->addGap(int(voSpacing(this).lg));
        auto *field = new LoginTextField(QStringLiteral("enrollment-passkey-name"),
                                         QStringLiteral("Name this passkey"));
        field->setHint(QStringLiteral("So you can tell your devices apart later."));
        field->setText(m_name);
        field->setFieldEnabled(!m_busy);
        // textEdited fires for the user's typing and not for setText(), so filling the new field
        // does not write back. Storing the text without a rebuild keeps the field and its cursor
        // in place while typing.
        QObject::connect(field->edit(), &QLineEdit::textEdited, this,
                         [this](const QString &text) { m_name = text; });
        field->setOnSubmit([this] { create(); });
        body->addContent(field);
        m_field = field;
        if (m_error) {
            body->addGap(int(voSpacing(this).xs));
            body->addParagraph(*m_error, SolvaneModalText::warning)
                ->setObjectName(QStringLiteral("enrollment-error"));
        }
        // Started at the passkey step, the flow has no earlier step to return to, so leaving
        // closes it with false. While busy there is no handler.
        const auto leave = m_busy ? std::function<void()>() : std::function<void()>([this] {
            if (m_startAtPasskey)
                finish(false);
            else
                go(Step::why);
        });
        body->addAction(m_startAtPasskey ? button(QStringLiteral("Cancel"), "enrollment-cancel",
                                                  SolvaneButtonVariant::secondary, leave)
                                         : button(QStringLiteral("Back"), "enrollment-back",
                                                  SolvaneButtonVariant::secondary, leave));
        // The known no has already returned above, so `!canCreate` here means "not known yet" and
        // not "cannot".
        auto *createButton = button(
            QStringLiteral("Create passkey"), "enrollment-create", SolvaneButtonVariant::primary,
            m_busy || !canCreate ? std::function<void()>() : std::function<void()>([this] { create(); }));
        createButton->setLarge(true);
        createButton->setLoading(m_busy);
        body->addAction(createButton);
    }

    void buildBackup(SolvaneModalBody *body)
    {
        body->setTitle(QStringLiteral("A backup, in case"));
        paragraph(
            body,
            QStringLiteral("If this device isn't to hand, a code texted to your mobile number verifies you "
                           "instead."),
            true);
        const reactive::AsyncValue<SecurityOverview> overview = m_container.read(securityOverviewProvider);
        // Null while no overview is held. The step then reads as if there were no number, and
        // names "your email" in place of the masked address.
        const SecurityOverview *held = overview.valueOrNull();
        const std::optional<PhoneFactor> phone = held ? held->phone : std::nullopt;
        std::optional<QString> verifyMasked;
        QString second;
        if (!phone) {
            const QString email =
                held && !held->emailMasked.isEmpty() ? held->emailMasked : QStringLiteral("your email");
            second =
                QStringLiteral("No mobile number yet. A text number you add under Notifications for any site "
                               "is used here automatically, or your manager can add one from the Team page. "
                               "Until then, codes can only be emailed to ") +
                email + QStringLiteral(".");
        } else if (!phone->verified) {
            second = QStringLiteral("Your manager added ") + phone->masked +
                     QStringLiteral(". Verify it now so a texted code can back up your passkey.");
            // Set in this case alone, so "Verify now" appears only for a number that exists and is
            // unverified.
            verifyMasked = phone->masked;
        } else if (phone->isCoolingOffAt(m_container.read(securityClockProvider)())) {
            second = phone->masked + QStringLiteral(" is verified and becomes usable for codes shortly.");
        } else {
            second = phone->masked + QStringLiteral(" is verified and ready for codes.");
        }
        paragraph(body, second, false);
        if (verifyMasked)
            body->addAction(button(QStringLiteral("Verify now"), "enrollment-verify-now",
                                   SolvaneButtonVariant::secondary,
                                   [this, masked = *verifyMasked] { verifyNumber(masked); }));
        // Offered in every case: the backup number is optional and never blocks the way to the
        // end.
        body->addAction(button(QStringLiteral("Continue"), "enrollment-continue",
                               SolvaneButtonVariant::primary, [this] { go(Step::done); }));
    }

    void buildDone(SolvaneModalBody *body)
    {
        body->setTitle(QStringLiteral("You're set"));
        paragraph(body, QStringLiteral("You can now run commands and sign in with a passkey."), true);
        body->addAction(button(QStringLiteral("Done"), "enrollment-done", SolvaneButtonVariant::primary,
                               [this] { finish(m_created); }));
    }

    void rebuild()
    {
        // Asked before the old body is retired, as its field is the one that holds the focus.
        const bool refocus = m_field && m_field->edit()->hasFocus();
        m_field = nullptr;
        // Often reached from a press handler of a button inside this very body, as when "Continue"
        // calls go().
        retireView(m_content);
        auto *body = new SolvaneModalBody(this);
        body->setObjectName(QStringLiteral("enrollment-body"));
        switch (m_step) {
        case Step::why:
            buildWhy(body);
            break;
        case Step::passkey:
            buildPasskey(body);
            break;
        case Step::backup:
            buildBackup(body);
            break;
        case Step::done:
            buildDone(body);
            break;
        }
        m_content = body;
        m_layout->addWidget(body);
        body->show();
        // Typing can go on after a redraw if the new body has a usable name field. A field locked
        // by m_busy, or a step without one, gets no focus.
        if (refocus && m_field && m_field->edit()->isEnabled())
            m_field->edit()->setFocus(Qt::OtherFocusReason);
        updateGeometry();
    }

    reactive::Container &m_container;
    const bool m_startAtPasskey;
    Step m_step;
    const bool m_isWeb;
    // The name as typed, untrimmed; it outlives the fields, which are made anew at each rebuild.
    QString m_name;
    bool m_seeded = false;
    bool m_busy = false;
    bool m_created = false;
    std::optional<QString> m_error;
    bool m_ended = false;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QPointer<LoginTextField> m_field;
};

QCoro::Task<bool> showEnrollmentFlow(QWidget *context, reactive::Container &container, bool startAtPasskey)
{
    // Shared between this coroutine and the builder, which is moved into the modal. The inner
    // QPointer turns null when the widget is destroyed, so the check after the wait is valid
    // either way.
    auto flow = std::make_shared<QPointer<EnrollmentFlow>>();
    reactive::Container *c = &container;
    ModalBuilder builder = [c, startAtPasskey, flow](QWidget *parent) -> QWidget * {
        auto *made = new EnrollmentFlow(*c, startAtPasskey, parent);
        *flow = made;
        return made;
    };
    const std::optional<bool> value = co_await showAdaptiveModal<bool>(context, std::move(builder));
    // The modal may linger while it fades: a late result changes nothing.
    if (*flow)
        (*flow)->end();
    // A modal dismissed without a value counts as false.
    co_return value.value_or(false);
}

} // namespace vo
