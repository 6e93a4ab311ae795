/*
 * Walks the user through one change to a site's or a partner's team. Each flow asks in a sheet or
 * dialog, ends silently when that is dismissed, and otherwise packs the change into a write
 * closure. runTeamMutation runs the closure and turns its result or exception into one snack bar
 * message; flows acting on an existing member pass that task through busyAround as well. Site and
 * partner flows differ mainly in the list provider they write to and the claim that decides the
 * assignable roles. The container is held by reference across every wait, so it has to outlive a
 * running flow.
 */
#include "app/features/team/team_write_flows.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/team_error_text.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

// Returns a question rather than an answer: the provider is read when runTeamMutation calls the
// function after the write, so it sees the list's state at that moment and not the one from before
// the sheet opened.
std::function<bool()> siteRosterFailed(reactive::Container &container, const QString &site)
{
    return [&container, site] { return container.read(teamListProvider(site)).hasError(); };
}

// Same late read as siteRosterFailed, on the list keyed by partner.
std::function<bool()> partnerRosterFailed(reactive::Container &container, const QString &partner)
{
    return [&container, partner] { return container.read(partnerTeamListProvider(partner)).hasError(); };
}

// A QPointer, because the host can be destroyed while a sheet or a write is pending; it then reads
// as null and runTeamMutation shows nothing.
QPointer<SolvaneSnackHost> messengerOf(QWidget *page) { return QPointer<SolvaneSnackHost>(SolvaneSnackHost::of(page)); }

// The role held at this one site sets what may be handed out, with the super admin flag passed
// along. An empty list means there is nothing to assign.
QList<VoRole> assignableAtSite(const VoClaims &claims, const QString &site)
{
    return assignableRolesFor(claims.roleFor(site), claims.superAdmin);
}

// Uses the role held in the partner, not at a site, so the two kinds of team can give the same
// user different choices.
QList<VoRole> assignableInPartner(const VoClaims &claims, const QString &partner)
{
    return assignableRolesFor(claims.partnerRoleFor(partner), claims.superAdmin);
}

// The busy marker around one write, cleared whatever the outcome.
QCoro::Task<void> busyAround(BusySetter busy, QString username, QCoro::Task<void> run)
{
    // The setter is optional, so each call tests it first; calling an empty std::function would
    // throw.
    if (busy)
        busy(username);
    try {
        co_await std::move(run);
    } catch (...) {
        // The marker is cleared before the exception travels on, or the member would stay marked
        // busy after a failure.
        if (busy)
            busy(std::nullopt);
        throw;
    }
    if (busy)
        busy(std::nullopt);
}

} // namespace

QCoro::Task<void> runTeamMutation(QPointer<SolvaneSnackHost> messenger, std::function<QCoro::Task<void>()> write,
                                  std::function<bool()> rosterFailed, QString fallbackText,
                                  std::function<std::optional<QString>()> successText)
{
    // Each path through the try and its handlers fills this one message, so a single show at the
    // end covers success, lost answer and failure.
    QString message;
    try {
        // The closures passed in are coroutine lambdas that read their captures from the closure
        // object. This coroutine owns that object as its by-value parameter, which keeps the
        // captures alive across the suspension; taking it by reference could leave them dangling.
        co_await write();
        message = fallbackText;
        // Asked only after the write has finished, because the add flows' text depends on an
        // outcome the write stores. An empty function or an empty result keeps the fallback.
        if (successText)
            if (std::optional<QString> text = successText())
                message = *text;
        // The write itself went through here, so a failed reload only adds a note. The note starts
        // with its own full stop: a text ending in "removed" becomes "removed. The roster could
        // not be refreshed", and so on.
        if (rosterFailed && rosterFailed())
            message += kRosterNotRefreshed;
    } catch (const TeamWriteUnconfirmed &e) {
        // The answer was lost and the list could not tell: its words, never a failure's.
        message = e.message();
    } catch (const AppException &e) {
        message = teamErrorText(e);
    } catch (...) {
        // An answer the client could not read: the user still learns that it failed.
        async::reportUnhandled(std::current_exception(), QStringLiteral("team write"));
        // The exception goes to the unhandled-error report and also becomes user text; it is not
        // rethrown, so the awaiting flow carries on normally.
        message = teamErrorText(std::current_exception());
    }
    if (messenger)
        messenger->show(message);
}

