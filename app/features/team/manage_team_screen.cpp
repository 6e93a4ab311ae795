/*
 * Builds the Team page of the selected site: a scrolled column holding a title, a block made anew
 * by every rebuild, and below it the people list or the on-call board, by tab. Provider changes,
 * tab changes, busy marks and layout-changing resizes meet in scheduleRebuild, which folds them
 * into one later rebuild. rebuild reads the site and the viewer's claims, then shows a notice or
 * lets buildHub fill the block; list and board live outside it, so they can outlast a rebuild. A
 * refresh reloads the providers, whose listeners bring the page up to date. openMember runs a
 * sheet and its action as a detached coroutine that may outlive the screen.
 */
#include "app/features/team/manage_team_screen.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/core/error/team_error_text.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/wrapped_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/team/member_sheet.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_hub_parts.h"
#include "app/features/team/team_hub_rules.h"
#include "app/features/team/team_page_parts.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_tab_bar.h"
#include "app/features/team/team_write_flows.h"
#include "app/features/team/team_write_refusal.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kNoSiteGlyph = 0xE290;   // building
constexpr char16_t kLockedGlyph = 0xE1A4;   // users

// A card with a single tappable row marked for attention. The card takes the key as its object
// name and the row takes the key with "-row" added, so both can be found. An empty text sets no
// subtitle.
SolvaneSettingCard *attentionActionCard(const QString &title, const std::optional<QString> &value,
                                        const QString &text, std::function<void()> onTap, const QString &key)
{
    auto *card = new SolvaneSettingCard(QString());
    card->setObjectName(key);
    auto *row = new SolvaneSettingRow(title);
    row->setObjectName(key + QStringLiteral("-row"));
    row->setKind(SolvaneRowKind::action);
    row->setAttention(true);
    row->setValue(value);
    if (!text.isEmpty())
        row->setSubtitle(text);
    row->setOnTap(std::move(onTap));
    card->addRow(row);
    return card;
}

} // namespace

