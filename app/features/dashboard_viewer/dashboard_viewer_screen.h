#pragma once

// The screen of one Grafana dashboard of the active site: a title bar with a
// way back, an offline notice, the summary line and the grid of panel tiles.
// It pins the site that was active when it opened and takes itself off its
// branch when the active site changes underneath it, shown or not,
// uncovering the list.
// F5 or Ctrl+R reloads the data.

#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/dashboard_viewer/dashboard_grid.h"
#include "app/features/dashboard_viewer/panel_grid.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace router {
class Router;
}

namespace vo {

class ScreenTitle;
class DashboardSummaryStrip;
class SectionsButton;
class PullToRefresh;

// What the body shows for the dashboard's state.
enum class DashboardBodyState { skeleton, failed, content };
DashboardBodyState dashboardBodyStateFor(const reactive::AsyncValue<CachedData<Dashboard>> &state);

// The overrides after the user sets a row's collapsed flag: only rows that
// differ from their authored state are kept.
RowCollapseOverrides withRowCollapsed(RowCollapseOverrides overrides, const Panel &row, bool collapsed);
bool isRowCollapsed(const RowCollapseOverrides &overrides, const Panel &row);

class DashboardViewerScreen : public ThemedWidget {
    Q_OBJECT
public:
    // `leave` takes the screen off its branch's stack (none: the screen stays,
    // showing its loading page); `back` is what the back button does: return
    // to the screen that opened this one (none: the dashboard list).
    DashboardViewerScreen(reactive::Container &container, QString uid, std::optional<qint64> focusPanel,
                          std::function<void()> leave = {}, std::function<void()> back = {},
                          QWidget *parent = nullptr);

    const std::optional<QString> &pinnedSite() const { return m_pinned; }
    DashboardBodyState bodyState() const { return m_state; }
    DashboardGrid *grid() const { return m_grid; }
    const RowCollapseOverrides &rowOverrides() const { return m_overrides; }
    const std::optional<DashboardLanding> &landing() const { return m_landing; }

    void jumpTo(qint64 panelId);
    void setRowCollapsed(qint64 rowId, bool collapsed);
    // Reloads the panels' data (the dashboard itself is kept), with the
    // refresh indicator spinning until every shown panel has its answer.
    void refresh();
    PullToRefresh *pullToRefresh() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onSiteChanged();
    void followRouter(const std::shared_ptr<router::Router> &router);
    void onNavigation(const QString &location);
    void watchDashboard();
    QCoro::Task<> reload();
    void rebuild();
    void buildContent(const Dashboard &dashboard);
    void updateGrid();
    QWidget *tileFor(const Panel &panel);
    // Shows or hides the panels of a row, from its header.
    void toggleRow(qint64 rowId);
    void openSections(std::vector<Panel> rows);
    DashboardKey key() const { return {*m_pinned, m_uid}; }

    reactive::Container &m_container;
    QString m_uid;
    std::optional<qint64> m_focusPanel;
    bool m_focusRowOpened = false; // the row holding the focus panel was opened for it
    std::function<void()> m_leave;
    std::function<void()> m_back;
    std::optional<QString> m_pinned;
    std::optional<QString> m_leftFor;
    DashboardBodyState m_state = DashboardBodyState::skeleton;
    RowCollapseOverrides m_overrides;
    std::optional<DashboardLanding> m_landing;
    std::shared_ptr<const Dashboard> m_dashboard;
    QMap<qint64, int> m_bankRows;

    ScreenTitle *m_title = nullptr;
    QWidget *m_offline = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_message = nullptr;
    QWidget *m_content = nullptr;
    QPointer<DashboardGrid> m_grid;
    QPointer<DashboardSummaryStrip> m_strip;
    QPointer<SectionsButton> m_sections;
    QPointer<PullToRefresh> m_pull;
    bool m_phone = false;
    QList<QMetaObject::Connection> m_bankListeners;
    std::weak_ptr<router::Router> m_router;
    QMetaObject::Connection m_routerChanges;
    QPointer<QObject> m_dashboardWatch;
};

} // namespace vo
