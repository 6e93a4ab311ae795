#include "app/features/security/phone_verify_sheet.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/security/security_providers.h"
#include "app/features/stepup/code_entry_body.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vo {

namespace {

const QString kNotSent = QStringLiteral("We could not send the code. Try again in a moment.");

} // namespace

// The sheet's content: the sending view until the backend confirms a texted
// code, then the code entry. Its parts carry the keys "phone-verify-body",
// "phone-verify-lead", "phone-verify-error", "phone-verify-not-now",
// "phone-verify-resend" and, once a code went out, "phone-verify-code".
class PhoneVerifySheet final : public ThemedWidget {
public:
    PhoneVerifySheet(reactive::Container &container, QString maskedNumber, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_masked(std::move(maskedNumber))
    {
        setObjectName(QStringLiteral("phone-verify-sheet"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // Keeps the overview notifier alive between the sheet's calls.
        reactive::listen(
            container, securityOverviewProvider, this, [](const reactive::AsyncValue<SecurityOverview> &) {},
            false);
        send();
    }

    // The modal ended: answers that arrive later change nothing.
    void end() { m_ended = true; }

    QSize sizeHint() const override { return m_content ? m_content->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return m_content ? m_content->minimumSizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!m_content)
            return 0;
        return m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                              : m_content->sizeHint().height();
    }

protected:
    void appearanceChanged() override
    {
        // The sending view's labels carry the appearance's colours and fonts.
        if (!m_codeSent && m_content)
            rebuild();
        ThemedWidget::appearanceChanged();
    }

private:
    SecurityOverviewNotifier &notifier() { return m_container.notifier(securityOverviewProvider); }

    void send()
    {
        if (m_ended)
            return;
        m_sending = true;
        m_error.reset();
        rebuild();
        async::spawn(runSend(QPointer<PhoneVerifySheet>(this), &notifier()),
                     QStringLiteral("phone verify send"));
    }

    static QCoro::Task<> runSend(QPointer<PhoneVerifySheet> self, SecurityOverviewNotifier *notifier)
    {
        std::exception_ptr failure;
        StepUpCodeSent sent;
        try {
            sent = co_await notifier->phoneVerifySend();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_ended)
            co_return;
        PhoneVerifySheet &s = *self;
        s.m_sending = false;
        if (failure) {
            s.m_error = stepUpErrorText(failure);
        } else {
            s.m_codeSent = sent.sent;
            s.m_wait = sent.resendAfter;
            if (!sent.sent)
                s.m_error = kNotSent;
        }
        s.rebuild();
    }

    QWidget *buildSending()
    {
        auto *body = new SolvaneModalBody(this);
        body->setObjectName(QStringLiteral("phone-verify-body"));
        body->setTitle(QStringLiteral("Verify your mobile number"));
        const QString lead = m_sending ? QStringLiteral("Sending a code to ") + m_masked + QStringLiteral("…")
                                       : QStringLiteral("A code goes to ") + m_masked + QStringLiteral(".");
        body->addParagraph(lead, SolvaneModalText::primary)
            ->setObjectName(QStringLiteral("phone-verify-lead"));
        if (m_error) {
            body->addGap(int(voSpacing(this).xs));
            body->addParagraph(*m_error, SolvaneModalText::warning)
                ->setObjectName(QStringLiteral("phone-verify-error"));
        }
        auto *notNow = new SolvaneButton(QStringLiteral("Not now"));
        notNow->setObjectName(QStringLiteral("phone-verify-not-now"));
        notNow->setVariant(SolvaneButtonVariant::secondary);
        if (!m_sending)
            notNow->setOnPressed([this] { closeModal(this, QVariant(false)); });
        body->addAction(notNow);
        // Hidden while sending, so that one view never sends two codes at once.
        if (!m_sending) {
            auto *again = new SolvaneButton(QStringLiteral("Send the code again"));
            again->setObjectName(QStringLiteral("phone-verify-resend"));
            again->setVariant(SolvaneButtonVariant::primary);
            again->setOnPressed([this] { send(); });
            body->addAction(again);
        }
        return body;
    }

    CodeEntryBody *buildCode()
    {
        const QPointer<PhoneVerifySheet> self(this);
        reactive::Container *c = &m_container;
        CodeEntryOptions options;
        options.title = QStringLiteral("Check your phone");
        options.lead = QStringLiteral("Type the 6-digit code we sent to ") + m_masked + QStringLiteral(".");
        options.initialCooldown = m_wait;
        options.cancelLabel = QStringLiteral("Not now");
        // The notifier is looked up at each call: it is the one alive then.
        options.onVerify = [self, c](QString code) {
            return check(self, c->notifier(securityOverviewProvider), std::move(code));
        };
        options.onResend = [c] { return resend(c->notifier(securityOverviewProvider)); };
        options.onCancel = [self] {
            if (self)
                closeModal(self, QVariant(false));
        };
        auto *body = new CodeEntryBody(m_container, std::move(options), this);
        body->setObjectName(QStringLiteral("phone-verify-code"));
        return body;
    }

    // A failure goes back to the code entry, which shows it.
    static QCoro::Task<void> check(QPointer<PhoneVerifySheet> self, SecurityOverviewNotifier &notifier,
                                   QString code)
    {
        co_await notifier.phoneVerify(std::move(code));
        if (self && !self->m_ended)
            closeModal(self, QVariant(true));
    }

    static QCoro::Task<std::chrono::seconds> resend(SecurityOverviewNotifier &notifier)
    {
        const StepUpCodeSent sent = co_await notifier.phoneVerifySend();
        // "A new code is on its way" would be untrue.
        if (!sent.sent)
            throw StepUpException(std::make_shared<ApiException>(kNotSent), std::nullopt, std::nullopt,
                                  kNotSent);
        co_return sent.resendAfter;
    }

    void rebuild()
    {
        if (m_codeSent) {
            if (m_codeBody)
                return; // the code entry keeps its field and its own state
            retireView(m_content);
            m_codeBody = buildCode();
            m_content = m_codeBody;
        } else {
            retireView(m_content);
            m_content = buildSending();
        }
        m_layout->addWidget(m_content);
        m_content->show();
        updateGeometry();
    }

    reactive::Container &m_container;
    QString m_masked;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    CodeEntryBody *m_codeBody = nullptr;
    bool m_sending = true;
    bool m_codeSent = false;
    std::chrono::seconds m_wait{0};
    std::optional<QString> m_error;
    bool m_ended = false;
};

QCoro::Task<bool> showPhoneVerifySheet(QWidget *context, reactive::Container &container, QString maskedNumber)
{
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
    co_return verified.value_or(false);
}

} // namespace vo