// Picks the sentence for an add. Anything other than created or addedExisting, an empty outcome
// included, reads as already a member; with the scope "on this site" that gives "... is already on
// this site".
QString addMemberOutcomeText(std::optional<AddMemberOutcome> outcome, const QString &email, const QString &scope)
{
    if (outcome == AddMemberOutcome::created)
        return QStringLiteral("Invitation sent to ") + email;
    if (outcome == AddMemberOutcome::addedExisting)
        return email + QStringLiteral(" added");
    return email + QStringLiteral(" is already ") + scope;
}

// Empty unless the entry is the only client admin, so callers append it unconditionally. The text
// starts with a space because it follows a finished sentence.
QString teamLastAdminLine(const RosterEntry &entry, const QString &place)
{
    if (!entry.onlyClientAdmin)
        return {};
    return QStringLiteral(" They are the only client admin at ") + place +
           QStringLiteral(". Nobody else here will be able to manage managers.");
}

// Builds the question from the direction of the change. A higher rank lists what is gained, a step
// from client admin to manager names the single thing lost, and the remaining cases name the loss
// of alarms and team management. The last-admin warning is added at the end whichever branch ran.
SolvaneConfirmSpec roleConfirmSpec(const RosterEntry &entry, VoRole next, const QString &place)
{
    const QString &email = entry.member.email;
    const VoRole current = entry.member.role;
    QString body;
    if (roleRank(next) > roleRank(current)) {
        body = email + QStringLiteral(" will be able to shelve alarms for the whole plant and manage the team.");
        // Added to the sentence above rather than replacing it: a promotion to client admin lists
        // alarms, the team and managers, one to manager only the first two.
        if (next == VoRole::clientAdmin)
            body += QStringLiteral(" They will also be able to manage managers.");
    } else if (current == VoRole::clientAdmin && next == VoRole::manager) {
        // A manager still shelves alarms and manages the team: only managing managers goes.
        body = email + QStringLiteral(" will no longer be able to manage managers.");
    } else {
        body = email + QStringLiteral(" will no longer be able to shelve alarms or manage the team.");
    }
    body += teamLastAdminLine(entry, place);
    return {QStringLiteral("Change role?"), body, QStringLiteral("Change role")};
}

// Narrower than the right to assign roles: being a manager at the site is not enough, and being
// client admin at another site does not count.
bool canManageCredentials(const VoClaims &claims, const QString &site)
{
    return claims.superAdmin || claims.roleFor(site) == VoRole::clientAdmin;
}

// Works by exclusion, so an action added to the enum later counts as a write until it is listed
// here.
bool isTeamWrite(MemberSheetAction action)
{
    return action != MemberSheetAction::openPartnerTeam && action != MemberSheetAction::viewAs;
}

QCoro::Task<void> showAddMember(QWidget *page, reactive::Container &container, VoClaims claims, QString site,
                                QString siteName)
{
    // Both checks come before the sheet opens, so nobody fills in an invitation that cannot be
    // sent. Having no assignable role ends the flow without a message, while the demo refusal
    // explains itself.
    const QList<VoRole> roles = assignableAtSite(claims, site);
    if (roles.isEmpty())
        co_return;
    if (refuseTeamWriteOnDemo(page, container))
        co_return;
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    const std::optional<InviteChoice> choice = co_await showInviteMember(page, roles, siteName);
    if (!choice)
        co_return;
    // Shared between two closures: the write stores what addMember returned and the success text
    // reads it afterwards. Both capture the pointer by value, so the slot lives as long as either
    // closure does.
    auto outcome = std::make_shared<std::optional<AddMemberOutcome>>();
    const InviteChoice picked = *choice;
    // The notifier is looked up when the write runs, not when the closure is built, so no
    // reference to it is held in between.
    std::function<QCoro::Task<void>()> write = [&container, site, picked, outcome]() -> QCoro::Task<void> {
        *outcome = co_await container.notifier(teamListProvider(site)).addMember(picked.email, picked.role);
    };
    std::function<std::optional<QString>()> success = [outcome, email = picked.email]() -> std::optional<QString> {
        return addMemberOutcomeText(*outcome, email, QStringLiteral("on this site"));
    };
    co_await runTeamMutation(messenger, std::move(write), siteRosterFailed(container, site),
                             picked.email + QStringLiteral(" added"), std::move(success));
}