// Lays down what stays for the screen's life: the title first in the column and a stretch last.
// rebuild inserts its block at index 1 and placeBoardView inserts just before the stretch, so
// adding anything here shifts both. The container is kept by reference and has to outlive the
// screen.
ManageTeamScreen::ManageTeamScreen(reactive::Container &container, TeamTab tab, std::function<void(const QString &)> go,
                                   QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_tab(tab), m_go(std::move(go)),
      m_rows(std::make_unique<RowCache>())
{
    setObjectName(QStringLiteral("team-screen"));
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("team-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("team-page"));
    m_column = new QVBoxLayout(m_page);
    m_column->setSpacing(0);
    m_title = new ScreenTitle(QStringLiteral("Team"), m_page);
    m_title->setObjectName(QStringLiteral("team-title"));
    m_title->setGutter(false);
    m_column->addWidget(m_title);
    auto *report = new ReportAction(container);
    m_title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    m_column->addStretch(1);
    m_scroll->setWidget(m_page);
    outer->addWidget(m_scroll);
    // Hidden and in no layout, so a widget parented here stays alive without showing or taking up
    // room.
    m_rows->parking = new QWidget(m_page);
    m_rows->parking->hide();

    QPointer<ManageTeamScreen> self(this);
    // The screen can be destroyed while the refresh is awaited, so self is tested again
    // afterwards. The exchange comes before the error test, so the request to tell is used up by
    // this refresh whether or not it failed.
    m_pull = new PullToRefresh(m_scroll, [self]() -> QCoro::Task<> {
        if (self && self->m_isHub) {
            co_await self->refresh();
            if (self && std::exchange(self->m_tellStillStale, false) &&
                self->m_container.read(teamListProvider(self->m_slug)).hasError())
                tellStillStale(self, QStringLiteral("list"));
        }
    });
    auto *f5 = new QShortcut(this);
    f5->setKeys({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    // The keys work while the focus is on this screen or inside it, so another part of the window
    // can have its own F5.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_isHub)
            m_pull->triggerQuietly();
    });

    const auto changed = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(m_container, activeSiteProvider, this, changed, false);
    reactive::listen(m_container, voClaimsProvider, this, changed, false);
    reactive::listen(m_container, effectiveIdentityProvider, this, changed, false);
    reactive::listen(m_container, partnersProvider, this, changed, false);
    reactive::listen(m_container, onCallClockProvider, this, changed, false);
    reactive::listen(m_container, actionsOffReasonProvider, this, changed, false);
    // The first build runs at once, at whatever width the widget has before it is laid out. The
    // resize that follows rebuilds if that width led to another layout.
    rebuild();
}

ManageTeamScreen::~ManageTeamScreen() = default;

OnCallBoardView *ManageTeamScreen::boardView() const { return m_view; }

// From 960 up the rows are columned. Below that, 32 is taken off before the comparison with 600,
// so 632 gives 600 and is inline, while 631 gives 599 and is stacked.
TeamRowDensity ManageTeamScreen::densityFor(const VorantisSpacing &spacing, double width)
{
    Q_UNUSED(spacing);
    if (width >= 960)
        return TeamRowDensity::columned;
    return std::min(width, 720.0) - 32 >= 600 ? TeamRowDensity::inline_ : TeamRowDensity::stacked;
}

double ManageTeamScreen::pillWidth(const QWidget *context, const QString &text)
{
    return pillOuterWidth(*themeOf(context), text, TextScale::of(context));
}

// Measures the widest texts the fixed tracks must hold, at the current theme and text scale: 112
// for the role, 128 for the account state, 160 for the origin and 184 for the on-call pills. A
// larger text scale can therefore turn the answer to false at an unchanged window width.
bool ManageTeamScreen::tracksFit(const QWidget *context)
{
    if (pillWidth(context, QStringLiteral("Client admin")) > 112)
        return false;
    for (AccountState s : allAccountStates())
        if (s != AccountState::unknown && pillWidth(context, accountStateLabel(s)) > 128)
            return false;
    if (pillWidth(context, QStringLiteral("via Ostrel Controls")) > 160)
        return false;
    // The last track holds two pills side by side, so the gap of 8 and the glyph of the second
    // pill count towards its 184.
    return pillWidth(context, QStringLiteral("On call")) + 8 + pillWidth(context, QStringLiteral("Unreachable")) +
               UnreachablePill::glyphExtent(context) <=
           184;
}

// Ties the listeners of the per-site providers to one owner object, replaced whole when the
// readable site changes. rebuild sets m_slug before it calls this, and a non-empty
// m_subscribedSlug is the same slug. With an empty one the old owner goes and no new listeners are
// made.
void ManageTeamScreen::subscribe()
{
    delete m_siteSubscriptions;
    m_siteSubscriptions = new QObject(this);
    if (m_subscribedSlug.isEmpty())
        return;
    const auto changed = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(m_container, teamListProvider(m_slug), m_siteSubscriptions, changed, false);
    reactive::listen(m_container, siteOnCallIndexProvider(m_slug), m_siteSubscriptions, changed, false);
    reactive::listen(m_container, onCallBoardDataProvider(m_slug), m_siteSubscriptions, changed, false);
}

// Several changes in one turn of the event loop cost one rebuild. The delay is needed too: rebuild
// deletes the content block, and the call may come from a button inside it. The timer has the
// screen as its context, so it does not fire once the screen is destroyed.
void ManageTeamScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // rebuild clears the flag, so a timer whose work has already been done does nothing.
        if (m_rebuildQueued)
            rebuild();
    });
}

// Takes the tab from outside and shows it. The scroll to the tab bar is left to the coming
// rebuild, which makes a new bar.
void ManageTeamScreen::setTab(TeamTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_revealTabs = true;
    scheduleRebuild();
}

// Asks for the tab's location and leaves m_tab alone; the tab changes when setTab is called.
void ManageTeamScreen::open(TeamTab tab)
{
    if (tab != m_tab)
        m_go(teamTabLocation(tab));
}

// The write flows started by openMember call this through their BusySetter, with a username or
// with none. Either way the page is rebuilt.
void ManageTeamScreen::setBusy(std::optional<QString> username)
{
    m_busy = std::move(username);
    scheduleRebuild();
}

namespace {

// What the page decides from its width; a resize that changes none of it only
// moves the content within its margins.
QList<int> teamLayoutKey(const VorantisSpacing &spacing, double width)
{
    const double gutter = spacing.gutterFor(formFactorFor(width));
    const double content = std::max(1.0, std::min(width - 2 * gutter, spacing.contentMaxWidth));
    // The second density is that of the content with 384 taken off. At a content width of 1000 the
    // first is columned, while the second is worked out from 616 and is stacked, so a resize can
    // change one without the other.
    return {int(formFactorFor(width)), width >= 600, width >= 1200,
            int(ManageTeamScreen::densityFor(spacing, content)),
            int(ManageTeamScreen::densityFor(spacing, content - 384))};
}

} // namespace

