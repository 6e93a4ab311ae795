/*
 * Draws one partner's team as a scrolling page and rebuilds its content whenever something it
 * shows changes. The constructor lays the fixed frame and listens to the session and partner
 * state; each change goes through scheduleRebuild, which folds a burst of changes into one rebuild
 * on the next turn of the event loop. The rebuild replaces everything below the title and stops
 * early when the viewer may not read the team or no list is there yet. Taps run as spawned
 * coroutines that can outlive the screen, so they hold it through a QPointer and look again after
 * a wait. The username in m_busy links a running write back to the rows, where it takes the tap
 * off that one member.
 */
#include "app/features/team/partner_team_screen.h"

#include "app/core/error/team_error_text.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/manage_team_screen.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/team/member_sheet.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/team_page_parts.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_write_flows.h"
#include "app/features/team/team_write_refusal.h"
#include "lib/async/spawn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kPartnerInviteGlyph = 0xE1A2;
constexpr char16_t kPartnerLockedGlyph = 0xE1A4;

} // namespace

// A linear search in which the first matching slug wins. Callers pass an empty list while the
// partners are still unread, so a label is there at once: "north" reads as "NORTH" until its
// summary arrives.
QString partnerLabelFor(const QString &partner, const QList<PartnerSummary> &partners)
{
    for (const PartnerSummary &p : partners)
        if (p.slug == partner)
            return p.name;
    return partner.toUpper();
}

// Builds only what lasts for the screen's life: the scroll area, the title, the pull control, the
// shortcuts and the listeners. The roster itself is left to the rebuild at the end, which needs
// m_title, m_column and m_pull to exist already.
PartnerTeamScreen::PartnerTeamScreen(reactive::Container &container, QString partner, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_partner(std::move(partner))
{
    setObjectName(QStringLiteral("partner-team-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("partner-team-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page = new QWidget;
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_title = new ScreenTitle(QString(), m_page);
    m_title->setObjectName(QStringLiteral("partner-team-title"));
    m_title->setGutter(true);
    m_column->addWidget(m_title);
    auto *report = new ReportAction(container);
    m_title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    // The stretch stays last and takes up spare height, so a short page keeps to the top. The
    // changing content is later inserted between the title and this stretch.
    m_column->addStretch(1);
    m_scroll->setWidget(m_page);
    outer->addWidget(m_scroll);
    QPointer<PartnerTeamScreen> self(this);
    m_pull = new PullToRefresh(m_scroll, [self]() -> QCoro::Task<> {
        // With no roster on show a pull does nothing: the page then holds a locked notice, a
        // loading line or an error with its own "Try again".
        if (self && self->m_hasRoster) {
            co_await self->refresh();
            // The exchange clears the flag whether or not the reload worked, so one tap on the
            // stale row gives at most one message. An ordinary pull that fails leaves the flag
            // false and adds no message here.
            if (self && std::exchange(self->m_tellStillStale, false) &&
                self->m_container.read(partnerTeamListProvider(self->m_partner)).hasError())
                tellStillStale(self, QStringLiteral("list"));
        }
    });
    auto *f5 = new QShortcut(this);
    f5->setKeys({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    // The keys work while the focus is on this screen or one of its children, so other pages in
    // the same window can have the same shortcuts.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_hasRoster)
            m_pull->triggerQuietly();
    });
    // The providers listened to here are all read by the rebuild. The member list is not among
    // them: its listener is set up there, once the viewer is known to have the right to read it.
    const auto changed = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(m_container, voClaimsProvider, this, changed, false);
    reactive::listen(m_container, partnerTeamRightsProvider(m_partner), this, changed, false);
    reactive::listen(m_container, partnersProvider, this, changed, false);
    reactive::listen(m_container, effectiveIdentityProvider, this, changed, false);
    reactive::listen(m_container, onCallClockProvider, this, changed, false);
    reactive::listen(m_container, actionsOffReasonProvider, this, changed, false);
    rebuild();
}

QCoro::Task<void> PartnerTeamScreen::refresh()
{
    // Whoever awaits this resumes when the reload has finished. The new list is not returned: it
    // reaches the page through the listener on the same provider.
    co_await m_container.notifier(partnerTeamListProvider(m_partner)).reload();
}

void PartnerTeamScreen::scheduleRebuild()
{
    // One queued rebuild serves every request made before it runs, because it reads the state
    // afresh: five changes in one turn cost one rebuild.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // The zero timer lets the current event finish first, which matters because a rebuild deletes
    // the row or button that may have sent it. With the screen as context, the call is dropped if
    // the screen goes first.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildQueued)
            rebuild();
    });
}

// Called by the write flows with a username when a write starts to hold a member, and with none to
// let go. The rows change at the queued rebuild, not at once.
void PartnerTeamScreen::setBusy(std::optional<QString> username)
{
    m_busy = std::move(username);
    scheduleRebuild();
}

void PartnerTeamScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The layout depends on the width alone, so a change of height costs no rebuild. The first
    // resize to a width other than the one last built for queues one.
    if (event->size().width() != m_builtWidth)
        scheduleRebuild();
}

