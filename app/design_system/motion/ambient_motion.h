#pragma once

// The ambient-motion budget: decorative loops (alarm breathing, the connection
// beat, the plant-health sweep) ask a ledger before they run; at most two run at
// once, chosen by priority and then by who asked first. The shell owns one
// ledger and provides it to every page below it.
//
// Requester pattern: acquire while the loop would be visible and wanted, listen
// to mayAnimateChanged(), animate while mayAnimate() is true, and release (or
// destroy the handle) when the loop stops being wanted. A widget with no ledger
// above it animates freely.

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace vo {

// Earlier is stronger.
enum class AmbientPriority { alarmBreath, heroSweep, connectionKardel };

// Marks the build, layout and paint of a frame. A grant change asked for inside
// one is deferred to after it, so listeners never restyle a widget mid-paint.
class FramePhase {
public:
    FramePhase() { ++s_depth; }
    ~FramePhase() { --s_depth; }
    FramePhase(const FramePhase &) = delete;
    FramePhase &operator=(const FramePhase &) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

class AmbientMotionLedger;

class AmbientHandle : public QObject {
    Q_OBJECT
public:
    ~AmbientHandle() override;

    AmbientPriority priority() const { return m_priority; }
    quint64 sequence() const { return m_sequence; }
    bool mayAnimate() const { return m_mayAnimate; }
    bool released() const { return m_released; }

    // Gives the grant back; a second call does nothing.
    void release();

signals:
    void mayAnimateChanged(bool mayAnimate);

private:
    friend class AmbientMotionLedger;
    AmbientHandle(AmbientMotionLedger *ledger, AmbientPriority priority, quint64 sequence);
    void setMayAnimate(bool value);

    QPointer<AmbientMotionLedger> m_ledger;
    AmbientPriority m_priority;
    quint64 m_sequence;
    bool m_mayAnimate = false;
    bool m_released = false;
};

class AmbientMotionLedger : public QObject {
    Q_OBJECT
public:
    static constexpr int kBudget = 2;

    explicit AmbientMotionLedger(QObject *parent = nullptr);
    ~AmbientMotionLedger() override;

    // Registers a requester with the next sequence number and re-grants.
    std::unique_ptr<AmbientHandle> acquire(AmbientPriority priority);

    int liveCount() const { return int(m_live.size()); }
    bool regrantPending() const { return m_regrantPending; }

signals:
    // After every grant pass.
    void changed();

private:
    friend class AmbientHandle;
    void remove(AmbientHandle *handle);
    void regrant();
    void grantPass();

    std::vector<AmbientHandle *> m_live;
    quint64 m_nextSequence = 0;
    bool m_regrantPending = false;
};

// Provides a ledger to a subtree.
class AmbientMotionScope {
public:
    // Dependants hear the UI context's ambientLedgerChanged() only when the
    // ledger object differs.
    static void provide(QWidget *scope, AmbientMotionLedger *ledger);
    // The ledger of the nearest scope above, or nullptr.
    static AmbientMotionLedger *maybeOf(const QWidget *widget);
};

} // namespace vo