// A change of height alone does nothing. A change of width rebuilds if the layout key differs, and
// otherwise just moves the side margins, which spares the rows while a window is dragged.
void ManageTeamScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    if (event->size().width() == m_builtWidth)
        return;
    if (m_builtWidth < 0 || teamLayoutKey(spacing(), event->size().width()) != teamLayoutKey(spacing(), m_builtWidth)) {
        scheduleRebuild();
        return;
    }
    // Recorded without a rebuild, which holds because the key is the same at both widths. The next
    // resize is compared with this one.
    m_builtWidth = event->size().width();
    const double width = std::max(1, m_builtWidth);
    const double gutter = spacing().gutterFor(formFactorFor(width));
    const double content = std::max(1.0, std::min(width - 2 * gutter, spacing().contentMaxWidth));
    // The same sum as in rebuild; the two must agree, or the content would jump sideways at the
    // next rebuild.
    const int side = int(gutter + std::max(0.0, (m_scroll->viewport()->width() - 2 * gutter - content) / 2));
    m_column->setContentsMargins(side, 0, side, int(spacing().xl));
}

// Reloads the team list and the board, and completes once both have ended, failed or not. With no
// site it returns at once.
QCoro::Task<void> ManageTeamScreen::refresh()
{
    // The slug and the container are taken into locals because the screen may change site or be
    // destroyed during the waits; nothing after the first co_await touches a member.
    const QString slug = m_slug;
    if (slug.isEmpty())
        co_return;
    reactive::Container &container = m_container;
    container.invalidate(siteOnCallProvider(slug));
    container.invalidate(partnersProvider);
    // Both start now and run side by side; a failure shows through the providers.
    QCoro::Task<void> team = container.notifier(teamListProvider(slug)).reload();
    QCoro::Task<void> board = container.notifier(onCallBoardDataProvider(slug)).reload();
    // Each wait has its own try, so a failed team reload does not keep the board's from being
    // awaited.
    try {
        co_await std::move(team);
    } catch (...) {
    }
    try {
        co_await std::move(board);
    } catch (...) {
    }
}

// The board view is made the first time a tab needs it and is merely hidden on the People tab, so
// it keeps its state when the user comes back. It is built from m_slug and m_siteName, so rebuild
// settles those first.
void ManageTeamScreen::placeBoardView(bool shown)
{
    const OnCallSection section = m_tab == TeamTab::escalation ? OnCallSection::escalation : OnCallSection::onCall;
    if (shown && !m_view) {
        m_view = new OnCallBoardView(m_container, m_slug, m_siteName, section, formFactorFor(m_builtWidth), m_go, m_page);
        m_view->setContentsMargins(0, int(spacing().md), 0, 0);
    }
    if (!m_view)
        return;
    // Taken out before the count below is read, since an item still in the layout would shift the
    // index. For a view just made this does nothing.
    m_column->removeWidget(m_view);
    if (shown) {
        // Right after the hub's column, before the closing stretch.
        m_column->insertWidget(m_column->count() - 1, m_view);
        m_view->setSection(section);
        m_view->setFormFactor(formFactorFor(m_builtWidth));
    }
    m_view->setVisible(shown);
}

