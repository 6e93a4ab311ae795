#pragma once

// What the team hub's page and its People view share inside the feature:
// what one build is made from, the shape of the People view, the member
// rows kept from one build to the next, and small builders.

#include "app/design_system/components/controls/deferred_slot.h"
#include "app/domain/entities/vo_claims.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/team/team_client.h"
#include "app/features/team/team_hub_rules.h"
#include "app/features/team/team_roster.h"

#include <QDateTime>
#include <QHash>
#include <QLayout>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vo {

class SolvaneButton;

// What the People view is made of apart from its rows' content: while it
// stays the same, a new build keeps the view and changes only the rows whose
// person changed.
struct TeamPeopleShape {
    struct Group {
        RosterSection section;
        QString title;
        QString caption;
        QStringList keys;
        bool operator==(const Group &) const = default;
    };
    bool empty = false;
    bool canInvite = false;
    std::optional<QString> actionsOff;
    QString siteName;
    TeamPeopleLayout layout;
    TeamRowDensity mainDensity = TeamRowDensity::inline_;
    TeamRowDensity sideDensity = TeamRowDensity::inline_;
    QList<Group> groups;
    bool operator==(const TeamPeopleShape &) const = default;
};

// What one build of the hub is made from.
struct TeamHubFrame {
    VoClaims claims;
    QString slug;
    QString siteName;
    std::optional<TeamRoster> roster;
    QList<VoRole> assignable;
    QList<PartnerSummary> partners;
    QDateTime now;
    std::optional<QString> actionsOff; // why the viewer may not change anything
    double layoutWidth = 0;
    double contentWidth = 0;
};

// Each member has a place in the People view (a deferred slot): its row is
// made only when the place comes near the part of the page in view, or takes
// the keyboard focus, so that a long list opens at the cost of what is on
// screen. Places and rows are kept from one build to the next while what they
// show is unchanged.
struct ManageTeamScreen::RowCache {
    struct Row {
        RosterEntry entry; // what the row shows, or will show once made
        TeamRowDensity density;
        bool busy;
        AvatarPresence presence;
        QDateTime now; // the page's time the row is made for
        bool divided;  // under the row above it in its card, with a divider between
        QPointer<DeferredSlot> slot;
        QPointer<QWidget> widget; // the row, once made
        bool used = false;
    };
    QHash<QString, std::shared_ptr<Row>> rows;
    // The heights of rows once made, by member and by kind, for the places not made yet.
    std::shared_ptr<DeferredHeights> heights = std::make_shared<DeferredHeights>();
    // The People view of the last build, in the page's column under the hub.
    QPointer<QWidget> view;
    TeamPeopleShape shape;
    QList<QPointer<QLayout>> layouts; // the view's own, to hold while rows change
    bool viewShown = false; // by the build running

    // Whether the view of the last build holds a live place for each of these
    // keys, each key once: then its rows can be brought up to date in place.
    bool canUpdateInPlace(const TeamPeopleShape &next) const;
    // Whether a place shows, or will show once made, this entry as it would be made now.
    static bool shows(const Row &row, const RosterEntry &entry, TeamRowDensity density, bool divided,
                      const std::optional<QString> &busyUsername, const QDateTime &now);
    void unmark();

    // Parked in the same window while the content they sat in goes, so that
    // they outlive it without leaving the window.
    QPointer<QWidget> parking;
    // Out of the view that is about to go, into the parking: the places whose
    // rows are made. Those not made yet go with the view; new ones cost less
    // than moving them.
    void detach();
    void dropUnused();
    ~RowCache();
};

namespace hub {

inline constexpr char16_t kInviteGlyph = 0xE1A2; // user-plus

// A wrapped line of text, keyed.
QLabel *plainLine(const QString &text, const QString &key, QWidget *parent = nullptr);
// One row per person: the username, else the e-mail.
QString memberRowKey(const TeamMember &m);
// Disabled, saying why, while the viewer may not change anything.
SolvaneButton *inviteButton(std::function<void()> onPressed, const QString &key,
                            const std::optional<QString> &actionsOff);

} // namespace hub

} // namespace vo
