#pragma once

// The content of a modal in which the user types a six-digit code sent by
// text or e-mail, has it checked, and asks for a new one once a cool-down has
// run out. What the code is for is its owner's business.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace reactive {
class Container;
}

namespace vo {

class SolvaneModalBody;

struct CodeEntryOptions {
    QString title;
    QString lead;
    // Checks the code; a failure is thrown.
    std::function<QCoro::Task<void>(QString code)> onVerify;
    // Sends a new code; answers the wait before the next one.
    std::function<QCoro::Task<std::chrono::seconds>()> onResend;
    std::function<void()> onCancel;
    std::chrono::seconds initialCooldown{0};
    QString cancelLabel;
};

// Reads "now" through stepUpClockProvider and ticks on appTimersProvider.
// Its parts carry the component keys "code-entry-field" (the input),
// "code-entry-cooldown", "code-entry-notice", "code-entry-error",
// "code-entry-cancel", "code-entry-resend" and "code-entry-verify".
class CodeEntryBody final : public QWidget {
    Q_OBJECT
public:
    CodeEntryBody(reactive::Container &container, CodeEntryOptions options, QWidget *parent = nullptr);
    ~CodeEntryBody() override;

    SolvaneModalBody *body() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vo