// Redraws the page from the providers' present values. The order matters: site and listeners
// first, then focus and scroll position are noted, the old block is deleted and the new one
// filled, unused parts are dropped, and at the end scroll and focus are put back.
void ManageTeamScreen::rebuild()
{
    m_rebuildQueued = false;
    ++m_builds;
    const int width = std::max(1, m_scroll->viewport()->width());
    // The screen's own width, not the viewport's, because resizeEvent compares it with the size in
    // its event.
    m_builtWidth = this->width();
    const double layoutWidth = std::max(1, this->width());
    const double gutter = spacing().gutterFor(formFactorFor(layoutWidth));
    const double contentWidth = std::max(1.0, std::min(layoutWidth - 2 * gutter, spacing().contentMaxWidth));
    // The content width comes from the screen, while the centring uses the viewport, which a
    // scroll bar may narrow. With a gutter of 24 and content of 1200 in a viewport of 1400, the
    // side is 24 + (1400 - 48 - 1200) / 2 = 100.
    const int side = int(gutter + std::max(0.0, (width - 2 * gutter - contentWidth) / 2));
    m_column->setContentsMargins(side, 0, side, int(spacing().xl));

    const std::optional<Site> site = m_container.read(activeSiteProvider);
    const QString slug = site ? site->slug : QString();
    const QString siteName = site ? site->name : QString();
    if (slug != m_slug || siteName != m_siteName) {
        // Another site: nothing the old view held is about it.
        if (m_view) {
            // The pointer is cleared at once although the view is deleted later, so placeBoardView
            // makes a new one in this same rebuild. A changed name alone is enough, as the view
            // was given the name when it was made.
            m_column->removeWidget(m_view);
            m_view->hide();
            m_view->deleteLater();
            m_view = nullptr;
        }
        m_slug = slug;
        m_siteName = siteName;
    }
    // The site's team and on-call are read only for someone who may see them.
    const std::optional<VoClaims> viewer = m_container.read(voClaimsProvider);
    // Empty without a site, without claims or without the right to manage the team. A viewer who
    // loses that right thus changes this value, and subscribe drops the site's listeners.
    const QString readable = viewer && !slug.isEmpty() && viewer->canManageTeam(slug) ? slug : QString();
    if (readable != m_subscribedSlug) {
        m_subscribedSlug = readable;
        subscribe();
    }

    // Deleting the old block shortens the page and may pull the scroll bar up, so its position is
    // kept here and set again once the new block is shown.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    // The keys stay on the part they were on (the row of the person just
    // acted on, made anew, perhaps elsewhere in the list): deleting it would
    // hand them to whatever came before it in the focus chain.
    // Only a name that stands for one part can be found again; the on-call
    // board keeps its own focus through its redraws.
    if (QWidget *f = QApplication::focusWidget(); f && m_rows->view && m_rows->view->isAncestorOf(f) &&
                                                  !f->objectName().isEmpty() &&
                                                  m_page->findChildren<QWidget *>(f->objectName()).size() == 1) {
        m_parkedFocus = f->objectName();
        // The screen itself holds the focus meanwhile. Further down, focus still on the screen
        // means the user has not moved elsewhere, and only then is it handed back.
        setFocus(Qt::OtherFocusReason);
    } else if (f != this) {
        // The focus is somewhere else, so the remembered name is out of date. If the screen has
        // it, an earlier rebuild parked it there and the name is still wanted.
        m_parkedFocus.clear();
    }
    // Rebuilds run from the event loop (never inside a child's own event), so
    // the old content can go at once and nothing finds it afterwards. The
    // People view stays until the hub decides about it.
    m_rows->unmark();
    // buildHub sets this again when it shows the people list. If it stays false, because of
    // another tab, no roster or a notice page, the list is deleted below.
    m_rows->viewShown = false;
    delete m_dynamic;
    m_dynamic = new QWidget(m_page);
    m_dynamic->setObjectName(QStringLiteral("team-content"));
    auto *column = new QVBoxLayout(m_dynamic);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing().md));
    m_column->insertWidget(1, m_dynamic);
    // The title starts without controls in every build. buildHub gives it some when the layout is
    // wide, so the notice pages show none.
    m_title->setAfterTitle(nullptr);

    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    // Guards the pull, the refresh keys and the board, so none of them acts on a notice page.
    m_isHub = false;
    if (slug.isEmpty()) {
        column->addWidget(teamNoticeCard(QStringLiteral("No site selected"),
                                     QStringLiteral("Choose a site from the header to see its team."), kNoSiteGlyph,
                                     QStringLiteral("team-no-site")));
    } else if (!claims || !claims->canManageTeam(slug)) {
        // A viewer with no claims at all lands here too, not just one whose claims lack the right.
        column->addWidget(teamNoticeCard(QStringLiteral("Team is for managers"),
                                     QStringLiteral("Only managers and client admins can see this site's team. Ask a "
                                                    "manager at ") +
                                         siteName + QStringLiteral(" if you need access."),
                                     kLockedGlyph, QStringLiteral("team-not-allowed")));
    } else {
        m_isHub = true;
        buildHub(column, layoutWidth, contentWidth);
    }
    if (!m_rows->viewShown && m_rows->view) {
        m_rows->detach();
        delete m_rows->view.data();
    }
    m_rows->dropUnused();
    placeBoardView(m_isHub && m_tab != TeamTab::people);
    m_dynamic->show();
    m_scroll->verticalScrollBar()->setValue(scrollY);
    // Back where they were once that part takes them again (a row is made
    // anew while its write runs, and takes no focus until it ends).
    if (!m_parkedFocus.isEmpty() && QApplication::focusWidget() == this)
        for (QWidget *w : m_page->findChildren<QWidget *>(m_parkedFocus))
            if (isTabStop(w) && !w->isHidden()) {
                // If no match can take the focus, the name stays and the next rebuild tries again,
                // as long as the focus is still on the screen.
                m_parkedFocus.clear();
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    if (m_revealTabs) {
        m_revealTabs = false;
        // Put off by one turn so that the new block can be laid out first; until then the tab
        // bar's position means nothing.
        QTimer::singleShot(0, this, [this] { revealTabBar(); });
    }
}

