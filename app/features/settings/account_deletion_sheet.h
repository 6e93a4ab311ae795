#pragma once

// The sheet that asks before the account is deleted, tells how the request
// went, and, once the backend scheduled the deletion, wipes the account's
// local data and signs out.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/account_deletion.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace reactive {
class Container;
}

namespace vo {

class SolvaneModalBody;

class AccountDeletionSheet final : public ThemedWidget {
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<AccountDeletionResult>()>;
    AccountDeletionSheet(QString email, bool demo, Send send, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<AccountDeletionResult> &lastResult() const { return m_last; }
    SolvaneModalBody *body() const { return m_body; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void rebuild();
    void send();

    QString m_email;
    bool m_demo;
    Send m_send;
    bool m_busy = false;
    std::optional<AccountDeletionResult> m_last;
    QVBoxLayout *m_layout;
    SolvaneModalBody *m_body = nullptr;
};

// Shows the sheet over `context`'s window. When it has closed and the last
// request ends scheduled (also if it ends only after the sheet closed), the
// local data is wiped and the session signed out.
QCoro::Task<> showAccountDeletion(reactive::Container &container, QWidget *context);

} // namespace vo
