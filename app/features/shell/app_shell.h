#pragma once

// The frame around the five branches: the header (with a slot for the
// acting-as strip under it), the navigation (a rail on medium and large
// windows, a bar at the bottom on compact ones, nothing for the wall-mount
// board) and the branch container. It starts the long-lived services by
// watching them, slides the shared time range every 15 s, and restarts a
// branch at its root when the user returns to it after the site changed.

#include "app/design_system/components/controls/solvane_nav_rail.h"
#include "app/design_system/theme/themed_widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace router {
class Router;
}
namespace reactive {
class Container;
}
namespace async {
class TimerHandle;
}

namespace vo {

class AmbientMotionLedger;
class ShellHeader;

// A navigation entry: the router branch it opens and how it shows.
struct ShellTab {
    int branch = 0;
    SolvaneNavItem item;
    QString key; // objectName of its navigation item
    bool operator==(const ShellTab &) const = default;
};

// Overview, Dashboards, Alerts, Team (only for those who may manage the
// active site's team) and Settings.
QList<ShellTab> tabsFor(bool canManageTeam);

// The position of the current branch's tab; the first when it has none.
int selectedTabPosition(const QList<ShellTab> &tabs, int currentBranch);

enum class ShellLayout { bare, railExpanded, railMedium, bottomBar };

// Bare (the branch content alone) for the wall-mount board on the overview of
// a medium or large window; else the chrome of the form factor.
ShellLayout shellLayoutFor(bool wallMountActive, int currentBranch, SolvaneFormFactor form);

class AppShell final : public Themed<QWidget> {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kSlideInterval{15};

    AppShell(reactive::Container &container, router::Router &router, QWidget *branchContainer,
             QWidget *parent = nullptr);
    ~AppShell() override;

    ShellLayout layout() const { return m_layout; }
    const QList<ShellTab> &tabs() const { return m_tabs; }
    ShellHeader *header() const { return m_header; }
    // Where the acting-as strip goes; shown only while viewing as someone else.
    QWidget *stripSlot() const { return m_stripSlot; }
    // Shown alone, in place of the header, the navigation and the branches,
    // while the signed-in user has no site; the shell takes it.
    void setNoSitesScreen(QWidget *screen);
    bool showsNoSites() const { return m_noSites && m_noSitesScreen; }
    // The rail or the bottom bar, whichever the layout shows; none when bare.
    SolvaneNavRail *rail() const { return m_rail; }
    SolvaneBottomNav *bottomBar() const { return m_bottom; }
    AmbientMotionLedger *ledger() const { return m_ledger; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void goBranch(int index);
    // The current branch and the keys of its pages.
    std::pair<int, std::vector<quint64>> currentLanding() const;
    void onLanded();
    void onSiteChanged(const std::optional<QString> &slug);
    void onStacksChanged();
    void setTabs(QList<ShellTab> tabs);
    void relayout();
    void rebuildNavigation();
    void applyNavigationState();
    int branchCount() const;

    reactive::Container &m_container;
    QPointer<router::Router> m_router;
    AmbientMotionLedger *m_ledger;
    QWidget *m_content;
    QWidget *m_headerBlock;
    ShellHeader *m_header;
    QWidget *m_stripSlot;
    SolvaneNavRail *m_rail = nullptr;
    SolvaneBottomNav *m_bottom = nullptr;
    ShellLayout m_layout = ShellLayout::railMedium;
    std::optional<ShellLayout> m_navigationBuiltFor;
    QList<ShellTab> m_tabs;
    bool m_wallMountActive = false;
    bool m_noSites = false;
    QPointer<QWidget> m_noSitesScreen;
    std::optional<AlertBadgeSummary> m_badge;

    std::set<int> m_staleBranches;
    std::map<int, QString> m_branchSites;
    std::optional<QString> m_lastSiteSlug;
    // The current branch and its page keys at the last landing.
    std::optional<std::pair<int, std::vector<quint64>>> m_landedOn;
    std::shared_ptr<async::TimerHandle> m_slideTimer;
};

} // namespace vo