// Scrolls up to the tab bar when it lies above the visible part, and leaves the position alone
// otherwise. With the bar at 220, a scroll position of 600 becomes 220, while 100 stays.
void ManageTeamScreen::revealTabBar()
{
    if (!m_tabBar || !m_tabBar->isVisible())
        return;
    const int top = m_tabBar->mapTo(m_page, QPoint(0, 0)).y();
    if (top < m_scroll->verticalScrollBar()->value())
        m_scroll->verticalScrollBar()->setValue(top);
}

// Reads the claims again at the press, as they may have gone since the button was made. The dialog
// runs detached; nothing here waits for it.
void ManageTeamScreen::invite()
{
    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    if (!claims)
        return;
    async::spawn(showAddMember(this, m_container, *claims, m_slug, m_siteName), QStringLiteral("team invite"));
}

// Fills the block from top to bottom: site line, controls on a narrow page, warnings, figures, tab
// bar, and then the People tab's content. For the other tabs it stops after the bar, since rebuild
// places the board. The caller must have checked that there are claims and a site, because the
// claims are dereferenced unchecked.
void ManageTeamScreen::buildHub(QVBoxLayout *column, double layoutWidth, double contentWidth)
{
    TeamHubFrame frame;
    frame.claims = *m_container.read(voClaimsProvider);
    frame.slug = m_slug;
    frame.siteName = m_siteName;
    frame.layoutWidth = layoutWidth;
    frame.contentWidth = contentWidth;
    const reactive::AsyncValue<QList<TeamMember>> &team = m_container.read(teamListProvider(m_slug));
    const OnCallIndex index = m_container.read(siteOnCallIndexProvider(m_slug));
    const reactive::AsyncValue<QList<PartnerSummary>> &partners = m_container.read(partnersProvider);
    frame.partners = partners.valueOrNull() ? *partners.valueOrNull() : QList<PartnerSummary>();
    const reactive::AsyncValue<OnCallBoard> &board = m_container.read(onCallBoardDataProvider(m_slug));
    const std::optional<EffectiveIdentity> identity = m_container.read(effectiveIdentityProvider);
    // The provider holds a function. It is called once, so everything made from this frame shares
    // one moment.
    frame.now = m_container.read(onCallClockProvider)();
    frame.actionsOff = m_container.read(actionsOffReasonProvider);
    const OnCallHeadline headline = deriveOnCallHeadline(board);
    frame.assignable = assignableRolesFor(frame.claims.roleFor(m_slug), frame.claims.superAdmin);
    // The list can hold a value and an error together after a failed reload. The roster is then
    // made from the last value, and the stale row below says so.
    if (const QList<TeamMember> *members = team.valueOrNull()) {
        RosterOptions options;
        options.groupByOrigin = true;
        // A borrowed pointer: index is a local of this method and outlives options.
        options.onCall = &index;
        frame.roster = deriveRoster(managesBelow(frame.claims.roleFor(m_slug), frame.claims.superAdmin), *members,
                                    frame.now, identity ? identity->email : QString(),
                                    identity ? identity->username : QString(), options);
    }
    const bool rosterKnown = frame.roster.has_value();
    // Inviting needs a roster with somebody on it and at least one role the viewer may give out.
    const bool showInvite = rosterKnown && !frame.roster->isEmpty() && !frame.assignable.isEmpty();

    // Title row controls, or a row of their own under the site line.
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("team-header-controls"));
    auto *controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(int(spacing().sm));
    QPointer<ManageTeamScreen> self(this);
    controlRow->addWidget(teamRefreshControl(m_pull, QStringLiteral("team-header-refresh"),
                                             QStringLiteral("Refresh the team and on-call"), 18, true));
    if (showInvite) {
        SolvaneButton *button = hub::inviteButton(
            [self] {
                if (self)
                    self->invite();
            },
            QStringLiteral("team-header-invite"), frame.actionsOff);
        // Below 600 the controls have a row to themselves and the button stretches across it; from
        // 600 up they sit by the title and it keeps its own width.
        controlRow->addWidget(button, layoutWidth < 600 ? 1 : 0);
    }
    QLabel *siteLine = hub::plainLine(teamSiteLine(m_siteName, frame.roster, frame.partners, m_slug),
                                 QStringLiteral("team-site-line"));
    siteLine->setStyleSheet(QStringLiteral("color: %1;").arg(colors().textSecondary.name(QColor::HexArgb)));
    column->addWidget(siteLine);
    if (layoutWidth >= 600)
        m_title->setAfterTitle(controls);
    else
        column->addWidget(controls);

    if (rosterKnown && team.hasError())
        column->addWidget(attentionActionCard(
            QStringLiteral("Showing the last known list"), QStringLiteral("Couldn't refresh"), QString(),
            [self] {
                if (!self)
                    return;
                // Set before the refresh starts, for the pull's coroutine to take afterwards: a
                // press here gets an answer if the list is still stale. The refresh keys do not
                // set it, so their failure is not announced this way.
                self->m_tellStillStale = true;
                self->m_pull->triggerQuietly();
            },
            QStringLiteral("team-stale-row")));
    if (const std::optional<SiteOnCallRowCopy> row = siteOnCallRowFor(board, index, m_siteName))
        column->addWidget(attentionActionCard(row->title, std::nullopt, row->text,
                                              [self] {
                                                  if (self)
                                                      self->m_go(teamTabLocation(TeamTab::onCall));
                                              },
                                              QStringLiteral("team-site-on-call")));

    const std::optional<TeamStats> stats = rosterKnown ? std::optional<TeamStats>(deriveTeamStats(*frame.roster))
                                                       : std::nullopt;
    const auto opener = [self](TeamTab t) {
        if (self)
            self->open(t);
    };
    // The second argument tells a failed first load from one still running, as both come without
    // figures. The strip and the tab badges are given the same headline, so they agree about
    // on-call.
    column->addWidget(new TeamStatsStrip(stats, !rosterKnown && team.hasError(), headline, opener));
    auto *tabBar = new TeamTabBar(m_tab, opener, teamTabBadges(frame.roster, headline));
    m_tabBar = tabBar;
    column->addWidget(tabBar);

    if (m_tab != TeamTab::people)
        return;
    if (rosterKnown) {
        // Under the hub's column, kept from one build to the next while its groups stay.
        QWidget *view = peopleView(frame);
        if (m_column->indexOf(view) < 0) {
            // The block was just inserted at 1, so the list lands at 2. A list kept from an
            // earlier build was pushed to 2 by that same insertion and needs no move.
            m_column->insertWidget(m_column->indexOf(m_dynamic) + 1, view);
            // Shown at the column's width, not at Qt's default one: its rows
            // are made as their places come into view, at the width they keep.
            const QMargins margins = m_column->contentsMargins();
            view->resize(std::max(0, m_page->width() - margins.left() - margins.right()), view->height());
        }
        view->show();
        m_rows->viewShown = true;
    } else if (team.hasError()) {
        auto *card = teamNoticeCard(teamErrorText(team.error()), QString(), icons::attention, QStringLiteral("team-error"));
        column->addWidget(card);
        auto *retry = new SolvaneButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("team-try-again"));
        retry->setVariant(SolvaneButtonVariant::secondary);
        // No flag is set here: if the retry fails as well, the rebuild shows this card again with
        // the error.
        retry->setOnPressed([self] {
            if (self)
                self->m_pull->triggerQuietly();
        });
        column->addWidget(retry, 0, Qt::AlignLeft);
    } else {
        auto *loading = hub::plainLine(QStringLiteral("Reading the team…"), QStringLiteral("team-loading"));
        loading->setAlignment(Qt::AlignCenter);
        loading->setContentsMargins(0, int(spacing().xl), 0, int(spacing().xl));
        column->addWidget(loading);
    }
}

