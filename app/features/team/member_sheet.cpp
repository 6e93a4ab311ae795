/*
 * Builds the sheet about one team member: who they are, their access and on-call state, and what
 * the viewer may do about them. LiveMemberSheet keeps the input and rebuilds the whole page from
 * it when the clock or one of the session values it listens to changes. Tapping an action does no
 * work here: it closes the sheet with the action's number, which showMemberSheet checks and
 * returns to its caller. The rules between the cards and the sheet, such as the address, phone
 * number and role option checks, are plain functions that the invitation, role and phone sheets
 * use too.
 */
#include "app/features/team/member_sheet.h"
#include "app/features/team/member_sheet_page.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/team/oncall_board_providers.h"
#include "lib/reactive/reactive.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

using namespace member_sheets;

namespace {

constexpr char16_t kRemoveGlyph = 0xE18E; // trash
constexpr char16_t kViewAsGlyph = 0xE0BA; // an open eye

const QString kStaffReason = QStringLiteral("Ostrel Controls staff. Their access is not managed here.");



// The tap handler holds only the sheet's pointer and the action, not the input the page was built
// from. The action is sent as an int, the type showMemberSheet waits for.
SolvaneSettingRow *actionRow(QWidget *sheet, const QString &label, MemberSheetAction action, const QString &key)
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::action);
    row->setOnTap([sheet, action] { closeModal(sheet, QVariant(int(action))); });
    return row;
}

// The row of a write: an action row, or, while the viewer may not change
// anything, a row that offers nothing and says why to assistive technology.
SolvaneSettingRow *writeRow(QWidget *sheet, const QString &label, MemberSheetAction action, const QString &key,
                            const std::optional<QString> &off)
{
    if (!off)
        return actionRow(sheet, label, action, key);
    // Carries the same key as the action row it stands in for, so the row is found under one
    // object name in both states.
    SolvaneSettingRow *row = readOnlyRow(label, std::nullopt, key);
    row->setAccessibleDescription(*off);
    return row;
}

QWidget *onCallCard(const MemberSheetInput &in)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("ON CALL"));
    card->setObjectName(QStringLiteral("member-sheet-on-call"));
    const MemberOnCall &oc = in.entry.onCall;
    QList<QWidget *> rows;
    // Someone the alerting system does not know gets this row alone: whether alerts reach them is
    // just as unknown, so that row is left out.
    if (oc.state == MemberOnCallState::unknown) {
        SolvaneSettingRow *row = readOnlyRow(QStringLiteral("On call"), QStringLiteral("Unknown"),
                                         QStringLiteral("member-sheet-on-call-now"));
        row->setSubtitle(QStringLiteral("This person is not in ") + in.siteName +
                         QStringLiteral("'s alerting system under this email address, so we can't say whether they "
                                        "are on call."));
        rows << row;
    } else {
        // Every state but offDuty counts as on call, onCallUnreachable included. This holds only
        // because unknown has been dealt with above.
        const bool now = oc.state != MemberOnCallState::offDuty;
        SolvaneSettingRow *row = readOnlyRow(QStringLiteral("On call"), now ? QStringLiteral("Yes, right now") : QStringLiteral("No"),
                                         QStringLiteral("member-sheet-on-call-now"));
        if (now)
            row->setSubtitle(QStringLiteral("An alarm from ") + in.siteName + QStringLiteral(" would page them now."));
        rows << row;
        SolvaneSettingRow *reach = readOnlyRow(QStringLiteral("Alerts reach them"), {}, QStringLiteral("member-sheet-reach"));
        // Asked before reachability, so a demo account gets its own explanation and no attention
        // mark even when it cannot be reached. For the others, a reachable value that is not set
        // counts as "No".
        if (oc.demoAccount) {
            reach->setValue(QStringLiteral("Demo account"));
            reach->setSubtitle(QStringLiteral("A shared demo sign-in, so it isn’t paged by design. Alarms reach the "
                                              "rest of the rota."));
        } else if (oc.reachable.value_or(false)) {
            reach->setValue(QStringLiteral("Yes"));
            // With no channels listed there is no sentence, and the row says just "Yes".
            if (const auto sentence = channelSentence(oc.channels))
                reach->setSubtitle(*sentence);
        } else {
            reach->setValue(QStringLiteral("No"));
            reach->setAttention(true);
            reach->setSubtitle(QStringLiteral("The alerting system has no working way to contact this person. They "
                                              "will not be paged, even when they are on call."));
        }
        rows << reach;
    }
    card->addRows(rows);
    // Without a snapshot time the card makes no claim about its age. If no age can be worked out
    // from the time, zero is used.
    if (in.snapshotTime) {
        const auto age = onCallSnapshotAge(in.snapshotTime, in.now).value_or(std::chrono::milliseconds(0));
        card->setDescription(QStringLiteral("Updated ") + SolvaneFormats::relativeAgo(age) + QLatin1Char('.'));
    }
    return card;
}

