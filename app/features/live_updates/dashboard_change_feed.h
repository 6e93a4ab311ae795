#pragma once

// What the dashboard live sync needs of a change feed: a stream of change
// events and a connection it can open and close with the application's
// lifecycle.

#include "app/features/live_updates/dashboard_change_event.h"

#include <QCoroTask>
#include <QObject>

namespace vo {

class DashboardChangeFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Each completes when its step is done; connect does nothing while connected.
    virtual QCoro::Task<> connect() = 0;
    virtual QCoro::Task<> disconnect() = 0;

signals:
    void changes(const vo::DashboardChangeEvent &event);
    // A connected feed lost its connection for good (the server refused it
    // or told it not to come back); a new feed is needed.
    void ended();
    // Subscribed again after a gap (a dropped connection mended, or a connect
    // after a disconnect): what was announced meanwhile never arrived.
    void resubscribed();
};

} // namespace vo
