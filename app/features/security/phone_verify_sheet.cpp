/*
 * Shows a modal that has a code texted to the account's phone number and takes the code back from
 * the user. showPhoneVerifySheet() opens the sheet and awaits a bool. The sheet owns the
 * PhoneVerification flow, starts it from its constructor and keeps one content widget that it
 * swaps as the flow's phase changes. Buttons and code entry call into the flow, which answers
 * through onChanged, to rebuild the view, and onVerified, to close the modal with true.
 */
#include "app/features/security/phone_verify_sheet.h"

#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/security/phone_verification.h"
#include "app/features/security/security_providers.h"
#include "app/features/stepup/code_entry_body.h"
#include "lib/reactive/widget_subscription.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vo {

// The sheet's content: the sending view until the backend confirms a texted
// code, then the code entry. Its parts carry the keys "phone-verify-body",
// "phone-verify-lead", "phone-verify-error", "phone-verify-not-now",
// "phone-verify-resend" and, once a code went out, "phone-verify-code".
class PhoneVerifySheet final : public ThemedWidget {
public:
    PhoneVerifySheet(reactive::Container &container, QString maskedNumber, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_masked(std::move(maskedNumber)), m_flow(container)
    {
        setObjectName(QStringLiteral("phone-verify-sheet"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // Keeps the overview notifier alive between the sheet's calls.
        reactive::listen(
            container, securityOverviewProvider, this, [](const reactive::AsyncValue<SecurityOverview> &) {},
            false);
        // Both handlers are set before send(), so a change reported from inside that call already
        // finds them. The first view can come only through onChanged: nothing else builds one
        // while m_content is null.
        m_flow.onChanged = [this] { rebuild(); };
        m_flow.onVerified = [this] { closeModal(this, QVariant(true)); };
        m_flow.send();
    }

    // The modal ended: answers that arrive later change nothing.
    void end() { m_flow.end(); }

    // The size hints are those of the current content. Before the first view exists they are an
    // invalid QSize, which Qt takes as no recommendation.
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
    // A rebuild here makes a fresh view from the unchanged state and sends nothing.
    void appearanceChanged() override
    {
        // The sending view's labels carry the appearance's colours and fonts.
        if (!codeSent() && m_content)
            rebuild();
        ThemedWidget::appearanceChanged();
    }

private:
    using Phase = PhoneVerificationState::Phase;

    bool codeSent() const { return m_flow.state().phase == Phase::codeSent; }

    // Serves every phase except codeSent. The view is built anew from the flow's state, so none of
    // its labels or buttons has to be updated in place.
    QWidget *buildSending()
    {
        const PhoneVerificationState &state = m_flow.state();
        const bool sending = state.phase == Phase::sending;
        auto *body = new SolvaneModalBody(this);
        body->setObjectName(QStringLiteral("phone-verify-body"));
        body->setTitle(QStringLiteral("Verify your mobile number"));
        const QString lead = sending ? QStringLiteral("Sending a code to ") + m_masked + QStringLiteral("…")
                                     : QStringLiteral("A code goes to ") + m_masked + QStringLiteral(".");
        body->addParagraph(lead, SolvaneModalText::primary)
            ->setObjectName(QStringLiteral("phone-verify-lead"));
        if (state.error) {
            body->addGap(int(voSpacing(this).xs));
            body->addParagraph(*state.error, SolvaneModalText::warning)
                ->setObjectName(QStringLiteral("phone-verify-error"));
        }
        auto *notNow = new SolvaneButton(QStringLiteral("Not now"));
        notNow->setObjectName(QStringLiteral("phone-verify-not-now"));
        notNow->setVariant(SolvaneButtonVariant::secondary);
        // While a code is being sent the button is shown but has no handler, so it cannot close
        // the sheet in the middle of a send.
        if (!sending)
            notNow->setOnPressed([this] { closeModal(this, QVariant(false)); });
        body->addAction(notNow);
        // Hidden while sending, so that one view never sends two codes at once.
        if (!sending) {
            auto *again = new SolvaneButton(QStringLiteral("Send the code again"));
            again->setObjectName(QStringLiteral("phone-verify-resend"));
            again->setVariant(SolvaneButtonVariant::primary);
            again->setOnPressed([this] { m_flow.send(); });
            body->addAction(again);
        }
        return body;
    }

    CodeEntryBody *buildCode()
    {
        // onCancel may be called when the sheet is already deleted; the QPointer is null by then
        // and the call does nothing.
        const QPointer<PhoneVerifySheet> self(this);
        CodeEntryOptions options;
        options.title = QStringLiteral("Check your phone");
        options.lead = QStringLiteral("Type the 6-digit code we sent to ") + m_masked + QStringLiteral(".");
        // Read once, when the code entry is built: later changes of the flow's wait do not reach
        // these options.
        options.initialCooldown = m_flow.state().wait;
        options.cancelLabel = QStringLiteral("Not now");
        // The code entry is the sheet's child: it asks nothing of the flow once it is gone.
        PhoneVerification *flow = &m_flow;
        options.onVerify = [flow](QString code) { return flow->check(std::move(code)); };
        options.onResend = [flow] { return flow->resend(); };
        options.onCancel = [self] {
            if (self)
                closeModal(self, QVariant(false));
        };
        auto *body = new CodeEntryBody(m_container, std::move(options), this);
        body->setObjectName(QStringLiteral("phone-verify-code"));
        return body;
    }

    void rebuild()
    {
        if (codeSent()) {
            // The flow can report changes after the code went out. Replacing the view then would
            // throw away the digits typed so far.
            if (m_codeBody)
                return; // the code entry keeps its field and its own state
            retireView(m_content);
            m_codeBody = buildCode();
            m_content = m_codeBody;
        } else {
            // The old view is retired rather than deleted on the spot, because the rebuild may
            // have been started by a button inside it, such as the resend button.
            retireView(m_content);
            m_content = buildSending();
        }
        m_layout->addWidget(m_content);
        // Qt does not show a child added to an already visible parent by itself. The
        // updateGeometry() after it makes the parent layout ask again for the hints, which now
        // come from another widget.
        m_content->show();
        updateGeometry();
    }

    // Held by reference, so the container must outlive the sheet.
    reactive::Container &m_container;
    QString m_masked;
    PhoneVerification m_flow;
    QVBoxLayout *m_layout = nullptr;
    // The view now in the layout, either the sending view or the code entry; null until the first
    // rebuild().
    QWidget *m_content = nullptr;
    // Non-null once the code entry was built, which is how rebuild() knows to leave it alone.
    CodeEntryBody *m_codeBody = nullptr;
};

QCoro::Task<bool> showPhoneVerifySheet(QWidget *context, reactive::Container &container, QString maskedNumber)
{
    // Shared between the builder, which is moved into the modal, and this coroutine, which needs
    // the sheet after the modal has answered. The inner QPointer turns null if the sheet is
    // deleted first.
    auto sheet = std::make_shared<QPointer<PhoneVerifySheet>>();
    reactive::Container *c = &container;
    ModalBuilder builder = [c, maskedNumber, sheet](QWidget *parent) -> QWidget * {
        auto *made = new PhoneVerifySheet(*c, maskedNumber, parent);
        *sheet = made;
        return made;
    };
    const std::optional<bool> verified = co_await showAdaptiveModal<bool>(context, std::move(builder));
    // The modal may linger while it fades: nothing it still runs may act.
    if (*sheet)
        (*sheet)->end();
    // A modal that ends without a value counts as not verified.
    co_return verified.value_or(false);
}

} // namespace vo