// The role, the account's state and its dates, and who manages the person.
QWidget *memberAccessCard(const MemberSheetInput &in)
{
    const RosterEntry &e = in.entry;
    const TeamMember &m = e.member;
    auto *access = new SolvaneSettingCard(QStringLiteral("ACCESS"));
    access->setObjectName(QStringLiteral("member-sheet-access"));
    QList<QWidget *> rows;
    SolvaneSettingRow *role = readOnlyRow(QStringLiteral("Role"), memberRoleLabel(m), QStringLiteral("member-sheet-role"));
    // A doubled role record takes the place of the role's caption, since the warning matters more
    // and tells the viewer how to put it right.
    if (e.duplicate) {
        role->setSubtitle(QStringLiteral("Two roles are recorded for this account — showing the higher one. Changing "
                                         "the role will repair it."));
        role->setAttention(true);
    } else {
        role->setSubtitle(roleCaption(m.role));
    }
    rows << role;
    SolvaneSettingRow *state = readOnlyRow(QStringLiteral("Access"), accessValue(m), QStringLiteral("member-sheet-access-state"));
    if (const auto why = accessSubtitle(m))
        state->setSubtitle(*why);
    // The value, the subtitle and this mark all go by effectiveState(), so they agree with each
    // other. The date rows below go by the recorded state instead.
    state->setAttention(accountStateNeedsAttention(m.effectiveState()));
    rows << state;
    // While the recorded state is unknown the dates are left out altogether, not shown as blanks.
    if (m.state != AccountState::unknown) {
        // Passed along with both dates, so that a missing date can be told apart from an account
        // that has never signed in.
        const bool never = accountStateNeverSignedIn(m.state);
        rows << readOnlyRow(QStringLiteral("Last active"), lastActiveAbsolute(m.lastSeen, in.now, never),
                        QStringLiteral("member-sheet-last-active"));
        rows << readOnlyRow(QStringLiteral("Last signed in"), lastActiveAbsolute(m.lastSignIn, in.now, never),
                        QStringLiteral("member-sheet-last-signed-in"));
        // Someone who has never signed in always gets this row, reading "Not yet" when no
        // invitation date is recorded. Someone who has signed in gets it only when there is a
        // date.
        if (never || m.invitedAt)
            rows << readOnlyRow(QStringLiteral("Invited"),
                            m.invitedAt ? lastActiveAbsolute(m.invitedAt, in.now) : QStringLiteral("Not yet"),
                            QStringLiteral("member-sheet-invited"));
    }
    if (in.describeOrigin && m.origin != MemberOrigin::site)
        rows << readOnlyRow(QStringLiteral("Managed by"), m.originLabel.value_or(QString()),
                        QStringLiteral("member-sheet-managed-by"));
    access->addRows(rows);
    return access;
}