// The order counts: the width settles the density, the rights settle whether the list may be read,
// and only then are the rows made. Each early return must show m_dynamic itself and leaves
// m_hasRoster false, which keeps the refresh shortcuts off.
void PartnerTeamScreen::rebuild()
{
    m_rebuildQueued = false;
    m_builtWidth = width();
    const double w = std::max(1, width());
    const double gutter = spacing().gutterFor(formFactorFor(w));
    const double inner = std::max(1.0, w - 2 * gutter);
    // The density comes from the width inside the gutters, not the full width. Columns are given
    // up for the inline form when their tracks do not fit this widget.
    TeamRowDensity density = ManageTeamScreen::densityFor(spacing(), inner);
    if (density == TeamRowDensity::columned && !ManageTeamScreen::tracksFit(this))
        density = TeamRowDensity::inline_;
    // The column is capped at 960 from an inner width of 960 up, and at 720 below that. With a
    // gutter of 24, a width of 1248 gives inner 1200, content 960 and side 24 + 120 = 144; an
    // inner width of 800 gives content 720 and side 24 + 40 = 64.
    const double content = std::min(inner, inner >= 960 ? 960.0 : 720.0);
    const int side = int(gutter + (inner - content) / 2);

    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    const PartnerTeamRights rights = m_container.read(partnerTeamRightsProvider(m_partner));
    const reactive::AsyncValue<QList<PartnerSummary>> &partnersValue = m_container.read(partnersProvider);
    const QList<PartnerSummary> partners =
        partnersValue.valueOrNull() ? *partnersValue.valueOrNull() : QList<PartnerSummary>();
    const QString label = partnerLabelFor(m_partner, partners);
    m_title->setTitle(density == TeamRowDensity::stacked ? label + QStringLiteral(" team")
                                                         : QStringLiteral("Team · ") + label);

    // Taken before the old content is deleted, since an emptier page has a shorter scroll range
    // and the bar would lose its place.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    // Rebuilds run from the event loop (never inside a child's own event), so
    // the old content can go at once and nothing finds it afterwards.
    delete m_dynamic;
    m_dynamic = new QWidget(m_page);
    m_dynamic->setObjectName(QStringLiteral("partner-team-content"));
    auto *column = new QVBoxLayout(m_dynamic);
    column->setContentsMargins(side, 0, side, int(spacing().xl));
    column->setSpacing(int(spacing().md));
    // Index 1 lies just below the title and above the stretch; the previous content was deleted
    // first, so the index holds on every rebuild.
    m_column->insertWidget(1, m_dynamic);
    m_hasRoster = false;
    QPointer<PartnerTeamScreen> self(this);

    // The partner's team is read only for someone who may see it.
    const bool readable = rights.canRead && claims;
    // Acts only when the right to read and the presence of a subscription disagree, so ordinary
    // rebuilds keep the listener they have. Losing the right deletes the object that owns the
    // listener; gaining it makes a new one.
    if (readable != bool(m_listSubscription)) {
        delete m_listSubscription;
        m_listSubscription = nullptr;
        if (readable) {
            m_listSubscription = new QObject(this);
            reactive::listen(m_container, partnerTeamListProvider(m_partner), m_listSubscription,
                             [this](const auto &) { scheduleRebuild(); }, false);
        }
    }
    if (!readable) {
        column->addWidget(teamNoticeCard(QStringLiteral("The ") + label + QStringLiteral(" team is for ") + label +
                                            QStringLiteral(" admins"),
                                        QStringLiteral("Only ") + label + QStringLiteral(" admins and Vorantis staff can manage ") +
                                            label + QStringLiteral(" people."),
                                        kPartnerLockedGlyph, QStringLiteral("partner-team-not-allowed")));
        m_dynamic->show();
        return;
    }
    // The claims can be dereferenced from here on, because a missing value already made the page
    // unreadable and returned above.
    const QList<VoRole> assignable = assignableRolesFor(claims->partnerRoleFor(m_partner), claims->superAdmin);
    const reactive::AsyncValue<QList<TeamMember>> &team = m_container.read(partnerTeamListProvider(m_partner));
    // A failed refresh can still carry the earlier list. This is then not null, the roster is
    // drawn from it, and the stale row below tells the user. Only with no list at all does the
    // page fall back to the error or the loading line.
    const QList<TeamMember> *members = team.valueOrNull();
    if (!members) {
        addTeamNotRead(column, team);
        m_dynamic->show();
        return;
    }
    m_hasRoster = true;
    const std::optional<EffectiveIdentity> identity = m_container.read(effectiveIdentityProvider);
    const QDateTime now = m_container.read(onCallClockProvider)();
    RosterOptions options;
    // Where a member comes from never bars managing them on this page; the roles passed to
    // deriveRoster remain to decide that.
    options.manageableOrigin = [](MemberOrigin) { return true; };
    const TeamRoster roster =
        deriveRoster(managesBelow(claims->partnerRoleFor(m_partner), claims->superAdmin), *members, now,
                     identity ? identity->email : QString(), identity ? identity->username : QString(), options);

    // Summary line.
    const int count = int(roster.entries.size());
    QString summary = QString::number(count) + (count == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
    // A count of zero is left out: three members with one manager read "3 members · 1 can manage
    // this team", with none just "3 members".
    if (roster.canManageCount())
        summary += QStringLiteral(" · ") + QString::number(roster.canManageCount()) + QStringLiteral(" can manage this team");
    auto *summaryLabel = new QLabel(summary);
    summaryLabel->setObjectName(QStringLiteral("partner-team-summary"));
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors().textSecondary.name(QColor::HexArgb)));
    auto *refresh = teamRefreshControl(m_pull, QStringLiteral("partner-team-refresh"),
                                       QStringLiteral("Refresh roster"), 20, false);
    const VoClaims viewer = *claims;
    // Why the viewer may not change anything now; the invitation buttons then say it.
    const std::optional<QString> actionsOff = m_container.read(actionsOffReasonProvider);
    // Stays null for an empty roster, whose notice has its own invite button, and for a viewer
    // with no role to give. Both places that add it below must therefore test it.
    SolvaneButton *invite = nullptr;
    if (!roster.isEmpty() && !assignable.isEmpty()) {
        invite = inviteButton(QStringLiteral("partner-team-invite"), viewer, label, actionsOff);
    }
    auto *line = new QWidget;
    auto *lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->addWidget(summaryLabel, 1);
    lineRow->addWidget(refresh);
    if (invite && density != TeamRowDensity::stacked)
        lineRow->addWidget(invite);
    column->addWidget(line);
    if (invite && density == TeamRowDensity::stacked)
        column->addWidget(invite);

    if (team.hasError()) {
        auto *card = new SolvaneSettingCard(QString());
        card->setObjectName(QStringLiteral("partner-team-stale-row"));
        auto *row = new SolvaneSettingRow(QStringLiteral("Showing the last known list"));
        row->setKind(SolvaneRowKind::action);
        row->setAttention(true);
        row->setValue(QStringLiteral("Couldn't refresh"));
        // The flag has to be set before the refresh starts, as the pull handler reads it once the
        // reload is over.
        row->setOnTap([self] {
            if (!self)
                return;
            self->m_tellStillStale = true;
            self->m_pull->triggerQuietly();
        });
        card->addRow(row);
        column->addWidget(card);
    }

    if (roster.isEmpty()) {
        column->addWidget(teamNoticeCard(QStringLiteral("No ") + label + QStringLiteral(" members yet"),
                                        QStringLiteral("Invite the first person to ") + label + QLatin1Char('.'),
                                        kPartnerInviteGlyph, QStringLiteral("partner-team-empty")));
        if (!assignable.isEmpty()) {
            SolvaneButton *first = inviteButton(QStringLiteral("partner-team-empty-invite"), viewer, label, actionsOff);
            column->addWidget(first, 0, Qt::AlignLeft);
        }
    }
    for (const RosterGroup &g : roster.groups)
        column->addWidget(groupCard(g, density, now));
    m_dynamic->show();
    m_scroll->verticalScrollBar()->setValue(scrollY);
}

