#pragma once

// The application's lifecycle as live feeds, polls and the commands card see
// it: one source, derived from Qt's application state and whether any
// top-level window can be seen.

#include "lib/reactive/reactive.h"

#include <QObject>

#include <memory>

namespace vo {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    AppLifecycleState state() const { return m_state; }

signals:
    // Only on a change.
    void changed(vo::AppLifecycleState state);

protected:
    void setState(AppLifecycleState state);

private:
    AppLifecycleState m_state = AppLifecycleState::resumed;
};

// A source moved by hand: the fake for tests, and what a host without a window uses.
class ManualAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::AppLifecycle;
    void set(AppLifecycleState state) { setState(state); }
};

// Follows QGuiApplication: active → resumed, inactive → inactive, suspended →
// paused; hidden while no top-level window is visible and unminimised;
// detached once the application is about to quit. The system going to sleep
// (logind's PrepareForSleep on the system bus) pauses it until it wakes.
class QtAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    // sleepBus names the D-Bus connection that carries logind's signals; the
    // system bus when empty.
    explicit QtAppLifecycle(QObject *parent = nullptr, const QString &sleepBus = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    void recompute();
    bool m_quitting = false;
    bool m_sleeping = false;
};

// The lifecycle source; kept alive.
extern const reactive::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

} // namespace vo
