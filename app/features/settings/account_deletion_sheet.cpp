/*
 * Puts the deletion question on screen and runs the flow around it. What the sheet shows follows
 * from m_busy and m_last: send() changes them before and after the request, and rebuild() turns
 * them into a fresh body through accountDeletionSheetFor. showAccountDeletion keeps the
 * AccountDeletionRequests outside the sheet, so that it can still await the last request and
 * finish the deletion when the sheet is gone.
 */
#include "app/features/settings/account_deletion_sheet.h"

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/demo_session.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

AccountDeletionSheet::AccountDeletionSheet(QString email, bool demo, Send send, QWidget *parent)
    : ThemedWidget(parent), m_email(std::move(email)), m_demo(demo), m_send(std::move(send)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("account-deletion-sheet"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// The layout has no margins, so the body's size is the sheet's size.
QSize AccountDeletionSheet::sizeHint() const
{
    return m_body ? m_body->sizeHint() : QSize();
}

int AccountDeletionSheet::heightForWidth(int width) const
{
    return m_body ? m_body->heightForWidth(width) : 0;
}

// Replaces the whole body instead of editing it, so nothing of the former state lingers. It has to
// run after each change to m_busy or m_last, as nothing else brings them on screen.
void AccountDeletionSheet::rebuild()
{
    const AccountDeletionSheetContent content = accountDeletionSheetFor(m_last, m_busy, m_email, m_demo);
    auto *body = new SolvaneModalBody(this);
    body->setObjectName(QStringLiteral("account-deletion-body"));
    body->setTitle(content.title);
    // A small gap between the facts, a large one before the failure line.
    const VorantisSpacing &s = spacing();
    for (qsizetype i = 0; i < content.paragraphs.size(); ++i) {
        if (i > 0)
            body->addGap(int(s.sm));
        body->addParagraph(content.paragraphs.at(i), SolvaneModalText::primary);
    }
    if (!content.warning.isEmpty()) {
        body->addGap(int(s.lg));
        body->addParagraph(content.warning, SolvaneModalText::warning)
            ->setObjectName(QStringLiteral("account-deletion-warning"));
    }
    for (const AccountDeletionAction &action : content.actions) {
        auto *button = new SolvaneButton(action.label);
        button->setVariant(action.primary ? SolvaneButtonVariant::primary : SolvaneButtonVariant::secondary);
        button->setLarge(action.large);
        button->setLoading(action.busy);
        switch (action.kind) {
        case AccountDeletionActionKind::cancel:
            button->setObjectName(QStringLiteral("account-deletion-cancel"));
            break;
        case AccountDeletionActionKind::send:
            button->setObjectName(QStringLiteral("account-deletion-send"));
            break;
        case AccountDeletionActionKind::close:
            button->setObjectName(QStringLiteral("account-deletion-close"));
            break;
        }
        // A disabled or busy button gets no handler at all. The kind is copied for the handler
        // because action refers into content, which ends with this call.
        if (action.enabled && !action.busy) {
            const AccountDeletionActionKind kind = action.kind;
            button->setOnPressed([this, kind] {
                if (kind == AccountDeletionActionKind::send)
                    send();
                else
                    closeModal(this, kind == AccountDeletionActionKind::close ? std::optional<QVariant>(true)
                                                                              : std::nullopt);
            });
        }
        body->addAction(button);
    }

    // Not a plain delete: rebuild() may be running inside the press handler of a button in this
    // very body, by way of send().
    if (m_body)
        m_body->deleteLater();
    m_layout->addWidget(body);
    m_body = body;
    // The size now comes from the new body, so the parent layout has to ask for it again.
    updateGeometry();
}

void AccountDeletionSheet::send()
{
    if (m_busy || !m_send)
        return;
    m_busy = true;
    // Dropping the old result takes its warning off the sheet while the retry runs.
    m_last.reset();
    rebuild();
    // The lambda captures nothing and gets its data as parameters: those are copied into the
    // coroutine's frame, while captures would die with the lambda when send() returns.
    auto run = [](QPointer<AccountDeletionSheet> self, Send send) -> QCoro::Task<> {
        const AccountDeletionResult result = co_await send();
        if (!self)
            co_return; // the sheet closed; the flow that opened it still sees the request
        self->m_busy = false;
        self->m_last = result;
        self->rebuild();
    };
    async::spawn(run(QPointer<AccountDeletionSheet>(this), m_send), QStringLiteral("account-deletion"));
}

QCoro::Task<> showAccountDeletion(reactive::Container &container, QWidget *context)
{
    const std::shared_ptr<AccountDeletionClient> client = container.read(accountDeletionClientProvider);
    QString email;
    // Without an authenticated state the e-mail stays empty, and the facts then just say "your
    // account".
    if (const AuthState *state = container.read(authProvider).valueOrNull())
        if (const auto *session = std::get_if<Authenticated>(state))
            email = session->email;
    const bool demo = container.read(demoSessionProvider);

    const AccountDeletionRequests requests(client, demo);
    AccountDeletionSheet::Send send = requests.send();
    ModalBuilder builder = [email, demo, send](QWidget *parent) -> QWidget * {
        return new AccountDeletionSheet(email, demo, send, parent);
    };
    // The modal's own value is ignored: however the sheet was closed, finish() goes by the last
    // request. Only then is local data wiped, so the sheet is no longer up when the session ends.
    co_await showAdaptiveModal<bool>(context, std::move(builder));
    co_await requests.finish(container);
}

} // namespace vo

#include "moc_account_deletion_sheet.cpp"