void PartnerTeamScreen::addTeamNotRead(QVBoxLayout *column, const reactive::AsyncValue<QList<TeamMember>> &team)
{
    if (team.hasError()) {
        column->addWidget(teamNoticeCard(teamErrorText(team.error()), QString(), icons::attention,
                                        QStringLiteral("partner-team-error")));
        auto *retry = new SolvaneButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("partner-team-try-again"));
        retry->setVariant(SolvaneButtonVariant::secondary);
        const QString partner = m_partner;
        reactive::Container &container = m_container;
        // Captures the container and the slug but not the screen, so the press needs nothing from
        // the widget. Invalidating drops the failed read, and the list listener redraws the page.
        retry->setOnPressed([&container, partner] { container.invalidate(partnerTeamListProvider(partner)); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    } else {
        auto *loading = new QLabel(QStringLiteral("Reading the team…"));
        loading->setAlignment(Qt::AlignCenter);
        loading->setContentsMargins(0, int(spacing().xl), 0, int(spacing().xl));
        column->addWidget(loading);
    }
}

// Serves both the summary line and the empty notice, told apart by `key`. The viewer and label are
// copied into the press handler as they stood at this rebuild; a change in either provider queues
// a new button.
SolvaneButton *PartnerTeamScreen::inviteButton(const QString &key, const VoClaims &viewer, const QString &label,
                                               const std::optional<QString> &actionsOff)
{
    QPointer<PartnerTeamScreen> self(this);
    const QString partner = m_partner;
    reactive::Container &container = m_container;
    auto *invite = new SolvaneButton(QStringLiteral("Invite member"));
    invite->setObjectName(key);
    invite->setIcon(kPartnerInviteGlyph);
    offerWrite(
        *invite,
        [self, &container, viewer, partner, label] {
            if (self)
                async::spawn(showAddPartnerMember(self, container, viewer, partner, label),
                             QStringLiteral("partner invite"));
        },
        actionsOff);
    return invite;
}

QWidget *PartnerTeamScreen::groupCard(const RosterGroup &g, TeamRowDensity density, const QDateTime &now)
{
    QPointer<PartnerTeamScreen> self(this);
    auto *card = new SolvaneSettingCard(g.title);
    // The title becomes a stable object name in lower case with hyphens: "Site Leads" gives
    // "partner-group-site-leads".
    card->setObjectName(QStringLiteral("partner-group-") + g.title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    card->setDescription(g.caption);
    card->setTitleTrailing(new RolePill(QString::number(g.entries.size())));
    QList<QWidget *> rows;
    for (const RosterEntry &e : g.entries) {
        std::function<void()> onTap;
        // A row without a handler cannot open the sheet, so a second action cannot start on a
        // member whose write is running. With m_busy at "ana", only her row loses its tap; with
        // none set, every row keeps it. A member without a username can't be matched to a write
        // and stays open to taps.
        if (m_busy != e.member.username || e.member.username.isEmpty())
            onTap = [self, e] {
                if (self)
                    self->openMember(e);
            };
        QWidget *row = teamMemberRow(e, density, now, true, std::move(onTap),
                                     QStringLiteral("partner-member-") + e.member.username);
        rows << row;
}
card->addRows(rows);
return card;
}

void PartnerTeamScreen::openMember(const RosterEntry &entry)
{
    // Read again rather than kept from the rebuild, since the session may have ended between
    // drawing the row and the tap.
    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    if (!claims)
        return;
    const reactive::AsyncValue<QList<PartnerSummary>> &partnersValue = m_container.read(partnersProvider);
    const QString label =
        partnerLabelFor(m_partner, partnersValue.valueOrNull() ? *partnersValue.valueOrNull() : QList<PartnerSummary>());
    MemberSheetInput input;
    input.entry = entry;
    input.siteName = label;
    input.describeOrigin = false;
    input.assignableRoles = assignableRolesFor(claims->partnerRoleFor(m_partner), claims->superAdmin);
    // The lambda captures nothing on purpose. A coroutine's captures live in the closure, which is
    // gone once openMember returns, while its parameters are kept in the coroutine's own frame;
    // only the container is held by reference.
    const auto run = [](QPointer<PartnerTeamScreen> self, reactive::Container &container, MemberSheetInput input,
                        VoClaims viewer, QString partner, QString label) -> QCoro::Task<void> {
        const std::optional<MemberSheetAction> action = co_await showMemberSheet(self, container, input);
        // No action means the sheet was closed without a choice. The screen is tested as well
        // because it may have been destroyed while the sheet was open.
        if (!action || !self)
            co_return;
        const bool write = *action == MemberSheetAction::changeRole || *action == MemberSheetAction::remove;
        // Only the two writes are held back on the demo; viewing as the member goes on to its own
        // starter.
        if (write && refuseTeamWriteOnDemo(self, container))
            co_return;
        // The flows may call this after the screen is gone, so it tests the pointer each time and
        // then does nothing.
        BusySetter busy = [self](std::optional<QString> username) {
            if (self)
                self->setBusy(std::move(username));
        };
        const RosterEntry entry = input.entry;
        if (*action == MemberSheetAction::changeRole)
            co_await showChangePartnerRole(self, container, entry, viewer, partner, label, busy);
        else if (*action == MemberSheetAction::remove)
            co_await confirmPartnerRemove(self, container, entry, partner, label, busy);
        else if (*action == MemberSheetAction::viewAs) {
            const TeamViewAsStarter start = container.read(teamViewAsStarterProvider);
            // The provider may hold an empty function, and calling that would throw; the choice
            // then ends without effect.
            if (start)
                co_await start(self, container, entry.identifier(), busy, entry.member.username);
        }
    };
    async::spawn(run(QPointer<PartnerTeamScreen>(this), m_container, std::move(input), *claims, m_partner, label),
                 QStringLiteral("partner member"));
}

} // namespace vo

#include "moc_partner_team_screen.cpp"
