/*
 * Lays out a title, a tab band and a scrolled page on which a People placeholder and the on-call
 * board take turns. Pressing a tab only opens a location through m_go; the shown tab changes when
 * setTab() is called. A listener on the active site drops the board when the site changes, and
 * showTab() then makes a new one if the tab needs it. showTab() is where tab and site together
 * decide what is visible.
 */
#include "app/features/team/team_oncall_screen.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/team/oncall_board_view.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

// These values must match the segment keys given in the constructor, and tabOf() must map them
// back. People is returned after the switch, so the function ends in a value on every path.
QString tabValue(TeamTab tab)
{
    switch (tab) {
    case TeamTab::onCall:
        return QStringLiteral("oncall");
    case TeamTab::escalation:
        return QStringLiteral("escalation");
    case TeamTab::people:
        break;
    }
    return QStringLiteral("people");
}

// Any unknown value lands on People.
TeamTab tabOf(const QString &value)
{
    if (value == QLatin1String("oncall"))
        return TeamTab::onCall;
    if (value == QLatin1String("escalation"))
        return TeamTab::escalation;
    return TeamTab::people;
}

} // namespace

TeamOnCallScreen::TeamOnCallScreen(reactive::Container &container, TeamTab tab,
                                   std::function<void(const QString &)> go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_tab(tab), m_go(std::move(go))
{
    setObjectName(QStringLiteral("team-screen"));
    // The default holds the container by reference, as the screen itself does, so the container
    // has to outlive the screen.
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new ScreenTitle(QStringLiteral("Team"), this);
    title->setObjectName(QStringLiteral("team-title"));
    title->setGutter(true);
    auto *report = new ReportAction(container);
    title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    column->addWidget(title);

    m_tabs = new SolvaneSegmented({{QStringLiteral("people"), QStringLiteral("People")},
                                   {QStringLiteral("oncall"), QStringLiteral("On call")},
                                   {QStringLiteral("escalation"), QStringLiteral("Escalation")}},
                                  this);
    m_tabs->setObjectName(QStringLiteral("team-tabs"));
    m_tabs->setSelected(tabValue(tab));
    m_tabs->setOnChanged([this](const QString &value) { m_go(teamTabLocation(tabOf(value))); });
    m_tabBand = new QWidget(this);
    auto *band = new QVBoxLayout(m_tabBand);
    band->addWidget(m_tabs);
    column->addWidget(m_tabBand);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("team-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("team-page"));
    m_pageColumn = new QVBoxLayout(m_page);
    m_people = new PlaceholderScreen(QStringLiteral("People"), QString(), m_page);
    m_pageColumn->addWidget(m_people);
    m_scroll->setWidget(m_page);
    column->addWidget(m_scroll, 1);

    // The direct call picks up a site that is already active. It stays last because siteChanged()
    // can reach showTab(), which uses the tabs' page, its column and the placeholder made above.
    reactive::listen(
        m_container, activeSiteProvider, this, [this](const auto &) { siteChanged(); }, false);
    siteChanged();
}

OnCallBoardView *TeamOnCallScreen::boardView() const
{
    return m_view;
}

void TeamOnCallScreen::setTab(TeamTab tab)
{
    // Setting the current tab again does nothing, so the board's section is not set anew.
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_tabs->setSelected(tabValue(tab));
    showTab();
}

void TeamOnCallScreen::siteChanged()
{
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    const QString slug = site ? site->slug : QString();
    // The name counts as well as the slug, because the board receives both only when it is made: a
    // renamed site needs a new board. Other changes to the site keep the old one.
    if (slug == m_siteSlug && (site ? site->name : QString()) == m_siteName)
        return;
    m_siteSlug = slug;
    m_siteName = site ? site->name : QString();
    // Another site: nothing the old view held is about it.
    if (m_view) {
        m_pageColumn->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs, so the QPointer would
        // not be null yet. Without this reset showTab() would take the old site's board for the
        // current one.
        m_view = nullptr;
    }
    showTab();
}

void TeamOnCallScreen::showTab()
{
    const bool board = m_tab != TeamTab::people && !m_siteSlug.isEmpty();
    const OnCallSection section =
        m_tab == TeamTab::escalation ? OnCallSection::escalation : OnCallSection::onCall;
    // The board is made on the first visit to an on-call tab with a site, so opening on People
    // does not build it. The width may still change after this; resizeEvent() passes the new form
    // factor on.
    if (board && !m_view) {
        m_view = new OnCallBoardView(m_container, m_siteSlug, m_siteName, section, formFactorFor(width()),
                                     m_go, m_page);
        m_pageColumn->addWidget(m_view);
    }
    if (m_view) {
        m_view->setSection(section);
        m_view->setVisible(board);
    }
    // This follows the tab alone: an on-call tab without a site shows neither the placeholder nor
    // a board.
    m_people->setVisible(m_tab == TeamTab::people);
}

void TeamOnCallScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const SolvaneFormFactor tier = formFactorFor(width());
    const int gutter = int(spacing().gutterFor(tier));
    m_tabBand->layout()->setContentsMargins(gutter, 0, gutter, int(spacing().sm));
    // Content no wider than a list page's, centred in the gutters.
    const int room = std::max(0, width() - 2 * gutter);
    // With a width of 1400, a gutter of 24 and a maximum of 1000, the room is 1352 and each side
    // gets 24 + 176 = 200, leaving 1000 for content. At 400 the room of 352 is under the maximum,
    // so the sides stay at 24. The tab band above keeps the plain gutter in both cases.
    const int side = gutter + std::max(0, (room - int(spacing().contentMaxWidth)) / 2);
    m_pageColumn->setContentsMargins(side, int(spacing().sm), side, int(spacing().xl));
    if (m_view)
        m_view->setFormFactor(tier);
}

} // namespace vo
