#pragma once

// The team hub at "/team": for the selected site, who belongs to its team,
// how many can manage it, who is on call and who cannot be reached, and the
// place where a manager invites people and changes or removes them. Three
// tabs share the page: People (the roster) and On call / Escalation, both
// shown by one on-call board view of the site that is kept across tab changes.

#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/routing/app_screens.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QScrollArea;
class QVBoxLayout;

namespace vo {

class OnCallBoardView;
class PullToRefresh;
class ScreenTitle;
class SolvaneSettingCard;
struct RosterEntry;
struct RosterGroup;
struct TeamHubFrame;
struct TeamPeopleLayout;
struct VorantisSpacing;

class ManageTeamScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // `go` opens a location; by default the application's router does.
    ManageTeamScreen(reactive::Container &container, TeamTab tab, std::function<void(const QString &)> go = {},
                     QWidget *parent = nullptr);
    ~ManageTeamScreen() override;

    TeamTab tab() const { return m_tab; }
    // A new query of the shown page: the page stays, with the board view and what it holds.
    void setTab(TeamTab tab);
    OnCallBoardView *boardView() const;
    std::optional<QString> busyUsername() const { return m_busy; }
    // How many times the page has built its content (rebuilds are coalesced per turn).
    int buildCount() const { return m_builds; }
    // The team list, the on-call snapshot, the partner list and the board,
    // read again together; completes when the list and the board are done.
    QCoro::Task<void> refresh();

    // Row density for a column width: columned from 960, inline from 632, else stacked.
    static TeamRowDensity densityFor(const VorantisSpacing &spacing, double width);
    // Whether the columned row's fixed pill tracks hold their texts in the current theme.
    static bool tracksFit(const QWidget *context);
    static double pillWidth(const QWidget *context, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void subscribe();
    void scheduleRebuild();
    void rebuild();
    void buildHub(QVBoxLayout *column, double layoutWidth, double contentWidth);
    QWidget *peopleView(const TeamHubFrame &frame);
    // A group's card of member rows.
    SolvaneSettingCard *groupCard(const RosterGroup &group, TeamRowDensity density, QWidget *parent,
                                  const TeamHubFrame &frame);
    // The row that leads to the managing partner's own team page, when the viewer may go there.
    void addPartnerPageRow(SolvaneSettingCard *card, const QString &label, const TeamPeopleLayout &layout);
    // The staff and partner groups beside (or under) the site's own.
    QWidget *peopleSideColumn(const TeamHubFrame &frame, const TeamPeopleLayout &layout, TeamRowDensity sideDensity,
                              QWidget *view);
    // The member's place in the People view, whose row is made as it comes into view.
    // `divided`: under another row of its card, with a divider between.
    QWidget *memberRow(const RosterEntry &entry, TeamRowDensity density, bool divided, const TeamHubFrame &frame);
    QWidget *makeMemberRow(const RosterEntry &entry, TeamRowDensity density, bool busy, const QDateTime &now);
    void openMember(const RosterEntry &entry);
    void open(TeamTab tab);
    void invite();
    void setBusy(std::optional<QString> username);
    void placeBoardView(bool shown);
    void revealTabBar();

    reactive::Container &m_container;
    TeamTab m_tab;
    std::function<void(const QString &)> m_go;
    QString m_slug;
    QString m_siteName;
    QString m_subscribedSlug; // the site whose team and on-call the page listens to
    bool m_isHub = false;
    std::optional<QString> m_busy;
    bool m_rebuildQueued = false;
    int m_builds = 0;
    bool m_revealTabs = false;
    int m_builtWidth = -1;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_column;
    ScreenTitle *m_title;
    QWidget *m_dynamic = nullptr;
    QPointer<QWidget> m_tabBar;
    QPointer<OnCallBoardView> m_view;
    PullToRefresh *m_pull;
    // The stale row was tapped: the refresh it runs says so if it fails again.
    bool m_tellStillStale = false;
    QObject *m_siteSubscriptions = nullptr;
    // Member rows kept from the last build and used again while what they show is unchanged.
    struct RowCache;
    std::unique_ptr<RowCache> m_rows;
    // The name of the part that held the keys before a rebuild, until it takes them again.
    QString m_parkedFocus;
};

} // namespace vo