QCoro::Task<void> showChangeRole(QWidget *page, reactive::Container &container, RosterEntry entry, VoClaims claims,
                                 QString site, QString siteName, BusySetter busy)
{
    // This flow needs the page twice, for the picker and then for the confirmation. The page may
    // be destroyed while the picker is open, and the raw pointer would not show that, so only the
    // guarded one is used after the first wait.
    const QPointer<QWidget> alive(page);
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    const std::optional<VoRole> next = co_await showRolePicker(page, assignableAtSite(claims, site), entry);
    if (!next || !alive)
        co_return;
    const SolvaneConfirmSpec question = roleConfirmSpec(entry, *next, siteName);
    const bool confirmed = co_await showSolvaneConfirm(alive, question);
    if (!confirmed)
        co_return;
    const VoRole role = *next;
    // Sends the role the entry showed when the flow began along with the new one, so setRole
    // receives both the old and the new role.
    std::function<QCoro::Task<void>()> write = [&container, site, entry, role]() -> QCoro::Task<void> {
        co_await container.notifier(teamListProvider(site)).setRole(entry.member.username, entry.member.role, role);
    };
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), siteRosterFailed(container, site),
                                        entry.member.email + QStringLiteral(" is now ") + roleLabel(role)));
}

SolvaneConfirmSpec removeConfirmSpec(const RosterEntry &entry, const QString &place)
{
    // Unknown (a backend that does not say) reads as the general case.
    const bool lastSite = entry.member.otherSites == 0;
    return {QStringLiteral("Remove member?"),
            entry.member.email +
                (lastSite ? QStringLiteral(" will lose access to this site, the only one they have. They can still "
                                           "sign in, but will see no site until someone gives them access again.")
                          : QStringLiteral(" will lose access to this site. They keep access to any other sites they "
                                           "belong to.")) +
                teamLastAdminLine(entry, place),
            QStringLiteral("Remove")};
}

QCoro::Task<void> confirmRemove(QWidget *page, reactive::Container &container, RosterEntry entry, QString site,
                                QString siteName, BusySetter busy)
{
    // The page is not used again after the confirmation, so the guarded host is all that has to
    // survive the wait.
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    const bool confirmed = co_await showSolvaneConfirm(page, removeConfirmSpec(entry, siteName));
    if (!confirmed)
        co_return;
    std::function<QCoro::Task<void>()> write = [&container, site, entry]() -> QCoro::Task<void> {
        co_await container.notifier(teamListProvider(site)).removeMember(entry.member.username, entry.member.role);
    };
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), siteRosterFailed(container, site),
                                        entry.member.email + QStringLiteral(" removed")));
}

QCoro::Task<void> setMemberPhone(QWidget *page, reactive::Container &container, RosterEntry entry, QString site,
                                 BusySetter busy)
{
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    const std::optional<PhoneChoice> choice = co_await showPhoneNumberSheet(page, entry.member);
    // Two levels of optional: no choice means the sheet was dismissed and nothing is written,
    // while a choice without a number is a request to remove the stored one.
    if (!choice)
        co_return;
    const std::optional<QString> number = choice->numberE164;
    std::function<QCoro::Task<void>()> write = [&container, site, entry, number]() -> QCoro::Task<void> {
        co_await container.notifier(teamListProvider(site)).setPhone(entry.member.username, number);
    };
    // Built before the write and shown only if it succeeds; a failure replaces it with the error's
    // words.
    const QString text = number ? QStringLiteral("Mobile number saved. ") + entry.member.email +
                                      QStringLiteral(" will be asked to verify it.")
                                : QStringLiteral("Mobile number removed for ") + entry.member.email;
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), siteRosterFailed(container, site), text));
}

QCoro::Task<void> confirmCredentialAction(QWidget *page, reactive::Container &container, RosterEntry entry,
                                          QString site, BusySetter busy, bool resend)
{
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    // Refers into the entry parameter, which the coroutine frame owns by value, so it stays valid
    // across the waits below.
    const QString &email = entry.member.email;
    // The resend flag picks the question here, and again the list call and the success text below;
    // the three have to stay in step, or the user would confirm one action and get the other.
    const SolvaneConfirmSpec question =
        resend ? SolvaneConfirmSpec{QStringLiteral("Resend invite?"),
                                    email + QStringLiteral(" will get a new invitation email with a fresh temporary "
                                                           "password, good for seven days. Their previous temporary "
                                                           "password will stop working."),
                                    QStringLiteral("Resend invite")}
               : SolvaneConfirmSpec{QStringLiteral("Reset password?"),
                                    email + QStringLiteral(" will get an email with a link to choose a new password. "
                                                           "Their current password stops working right away. You "
                                                           "never see their password."),
                                    QStringLiteral("Send reset")};
    const bool confirmed = co_await showSolvaneConfirm(page, question);
    if (!confirmed)
        co_return;
    std::function<QCoro::Task<void>()> write = [&container, site, entry, resend]() -> QCoro::Task<void> {
        TeamList &list = container.notifier(teamListProvider(site));
        if (resend)
            co_await list.resendInvite(entry.member.username);
        else
            co_await list.resetPassword(entry.member.username);
    };
    const QString text = resend ? QStringLiteral("Invite resent to ") + email : QStringLiteral("Password reset sent to ") + email;
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), siteRosterFailed(container, site), text));
}

