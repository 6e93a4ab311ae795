#pragma once

// The sheets through which a manager looks at one person and decides what to
// do: the member sheet, the invitation sheet, the role picker and the phone
// number sheet, and the pills that describe a person on the team screens.
// Sheets only return a choice; the screens act on it.

#include "app/features/team/team_roster.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

enum class MemberSheetAction { changeRole, remove, openPartnerTeam, viewAs, resendInvite, resetPassword, setPhone };

struct MemberSheetInput {
    RosterEntry entry;
    std::optional<QDateTime> snapshotTime; // of the site's on-call snapshot
    bool showOnCall = false;
    QString siteName;
    bool canManageCredentials = false;
    bool canManagePartner = false;
    bool describeOrigin = true;
    // Read by the shown sheet from the on-call clock and the session, at each build.
    QDateTime now;
    // The signed-in user is a super admin by their own claims, and no view-as session runs.
    bool adminTools = false;
    // Why the viewer may not change anything now (the read-only gate's reason,
    // read by the shown sheet); none: they may. The rows of writes stay, but
    // offer nothing, under a note that says why.
    std::optional<QString> writesOff;
    // The roles the viewer may give here; none: not known, and "Change role"
    // is offered. With no role but the member's own it is shown, not offered.
    std::optional<QList<VoRole>> assignableRoles;
};

// ---- rules ----------------------------------------------------------------
// "Active" for an enabled member in an unknown state.
QString accessValue(const TeamMember &member);
std::optional<QString> accessSubtitle(const TeamMember &member);
QString originReason(const TeamMember &member);
// "an Operator", "a Manager"; the empty label stays empty.
QString withArticle(const QString &label);
std::optional<MemberSheetAction> credentialAction(const TeamMember &member, bool canManageCredentials);
// "By text message and phone call."; none without channels.
std::optional<QString> channelSentence(const QStringList &channels);
// Every blank, "-", "(", ")" and "." removed.
QString normaliseE164(const QString &text);
bool isE164(const QString &text);
// What a valid invitation e-mail is: an "@" in at least three characters,
// trimmed, at most 254 in all and at most 64 before the last "@".
bool inviteEmailValid(const QString &text);
// What is wrong with the address, in the words the field shows: "Enter a
// valid email", with the reason when it is too long for mail systems; none
// for an address an invitation can go to.
std::optional<QString> inviteEmailProblem(const QString &text);
// Of operator, manager and client admin: the member's role and those the viewer may give.
QList<VoRole> rolePickerOptions(const QList<VoRole> &assignable, VoRole current);

// ---- pills (new widgets, owned by the caller) ------------------------------
QWidget *rolePillFor(const TeamMember &member);
QWidget *statePillFor(const RosterEntry &entry);
QWidget *rowStatePillFor(const RosterEntry &entry);
QWidget *originPillFor(const TeamMember &member);
QList<QWidget *> onCallPillsFor(const MemberOnCall &onCall);
QList<QWidget *> memberPills(const RosterEntry &entry);

// ---- sheets ---------------------------------------------------------------
// The sheet for the input as it stands.
QWidget *buildMemberSheet(const MemberSheetInput &input, QWidget *parent);
// The sheet as shown: "now" and the admin tools come from the on-call clock,
// the real claims and the view-as session, and it builds itself again when
// one of them changes while it is open.
QWidget *buildLiveMemberSheet(reactive::Container &container, MemberSheetInput input, QWidget *parent);
QCoro::Task<std::optional<MemberSheetAction>> showMemberSheet(QWidget *context, reactive::Container &container,
                                                              MemberSheetInput input);

struct InviteChoice {
    QString email;
    VoRole role = VoRole::operatorRole;
};
QWidget *buildInviteSheet(const QList<VoRole> &roles, const QString &siteName, const std::optional<QString> &accessScope,
                          QWidget *parent);
QCoro::Task<std::optional<InviteChoice>> showInviteMember(QWidget *context, QList<VoRole> roles, QString siteName,
                                                          std::optional<QString> accessScope = std::nullopt);

QWidget *buildRolePicker(const QList<VoRole> &roles, const RosterEntry &entry, QWidget *parent);
QCoro::Task<std::optional<VoRole>> showRolePicker(QWidget *context, QList<VoRole> roles, RosterEntry entry);

struct PhoneChoice {
    std::optional<QString> numberE164; // none: remove the number
};
QWidget *buildPhoneSheet(const TeamMember &member, QWidget *parent);
QCoro::Task<std::optional<PhoneChoice>> showPhoneNumberSheet(QWidget *context, TeamMember member);

} // namespace vo
