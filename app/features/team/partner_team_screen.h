#pragma once

// A partner organisation's own team at "/team/partners/<partner>": its people
// are granted once for every site it manages. Its client admins (and super
// admins) invite people here, change their roles and remove them.

#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vo {

class PullToRefresh;
class ScreenTitle;
class SolvaneButton;
struct RosterEntry;
struct RosterGroup;
struct TeamMember;
struct VoClaims;
struct PartnerSummary;

// The partner's name from the list, else its slug in upper case.
QString partnerLabelFor(const QString &partner, const QList<PartnerSummary> &partners);

class PartnerTeamScreen final : public ThemedWidget {
    Q_OBJECT
public:
    PartnerTeamScreen(reactive::Container &container, QString partner, QWidget *parent = nullptr);

    const QString &partner() const { return m_partner; }
    std::optional<QString> busyUsername() const { return m_busy; }
    QCoro::Task<void> refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    // With no list to show: why it could not be read and "Try again", or that it is being read.
    void addTeamNotRead(QVBoxLayout *column, const reactive::AsyncValue<QList<TeamMember>> &team);
    SolvaneButton *inviteButton(const QString &key, const VoClaims &viewer, const QString &label,
                                const std::optional<QString> &actionsOff);
    QWidget *groupCard(const RosterGroup &group, TeamRowDensity density, const QDateTime &now);
    void openMember(const RosterEntry &entry);
    void setBusy(std::optional<QString> username);

    reactive::Container &m_container;
    QString m_partner;
    std::optional<QString> m_busy;
    bool m_rebuildQueued = false;
    bool m_hasRoster = false;
    int m_builtWidth = -1;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_column;
    ScreenTitle *m_title;
    QWidget *m_dynamic = nullptr;
    PullToRefresh *m_pull;
    // The stale row was tapped: the refresh it runs says so if it fails again.
    bool m_tellStillStale = false;
    QObject *m_listSubscription = nullptr;
};

} // namespace vo