// Change role and remove, or why the viewer may not.
QWidget *memberManageCard(QWidget *page, const MemberSheetInput &in)
{
    const RosterEntry &e = in.entry;
    const TeamMember &m = e.member;
    // The heading appears only when there is something to manage; otherwise the card just explains
    // and goes without one.
    auto *manage = new SolvaneSettingCard(e.canManage ? QStringLiteral("MANAGE") : QString());
    manage->setObjectName(QStringLiteral("member-sheet-manage"));
    // Three cases: the viewer may manage the member; the viewer may not, and the reason lies in
    // their roles or in it being their own account; or the member's access is managed elsewhere
    // and the card says by whom.
    if (e.canManage) {
        // A role picker with nothing to pick is not offered: the row says why instead.
        const bool noOtherRole =
            in.assignableRoles && rolePickerOptions(*in.assignableRoles, m.role).size() < 2;
        // With only operatorRole assignable and a member who is already an operatorRole, the
        // options come to one and the row is read-only. When the assignable roles are not set,
        // noOtherRole is false and the row is offered as usual.
        SolvaneSettingRow *change =
            noOtherRole ? readOnlyRow(QStringLiteral("Change role"), std::nullopt, QStringLiteral("member-sheet-change-role"))
                        : writeRow(page, QStringLiteral("Change role"), MemberSheetAction::changeRole,
                                   QStringLiteral("member-sheet-change-role"), in.writesOff);
        if (noOtherRole)
            change->setSubtitle(QStringLiteral("No other role is available to you here."));
        SolvaneSettingRow *remove = writeRow(page, QStringLiteral("Remove from team"), MemberSheetAction::remove,
                                             QStringLiteral("member-sheet-remove"), in.writesOff);
        remove->setLeadingGlyph(kRemoveGlyph);
        manage->addRows({change, remove});
    } else if (!in.describeOrigin || m.origin == MemberOrigin::site) {
        // Also reached by staff and partner members when the input does not ask for the origin to
        // be described.
        manage->addRow(readOnlyRow(e.isSelf ? QStringLiteral("This is your account. Another client admin has to change "
                                                         "your role or remove you.")
                                        : QStringLiteral("You can only change roles below your own."),
                               {}, QStringLiteral("member-sheet-cannot-manage")));
    } else {
        // The reason comes first for staff and partner members alike. The link to the partner's
        // own team page follows only for a partner's member, and only when the viewer may manage
        // that partner.
        QList<QWidget *> why{readOnlyRow(originReason(m), {}, QStringLiteral("member-sheet-origin-reason"))};
        if (m.origin == MemberOrigin::partner && in.canManagePartner)
            why << actionRow(page,
                             QStringLiteral("Manage on the ") + m.originLabel.value_or(QString()) +
                                 QStringLiteral(" team page"),
                             MemberSheetAction::openPartnerTeam, QStringLiteral("member-sheet-partner-page"));
        manage->addRows(why);
    }
    return manage;
}

// The mobile number texted codes go to, and whether it is verified.
QWidget *memberVerificationCard(QWidget *page, const MemberSheetInput &in)
{
    const TeamMember &m = in.entry.member;
    auto *verification = new SolvaneSettingCard(QStringLiteral("VERIFICATION"));
    verification->setObjectName(QStringLiteral("member-sheet-verification"));
    SolvaneSettingRow *row = writeRow(page, QStringLiteral("Mobile number for verification codes"),
                                      MemberSheetAction::setPhone, QStringLiteral("member-sheet-phone"),
                                      in.writesOff);
    // An empty masked text counts as no number here, so the value reads "Not set" and is never
    // blank.
    const bool hasNumber = m.phone && !m.phone->masked.isEmpty();
    row->setValue(hasNumber ? m.phone->masked : QStringLiteral("Not set"));
    if (!m.phone)
        row->setSubtitle(QStringLiteral("Texted codes go here when they run a command. They verify the number "
                                        "themselves in the app."));
    else if (!m.phone->verified) {
        row->setSubtitle(QStringLiteral("Pending. They need to verify it in the app before it is used."));
        row->setAttention(true);
    } else
        row->setSubtitle(QStringLiteral("Verified. Texted codes go here when they run a command."));
    verification->addRow(row);
    return verification;
}

} // namespace

// ---- rules ----------------------------------------------------------------

QString accessValue(const TeamMember &member)
{
    // A state that is not known reads "Active", so the row has a value in that case too.
    const AccountState state = member.effectiveState();
    return state == AccountState::unknown ? QStringLiteral("Active") : accountStateLabel(state);
}

// Explains the states in which the person cannot simply carry on signing in. No value means there
// is nothing to explain, and memberAccessCard then leaves the subtitle off.
std::optional<QString> accessSubtitle(const TeamMember &member)
{
    switch (member.effectiveState()) {
    case AccountState::disabled:
        return QStringLiteral("This Vorantis account is signed out of every site. A Vorantis administrator can "
                              "re-enable it.");
    case AccountState::notInvited:
        return QStringLiteral("They have an account but have not been sent an invitation yet.");
    case AccountState::invited:
        return QStringLiteral("Invited, not signed in yet. The invitation is good for seven days.");
    case AccountState::inviteExpired:
        return QStringLiteral("Their invitation ran out after seven days without a sign-in.");
    case AccountState::resetRequired:
        return QStringLiteral("A password reset was sent and has not been completed yet.");
    case AccountState::active:
    case AccountState::unknown:
        break;
    }
    return std::nullopt;
}

