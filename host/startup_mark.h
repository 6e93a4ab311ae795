#pragma once

#include <QObject>

namespace host {

// With VO_STARTUP_MARK set, tells on standard error when the sign-in form is
// first painted: the time since the process started (to the kernel's clock
// tick) and the monotonic clock's reading, for a caller that noted it before
// starting the program. Off, it is never installed.
class StartupMark final : public QObject {
public:
    // Watches the application's paint events from now on, when the flag is set.
    static void installIfAsked();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StartupMark() = default;
};

} // namespace host