// Gathers what the sheet shows and allows from the present values, opens it, and then runs the
// chosen action. The site is fixed at this point, so a write goes to the site the sheet was opened
// for even if the user switches while it is open.
void ManageTeamScreen::openMember(const RosterEntry &entry)
{
    const OnCallIndex index = m_container.read(siteOnCallIndexProvider(m_slug));
    const reactive::AsyncValue<QList<PartnerSummary>> &partnersValue = m_container.read(partnersProvider);
    const QList<PartnerSummary> partners = partnersValue.valueOrNull() ? *partnersValue.valueOrNull() : QList<PartnerSummary>();
    const std::optional<PartnerSummary> managing = managingPartnerOf(partners, m_slug);
    const std::optional<VoClaims> claims = m_container.read(voClaimsProvider);
    if (!claims)
        return;
    MemberSheetInput input;
    input.entry = entry;
    input.snapshotTime = index.snapshot ? index.snapshot->asOf : std::nullopt;
    input.showOnCall = index.snapshot.has_value();
    input.siteName = m_siteName;
    // Needs a person who comes from a partner, a known managing partner with a slug, and the
    // viewer's right to manage that partner's team.
    input.canManagePartner = entry.member.origin == MemberOrigin::partner && managing &&
                             !managing->slug.isEmpty() && claims->canManagePartnerTeam(managing->slug);
    input.canManageCredentials = canManageCredentials(*claims, m_slug);
    input.assignableRoles = assignableRolesFor(claims->roleFor(m_slug), claims->superAdmin);

    const VoClaims viewer = *claims;
    const QString slug = m_slug, siteName = m_siteName;
    const std::optional<QString> partnerSlug = managing ? std::optional<QString>(managing->slug) : std::nullopt;
    QPointer<ManageTeamScreen> self(this);
    reactive::Container &container = m_container;
    // Captures nothing and takes everything as parameters. A coroutine's parameters are kept in
    // its frame, while captures live in the lambda object, which is gone once openMember returns
    // and the sheet is still open. The container is passed by reference and must outlive the
    // coroutine.
    const auto run = [](QPointer<ManageTeamScreen> self, reactive::Container &container, MemberSheetInput input,
                        VoClaims viewer, QString slug, QString siteName,
                        std::optional<QString> partnerSlug) -> QCoro::Task<void> {
        const std::optional<MemberSheetAction> action = co_await showMemberSheet(self, container, input);
        if (!action || !self)
            co_return;
        // Asked before any flow opens, and just for actions that write, so opening a partner's
        // team or viewing as someone is not held up by it.
        if (isTeamWrite(*action) && refuseTeamWriteOnDemo(self, container))
            co_return;
        const RosterEntry entry = input.entry;
        // Holds the screen weakly, because a write can end after the screen is gone; the call then
        // does nothing.
        BusySetter busy = [self](std::optional<QString> username) {
            if (self)
                self->setBusy(std::move(username));
        };
        switch (*action) {
        case MemberSheetAction::changeRole:
            co_await showChangeRole(self, container, entry, viewer, slug, siteName, busy);
            break;
        case MemberSheetAction::remove:
            co_await confirmRemove(self, container, entry, slug, siteName, busy);
            break;
        case MemberSheetAction::openPartnerTeam:
            // The slug becomes one segment of a path, so it is percent-encoded; a slash in it
            // would otherwise split the route.
            if (partnerSlug)
                self->m_go(QStringLiteral("/team/partners/") + QString::fromLatin1(QUrl::toPercentEncoding(*partnerSlug)));
            break;
        case MemberSheetAction::viewAs: {
            // The provider may hold an empty function, in which case the action does nothing.
            const TeamViewAsStarter start = container.read(teamViewAsStarterProvider);
            if (start)
                co_await start(self, container, entry.identifier(), busy, entry.member.username);
            break;
        }
        case MemberSheetAction::resendInvite:
            // Resending an invite and resetting a password share one flow; the last argument, true
            // here and false below, tells them apart.
            co_await confirmCredentialAction(self, container, entry, slug, busy, true);
            break;
        case MemberSheetAction::resetPassword:
            co_await confirmCredentialAction(self, container, entry, slug, busy, false);
            break;
        case MemberSheetAction::setPhone:
            co_await setMemberPhone(self, container, entry, slug, busy);
            break;
        }
    };
    async::spawn(run(self, container, std::move(input), viewer, slug, siteName, partnerSlug),
                 QStringLiteral("team member"));
}

} // namespace vo

#include "moc_manage_team_screen.cpp"