// Empty for a site's own member. memberManageCard asks only about members who come from elsewhere.
QString originReason(const TeamMember &member)
{
    switch (member.origin) {
    case MemberOrigin::staff:
        return kStaffReason;
    case MemberOrigin::partner: {
        const QString label = member.originLabel.value_or(QString());
        return label + QStringLiteral(" manages this person's access. Their role applies at every site ") + label +
               QStringLiteral(" manages.");
    }
    case MemberOrigin::site:
        break;
    }
    return {};
}

QString withArticle(const QString &label)
{
    // front() may not be called on an empty string, and an article with nothing after it would
    // read badly.
    if (label.isEmpty())
        return label;
    static const QString vowels = QStringLiteral("aeiouAEIOU");
    // Goes by the first letter, not the sound: "operator" gives "an operator" and "manager" gives
    // "a manager".
    return (vowels.contains(label.front()) ? QStringLiteral("an ") : QStringLiteral("a ")) + label;
}

// Picks the one sign-in action that fits the account, or none. The account's state decides; the
// credential's state is consulted only when the account's is unknown.
std::optional<MemberSheetAction> credentialAction(const TeamMember &m, bool canManageCredentials)
{
    // Sign-ins of staff and partner members are not handled from a site's team, whatever the
    // viewer may do.
    if (!canManageCredentials || m.origin != MemberOrigin::site)
        return std::nullopt;
    switch (m.state) {
    case AccountState::invited:
    case AccountState::inviteExpired:
    case AccountState::notInvited:
        return MemberSheetAction::resendInvite;
    case AccountState::active:
    case AccountState::resetRequired:
        return MemberSheetAction::resetPassword;
    case AccountState::disabled:
        // Returns at once and does not break, so a disabled account is not offered a reset on the
        // strength of an active credential.
        return std::nullopt;
    case AccountState::unknown:
        break;
    }
    switch (m.credential) {
    case CredentialState::invited:
        return MemberSheetAction::resendInvite;
    case CredentialState::active:
        return MemberSheetAction::resetPassword;
    case CredentialState::other:
    case CredentialState::unknown:
        break;
    }
    return std::nullopt;
}

// Turns channel codes into a sentence: "sms", "voice" and "email" give "By text message, phone
// call and email." A code without a friendlier name is used as it stands.
std::optional<QString> channelSentence(const QStringList &channels)
{
    if (channels.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const QString &c : channels)
        names << (c == QLatin1String("sms")     ? QStringLiteral("text message")
                  : c == QLatin1String("voice") ? QStringLiteral("phone call")
                                                : c);
    // A single name is handled on its own because the line below always puts an "and" before the
    // last one.
    if (names.size() == 1)
        return QStringLiteral("By ") + names.first() + QLatin1Char('.');
    // takeLast() also removes the name from the list, so the join covers only the names before it.
    // With two names the join is just the first, and no comma appears.
    const QString last = names.takeLast();
    return QStringLiteral("By ") + names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QLatin1Char('.');
}

// Takes out white space, hyphens, dots and round brackets and nothing else. A letter stays in and
// makes isE164 refuse the number, and a missing country code is not filled in.
QString normaliseE164(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-().]"));
    QString out = text;
    out.remove(separators);
    return out;
}

// Wants a plus sign and 7 to 15 digits, the first of them not zero. Separators inside the number
// fail, so typed text goes through normaliseE164 first.
bool isE164(const QString &text)
{
    static const QRegularExpression e164(QStringLiteral("^\\+[1-9][0-9]{6,14}$"));
    return e164.match(text).hasMatch();
}

// Returns the message to show under the field, or no value when the address may be used. White
// space around the address is ignored, so a caller has to trim it too before using it.
std::optional<QString> inviteEmailProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Mail systems take no address longer than 254 characters, nor one whose
    // part before the "@" is longer than 64: an invitation to one would reach nobody.
    constexpr qsizetype kLongestAddress = 254, kLongestLocalPart = 64;
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    const QString invalid = QStringLiteral("Enter a valid email");
    if (at < 0 || trimmed.size() < 3)
        return invalid;
    // Checked before the whole length, so an address that breaks both limits is told about the
    // part before the "@". Exactly 64 characters pass and 65 do not.
    if (at > kLongestLocalPart)
        return invalid + QStringLiteral(" \u2014 the part before the @ can be at most 64 characters, this one has ") +
               QString::number(at);
    if (trimmed.size() > kLongestAddress)
        return invalid + QStringLiteral(" \u2014 an address can be at most 254 characters, this one has ") +
               QString::number(trimmed.size());
    return std::nullopt;
}