QCoro::Task<void> showAddPartnerMember(QWidget *page, reactive::Container &container, VoClaims claims, QString partner,
                                       QString label)
{
    // An empty list ends the flow before any sheet opens, as it does for a site.
    const QList<VoRole> roles = assignableInPartner(claims, partner);
    if (roles.isEmpty())
        co_return;
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    // Tells the inviter how far the access reaches. With the label "North" the sheet gets "every
    // site North manages", while the repeat-member text below says "on the North team".
    const QString scope = QStringLiteral("every site ") + label + QStringLiteral(" manages");
    const std::optional<InviteChoice> choice = co_await showInviteMember(page, roles, label, scope);
    if (!choice)
        co_return;
    // Carries the result from the write to the success text, as in showAddMember.
    auto outcome = std::make_shared<std::optional<AddMemberOutcome>>();
    const InviteChoice picked = *choice;
    std::function<QCoro::Task<void>()> write = [&container, partner, picked, outcome]() -> QCoro::Task<void> {
        *outcome = co_await container.notifier(partnerTeamListProvider(partner)).addMember(picked.email, picked.role);
    };
    std::function<std::optional<QString>()> success = [outcome, email = picked.email,
                                                       label]() -> std::optional<QString> {
        return addMemberOutcomeText(*outcome, email, QStringLiteral("on the ") + label + QStringLiteral(" team"));
    };
    co_await runTeamMutation(messenger, std::move(write), partnerRosterFailed(container, partner),
                             picked.email + QStringLiteral(" added"), std::move(success));
}

QCoro::Task<void> showChangePartnerRole(QWidget *page, reactive::Container &container, RosterEntry entry,
                                        VoClaims claims, QString partner, QString label, BusySetter busy)
{
    const QPointer<QWidget> alive(page);
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    const std::optional<VoRole> next = co_await showRolePicker(page, assignableInPartner(claims, partner), entry);
    // Stops on a dismissed picker and equally on a page that closed meanwhile, since the
    // confirmation needs a living parent.
    if (!next || !alive)
        co_return;
    // The partner's label takes the place of the site name, so the last-admin warning speaks of
    // the partner.
    const SolvaneConfirmSpec question = roleConfirmSpec(entry, *next, label);
    const bool confirmed = co_await showSolvaneConfirm(alive, question);
    if (!confirmed)
        co_return;
    const VoRole role = *next;
    std::function<QCoro::Task<void>()> write = [&container, partner, entry, role]() -> QCoro::Task<void> {
        co_await container.notifier(partnerTeamListProvider(partner))
            .setRole(entry.member.username, entry.member.role, role);
    };
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), partnerRosterFailed(container, partner),
                                        entry.member.email + QStringLiteral(" is now ") + roleLabel(role)));
}

QCoro::Task<void> confirmPartnerRemove(QWidget *page, reactive::Container &container, RosterEntry entry,
                                       QString partner, QString label, BusySetter busy)
{
    const QPointer<SolvaneSnackHost> messenger = messengerOf(page);
    // Access ends at all the partner's sites at once, so there is no last-site wording as in
    // removeConfirmSpec. The warning, when present, follows the full stop after "manages".
    const SolvaneConfirmSpec question{QStringLiteral("Remove member?"),
                                  entry.member.email + QStringLiteral(" will lose access to every site ") + label +
                                      QStringLiteral(" manages.") + teamLastAdminLine(entry, label),
                                  QStringLiteral("Remove")};
    const bool confirmed = co_await showSolvaneConfirm(page, question);
    if (!confirmed)
        co_return;
    std::function<QCoro::Task<void>()> write = [&container, partner, entry]() -> QCoro::Task<void> {
        co_await container.notifier(partnerTeamListProvider(partner))
            .removeMember(entry.member.username, entry.member.role);
    };
    co_await busyAround(busy, entry.member.username,
                        runTeamMutation(messenger, std::move(write), partnerRosterFailed(container, partner),
                                        entry.member.email + QStringLiteral(" removed")));
}

// The default value is an empty std::function. Invoking that throws std::bad_function_call, so a
// user of this provider has to test it first.
const reactive::Provider<TeamViewAsStarter> teamViewAsStarterProvider(QStringLiteral("teamViewAsStarterProvider"),
                                                                     [](reactive::Ref &) { return TeamViewAsStarter(); });

} // namespace vo
