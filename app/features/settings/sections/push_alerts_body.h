#pragma once

// The "Push alerts" card's content: whether this device receives alert
// pushes, and if not, why and what to do; a test push once it does.

#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

class QVBoxLayout;

namespace vo {

class TestPushRow;

class PushAlertsBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit PushAlertsBody(reactive::Container &container, QWidget *parent = nullptr);

    // The row that tells the state (the first row).
    QWidget *statusRow() const { return m_status; }
    TestPushRow *testPushRow() const { return m_testRow; }

private:
    void render();
    void listenToPush();
    QWidget *permissionRow();
    QWidget *authorizedRow();
    void enablePush();
    void scheduleHealing();

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_status = nullptr;
    QWidget *m_divider = nullptr;
    TestPushRow *m_testRow = nullptr;
    bool m_listeningToPush = false;
};

} // namespace vo