bool inviteEmailValid(const QString &text)
{
    return !inviteEmailProblem(text);
}

// Walks a fixed list, so the options come out in one order without repeats, however the assignable
// roles are arranged. With manager assignable and operatorRole current the result is both; with
// nothing assignable it is the current role alone, which callers take as nothing to choose.
QList<VoRole> rolePickerOptions(const QList<VoRole> &assignable, VoRole current)
{
    QList<VoRole> out;
    for (VoRole r : {VoRole::operatorRole, VoRole::manager, VoRole::clientAdmin})
        if (r == current || assignable.contains(r))
            out << r;
    return out;
}

// ---- pills ------------------------------------------------------------------

QWidget *rolePillFor(const TeamMember &member)
{
    const VoRole role = member.role;
    // The higher the role, the stronger the pill.
    const RoleEmphasis emphasis = role == VoRole::clientAdmin ? RoleEmphasis::primary
                                  : role == VoRole::manager   ? RoleEmphasis::secondary
                                                              : RoleEmphasis::neutral;
    return new RolePill(memberRoleLabel(member), emphasis);
}

QWidget *statePillFor(const RosterEntry &entry) { return accountStatePill(entry.member.effectiveState()); }

QWidget *rowStatePillFor(const RosterEntry &entry)
{
    const AccountState state = entry.member.effectiveState();
    // In a row "You" takes the place of the state pill, but only when the state is unremarkable. A
    // viewer whose account needs something still sees that state. The sheet has room for both, so
    // memberPills shows them side by side.
    if (entry.isSelf && (state == AccountState::active || state == AccountState::unknown))
        return new RolePill(QStringLiteral("You"));
    return accountStatePill(state);
}

// Null when there is no origin worth naming, so callers have to test the result before adding it.
QWidget *originPillFor(const TeamMember &member)
{
    if (member.origin == MemberOrigin::site || !member.originLabel || member.originLabel->isEmpty())
        return nullptr;
    return new RolePill(QStringLiteral("via ") + *member.originLabel);
}

QList<QWidget *> onCallPillsFor(const MemberOnCall &onCall)
{
    QList<QWidget *> pills;
    if (onCall.state == MemberOnCallState::onCall || onCall.state == MemberOnCallState::onCallUnreachable)
        pills << new RolePill(QStringLiteral("On call"), RoleEmphasis::secondary);
    // Comes in addition to the "On call" pill: someone on call who cannot be reached gets both,
    // while off duty and unknown give no pills at all.
    if (onCall.state == MemberOnCallState::onCallUnreachable)
        pills << new UnreachablePill;
    return pills;
}

// The order here is the order on screen: role, state, "You", origin, then on call. The state and
// origin pills can be null and are skipped then.
QList<QWidget *> memberPills(const RosterEntry &entry)
{
    QList<QWidget *> pills{rolePillFor(entry.member)};
    if (QWidget *state = statePillFor(entry))
        pills << state;
    if (entry.isSelf)
        pills << new RolePill(QStringLiteral("You"));
    if (QWidget *origin = originPillFor(entry.member))
        pills << origin;
    pills << onCallPillsFor(entry.onCall);
    return pills;
}

// ---- member sheet -------------------------------------------------------------

