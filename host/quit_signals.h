#pragma once

#include <QObject>

class QSocketNotifier;

namespace host {

// Turns SIGTERM, SIGINT and SIGHUP (a session manager logging out) into a
// signal on the event loop, so that the program quits the normal way and the
// preferences, the cache and whatever else is open are flushed and closed. The
// handlers only write the signal's number to a socket pair (the one thing a
// handler may safely do); the event loop reads it. One instance per process.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair or a handler could not be set up.
    bool isInstalled() const { return m_installed; }

signals:
    // On the event loop, with the signal's number.
    void quitRequested(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace host
