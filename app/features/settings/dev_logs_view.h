#pragma once

// The application's own log of this run, newest first, for builds that are
// not the production one: copy it all, or clear it.

#include "app/core/observability/logger.h"
#include "app/design_system/theme/themed_widget.h"

#include <QString>

#include <memory>

namespace vo {

class SolvaneButton;
class DevLogsList;
class DevLogsModel;

struct DevLogCaption {
    QString text;         // "DEBUG · http-request · 09:05:07"
    bool warning = false; // error, critical and warning stand out
    bool operator==(const DevLogCaption &) const = default;
};

// The level's name (else the key, else "log") upper-cased, then the key when
// it differs from the level's name, then the local time as HH:MM:SS.
DevLogCaption devLogCaption(const LogRecord &record);

class DevLogsView final : public ThemedWidget {
    Q_OBJECT
public:
    explicit DevLogsView(std::shared_ptr<AppLogger> logger, QWidget *parent = nullptr);
    ~DevLogsView() override;

private:
    class Follower;
    void scheduleRefresh();
    void refresh();
    void copyAll();
    void askToClear();

    std::shared_ptr<AppLogger> m_logger;
    std::shared_ptr<Follower> m_follower;
    bool m_refreshPending = false;
    SolvaneButton *m_copy;
    SolvaneButton *m_clear;
    DevLogsModel *m_model;
    DevLogsList *m_list;
    QWidget *m_empty;
};

} // namespace vo