QWidget *buildMemberSheet(const MemberSheetInput &in, QWidget *parent)
{
    auto *page = new TeamSheetPage(QStringLiteral("member-sheet"), parent);
    SolvaneModalBody *body = page->body();
    // The input is only read while the page is being built. Nothing on the page may keep a
    // reference into it, since showing the page comes after this function has returned.
    const RosterEntry &e = in.entry;
    const TeamMember &m = e.member;
    const int gap = int(page->spacing().md);

    // Identity.
    auto *avatar = new SolvaneAvatar(m.email, page->spacing().avatar);
    avatar->setMonogram(SolvaneAvatar::personMonogram(e.displayName, m.email));
    avatar->setPresence(avatarPresenceFor(m.enabled, m.lastSeen, in.now, m.state));
    auto *header = new SolvaneIdentityHeader(avatar, e.identifier());
    header->setObjectName(QStringLiteral("member-sheet-header"));
    setModalTitle(header, e.identifier()); // the sheet is read by the person's name
    header->setTitleMaxLines(2);
    if (const auto address = e.address())
        header->setSubtitle(*address);
    header->setSemanticLabel(e.semanticLabel);
    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("member-sheet-pills"));
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(int(page->spacing().xs));
    for (QWidget *pill : memberPills(e))
        pillRow->addWidget(pill);
    // Takes up the spare width, so the pills stay together at the leading edge at their own size.
    pillRow->addStretch();
    auto *identity = new SolvaneSettingCard(QString());
    identity->addRow(header);
    body->addContent(identity);
    body->addGap(int(page->spacing().sm));
    body->addContent(pills);
    body->addGap(gap);

    body->addContent(memberAccessCard(in));

    if (in.showOnCall) {
        body->addGap(gap);
        body->addContent(onCallCard(in));
    }

    // A reset or a fresh invitation is for someone else's sign-in: sent to
    // one's own account it would end the password one is signed in with.
    const std::optional<MemberSheetAction> credential = credentialAction(m, in.canManageCredentials && !e.isSelf);
    // While nothing may be changed, one note says why before the rows that would change something.
    const bool offersWrites = e.canManage || credential.has_value() ||
                              m.origin == MemberOrigin::site;
    // The phone number row makes every site member count as offering writes. A partner's member
    // whom the viewer can neither manage nor help sign in has no such rows, and then the note is
    // left out.
    if (in.writesOff && offersWrites) {
        body->addGap(gap);
        auto *note = new SolvaneSettingCard(QString());
        note->setObjectName(QStringLiteral("member-sheet-actions-off"));
        SolvaneSettingRow *why = readOnlyRow(QStringLiteral("Actions are off"), std::nullopt,
                                         QStringLiteral("member-sheet-actions-off-row"));
        why->setSubtitle(*in.writesOff);
        why->setAttention(true);
        note->addRow(why);
        body->addContent(note);
    }

    // Management.
    body->addGap(gap);
    body->addContent(memberManageCard(page, in));

    if (credential) {
        body->addGap(gap);
        auto *signIn = new SolvaneSettingCard(QStringLiteral("SIGN-IN"));
        signIn->setObjectName(QStringLiteral("member-sheet-sign-in"));
        // credentialAction returns only resendInvite or resetPassword, so one flag is enough to
        // choose both the label and the text.
        const bool resend = *credential == MemberSheetAction::resendInvite;
        SolvaneSettingRow *row = writeRow(page, resend ? QStringLiteral("Resend invite") : QStringLiteral("Reset password"),
                                          *credential, QStringLiteral("member-sheet-credential"), in.writesOff);
        row->setSubtitle(resend ? QStringLiteral("They have not signed in yet. This emails them a new invitation with a "
                                                 "fresh temporary password, good for seven days.")
                                : QStringLiteral("Emails them a link to choose a new password. You never see their "
                                                 "password."));
        signIn->addRow(row);
        body->addContent(signIn);
    }

    if (m.origin == MemberOrigin::site) {
        body->addGap(gap);
        body->addContent(memberVerificationCard(page, in));
    }

    // Not offered on one's own entry. The row is a plain action row and not a write row, so it
    // stays available while changes are switched off.
    if (in.adminTools && !e.isSelf) {
        body->addGap(gap);
        auto *tools = new SolvaneSettingCard(QStringLiteral("Admin tools"));
        tools->setObjectName(QStringLiteral("member-sheet-admin-tools"));
        SolvaneSettingRow *viewAs = actionRow(page, QStringLiteral("View as this person"), MemberSheetAction::viewAs,
                                              QStringLiteral("member-sheet-view-as"));
        viewAs->setLeadingGlyph(kViewAsGlyph);
        tools->addRow(viewAs);
        body->addContent(tools);
    }
    return page;
}

