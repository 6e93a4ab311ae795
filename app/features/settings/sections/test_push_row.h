#pragma once

// Proves that an alert push really reaches and shows on this device: asks the
// backend for a test push, waits for it to arrive while the application is in
// front, asks the user whether a notification appeared and remembers a "yes"
// on the device. When nothing arrives, or nothing showed, it says what to do.

#include "app/core/push/push_state.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace async {
class TimerHandle;
}

namespace vo {

class SolvaneSettingRow;

enum class TestPushPhase { idle, sending, waiting, asking, confirmed, notSeen, notReceived, refused };

class TestPushRow final : public ThemedWidget {
    Q_OBJECT
public:
    explicit TestPushRow(reactive::Container &container, QWidget *parent = nullptr);
    ~TestPushRow() override;

    TestPushPhase phase() const { return m_phase; }
    const std::optional<QString> &refusal() const { return m_refusal; }

    // The main row and "Send again".
    void send();
    // The answers while asking.
    void answer(bool appeared);

private:
    static QCoro::Task<> runSend(QPointer<TestPushRow> self);
    bool matches(const std::optional<TestReceipt> &receipt) const;
    void receiptArrived(const std::optional<TestReceipt> &receipt);
    void startWaiting();
    void finish(TestPushPhase phase, std::optional<QString> refusal);
    void cancelTimers();
    void render();

    reactive::Container &m_container;
    TestPushPhase m_phase = TestPushPhase::idle;
    std::optional<QString> m_refusal;
    std::shared_ptr<async::TimerHandle> m_wait;
    std::shared_ptr<async::TimerHandle> m_idle;
    int m_baseline = 0;
    QString m_deviceId;
    SolvaneSettingRow *m_main;
    QWidget *m_below = nullptr;
    QVBoxLayout *m_layout;
};

} // namespace vo