namespace {

// Keeps an open sheet current: it holds one page at a time and replaces it whole when something it
// depends on changes. The modal sees this widget, so the page's sizes are passed on through it.
class LiveMemberSheet final : public ThemedWidget {
public:
    LiveMemberSheet(reactive::Container &container, MemberSheetInput input, QWidget *parent)
        : ThemedWidget(parent), m_container(container), m_input(std::move(input)), m_layout(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("member-sheet-live"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        const auto changed = [this](const auto &) { scheduleRebuild(); };
        // Each provider that rebuild() reads has a listener here. One that is read there without a
        // listener would leave the sheet showing an old value.
        reactive::listen(container, onCallClockProvider, this, changed, false);
        reactive::listen(container, realSuperAdminProvider, this, changed, false);
        reactive::listen(container, isActingProvider, this, changed, false);
        reactive::listen(container, actionsOffReasonProvider, this, changed, false);
        // The first build is made directly and not queued, so the widget has a page and a real
        // size before it is first laid out.
        rebuild();
    }

    // Passes on the page's own hint, so the sheet follows its content as pages come and go.
    QSize sizeHint() const override { return m_page ? m_page->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_page ? m_page->heightForWidth(width) : 0; }

private:
    // Changes in one turn make one build.
    void scheduleRebuild()
    {
        if (m_queued)
            return;
        m_queued = true;
        // Tied to this widget, so a build still waiting when the sheet is closed never runs.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    void rebuild()
    {
        // Cleared before anything is read, so a change that arrives during the build can queue
        // another.
        m_queued = false;
        // These three fields are overwritten at each build, whatever the caller put in them; the
        // rest of the input stays as it was given.
        m_input.now = m_container.read(onCallClockProvider)();
        // The admin tools are hidden while acting as someone else, even for a real super admin.
        m_input.adminTools = m_container.read(realSuperAdminProvider) && !m_container.read(isActingProvider);
        m_input.writesOff = m_container.read(actionsOffReasonProvider);
        // Builds run from the event loop, never inside a row's tap, so the old page can go at once.
        int scrolled = 0;
        if (m_page) {
            // Read before the page is deleted, since the position goes with it.
            scrolled = m_page->body()->verticalScrollBar()->value();
            // Deleting the page also takes it out of the layout, so the new one does not end up
            // below it.
            delete m_page;
        }
        // The cast holds because buildMemberSheet makes a TeamSheetPage; if it ever returns
        // another type, this line has to change with it.
        m_page = static_cast<TeamSheetPage *>(buildMemberSheet(m_input, this));
        m_layout->addWidget(m_page);
        // The modal sizes itself to its content: tell it the new height.
        updateGeometry();
        // Where the reader was, once the new page has its size and so its scroll range.
        if (scrolled > 0) {
            // Another rebuild may delete this page before the timer fires, so it is watched by a
            // QPointer and not held by a bare pointer.
            QPointer<TeamSheetPage> page = m_page;
            QTimer::singleShot(0, page, [page, scrolled] {
                if (page)
                    page->body()->verticalScrollBar()->setValue(scrolled);
            });
        }
    }

    reactive::Container &m_container;
    // The member's entry in here is the one the sheet was opened with; a rebuild does not fetch it
    // again.
    MemberSheetInput m_input;
    QVBoxLayout *m_layout;
    // A child of this widget, replaced by each rebuild().
    TeamSheetPage *m_page = nullptr;
    bool m_queued = false;
};

} // namespace

QWidget *buildLiveMemberSheet(reactive::Container &container, MemberSheetInput input, QWidget *parent)
{
    return new LiveMemberSheet(container, std::move(input), parent);
}

QCoro::Task<std::optional<MemberSheetAction>> showMemberSheet(QWidget *context, reactive::Container &container,
                                                              MemberSheetInput input)
{
    // The container is held by address and has to outlive the sheet. The input is moved into the
    // builder, which keeps its own copy for as long as it is needed.
    reactive::Container *c = &container;
    ModalBuilder builder = [c, input = std::move(input)](QWidget *parent) -> QWidget * {
        return buildLiveMemberSheet(*c, input, parent);
    };
    const std::optional<int> chosen = co_await showAdaptiveModal<int>(context, std::move(builder));
    // The result is a plain int, so its range is checked before the cast. setPhone is taken as the
    // last action: one added after it would be dropped here as if the sheet had been closed
    // without a choice, unless this bound moves too.
    if (!chosen || *chosen < 0 || *chosen > int(MemberSheetAction::setPhone))
        co_return std::nullopt;
    co_return MemberSheetAction(*chosen);
}

// Makes a row that shows something and takes no taps. Passing {} as the value means no value at
// all, which suits rows whose label is the whole message. The role picker uses it too, which is
// why it is not local to this file.
SolvaneSettingRow *member_sheets::readOnlyRow(const QString &label, const std::optional<QString> &value, const QString &key)
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::readOnly);
    row->setValue(value);
    return row;
}

} // namespace vo
