// The dashboard viewer's body: the toolbars, the grid of panel tiles, jumps,
// collapsed rows and the refresh (the frame around it is in dashboard_viewer_screen.cpp).

#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"

#include "app/core/config/device_preferences.h"
#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/panel_data.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/overlays/solvane_menu.h"
#include "app/design_system/tokens/spacing.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/dashboard_viewer/dashboard_summary.h"
#include "app/features/dashboard_viewer/dashboard_summary_strip.h"
#include "app/features/dashboard_viewer/dashboard_variable_bar.h"
#include "app/features/dashboard_viewer/focus_landing.h"
#include "app/features/dashboard_viewer/sections_picker.h"
#include "app/rendering/panels/bargauge_panel.h"
#include "lib/async/spawn.h"
#include "lib/reactive/widget_subscription.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vo {

namespace {

// A row's header as the viewer shows it: a click, Return or Space shows or
// hides the row's panels, as a row header does in Grafana. The header itself
// only draws.
class RowHeaderToggle final : public SolvaneControl {
public:
    // Wraps the drawn header in a control and takes it into its layout. The collapsed state is
    // fixed at construction and shows only in the spoken name, which tells what a press will do,
    // so a change of state needs a new toggle.
    RowHeaderToggle(QWidget *header, const QString &title, bool collapsed, std::function<void()> toggle)
    {
        setObjectName(QStringLiteral("dashboard-row-toggle"));
        setAccessibleName((collapsed ? QStringLiteral("Show section ") : QStringLiteral("Hide section ")) +
                          title);
        setRingRadius(elevation().radiusChip);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(header);
        setOnActivate(std::move(toggle));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Qt paints a parent before its children, so this tint lies beneath the header's own
        // drawing.
        if (!isHovered() && !isPressed())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), elevation().radiusChip,
                        withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }
};

// The row a panel sits in: a collapsed row holds its panels, an open one the
// panels that follow it up to the next row. None above every row.
const Panel *rowHolding(const Dashboard &dashboard, qint64 panelId)
{
    // For the panels p1, an open row A, p2 and a collapsed row B holding p3, p1 gives null, p2
    // gives A and p3 gives B. An unknown id and a row's own id give null too. The result points
    // into the dashboard passed in and must not outlive it.
    const Panel *row = nullptr;
    for (const Panel &p : dashboard.panels) {
        if (p.type == QLatin1String("row")) {
            row = &p;
            if (p.panels)
                for (const Panel &member : *p.panels)
                    if (member.id == panelId)
                        return &p;
            continue;
        }
        if (p.id == panelId)
            return row;
    }
    return nullptr;
}

} // namespace

// Replaces the whole body for a newly arrived dashboard. Row overrides, focus panel and landing
// live on the screen and carry over, while the listeners below are tied to m_content and end with
// it.
void DashboardViewerScreen::buildContent(const Dashboard &dashboard)
{
    m_dashboard = std::make_shared<const Dashboard>(dashboard);
    // Arriving at a panel inside a collapsed row opens the row, so that the
    // panel can be scrolled to and marked; once, so the user may close it again.
    if (m_focusPanel && !m_focusRowOpened) {
        if (const Panel *row = rowHolding(dashboard, *m_focusPanel); row && isRowCollapsed(m_overrides, *row))
            m_overrides = withRowCollapsed(m_overrides, *row, false);
        // Set even when no row had to be opened, so a later rebuild does not open one against the
        // user's wish.
        m_focusRowOpened = true;
    }
    if (m_content) {
        m_stack->removeWidget(m_content);
        // The old body lives on until the event loop deletes it, which is why it is taken out of
        // the stack first.
        m_content->deleteLater();
    }
    m_content = new QWidget(m_stack->parentWidget());
    m_content->setObjectName(QStringLiteral("dashboard-viewer-content"));
    m_content->setMaximumWidth(int(spacing().dashboardMaxWidth));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const DashboardKey k = key();
    const bool phone = width() < kDashboardProportionalMinWidth;
    // The layout choice is made once per build from the current width and kept in m_phone.
    m_phone = phone;
    const double least = spacing().sm; // the toolbar's margin, at least
    const double margin = phone ? least : dashboardPageMargin(spacing(), width(), least);
    // The main widget takes the spare width; without one a stretch does, which keeps the trailing
    // widget at the right edge.
    const auto toolbar = [&](QWidget *main, QWidget *trailing) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(int(margin), 0, int(margin), 0);
        row->setSpacing(int(spacing().sm));
        if (main)
            row->addWidget(main, 1);
        else
            row->addStretch(1);
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    };

    // Copies, because the sections button's callback keeps them after the dashboard reference is
    // gone.
    std::vector<Panel> rows;
    for (const Panel &p : dashboard.panels)
        if (p.type == QLatin1String("row"))
            rows.push_back(p);
    const bool pickable = !pickableVariables(&dashboard).empty();
    // The button is not made on every build, so the pointer must be cleared, or updateGrid() would
    // write to the button of the previous body.
    m_sections = nullptr;
    if (!rows.empty()) {
        // The count starts at 0 and is corrected by updateGrid() at the end of the build.
        m_sections = new SectionsButton(
            0, [this, rows] { openSections(rows); }, m_content);
        m_sections->setObjectName(QStringLiteral("dashboard-viewer-sections"));
    }
    QWidget *variables = pickable ? new DashboardVariableBar(m_container, k, m_content) : nullptr;
    m_strip = new DashboardSummaryStrip(
        m_container, k, phone, [this](qint64 id) { jumpTo(id); }, m_content);
    // Phones and dashboards with variables give the summary strip a line of its own. A wide
    // dashboard without variables lets it share one line with the sections button.
    if (phone) {
        if (pickable || m_sections)
            toolbar(variables, m_sections);
        toolbar(m_strip, nullptr);
    } else if (pickable) {
        toolbar(variables, m_sections);
        toolbar(m_strip, nullptr);
    } else {
        toolbar(m_strip, m_sections);
    }
    m_grid = new DashboardGrid([this](const Panel &panel) { return tileFor(panel); }, m_content);
    column->addWidget(m_grid, 1);
    // The guarded pointer covers a pull that fires after the screen is gone; the callback then
    // still has to return a task, so it returns one that ends at once.
    m_pull = new PullToRefresh(m_grid, [self = QPointer<DashboardViewerScreen>(this)]() -> QCoro::Task<> {
        if (self)
            return self->reload();
        return []() -> QCoro::Task<> { co_return; }();
    });
    m_stack->addWidget(m_content);

    // Bar gauges grow to their banks: their instrument row counts follow their data.
    m_bankRows.clear();
    // Each bar gauge gets a listener that reduces its frames to a row count, and every reported
    // count goes through m_bankRows into the grid.
    for (const Panel &panel : renderablePanels(dashboard)) {
        if (panel.type != QLatin1String("bargauge"))
            continue;
        // The selector outlives this loop and the temporary list it walks, so it needs its own
        // copy of the panel.
        const Panel p = panel;
        reactive::listen(
            m_container,
            panelDataProvider(PanelKey{k.siteId, k.uid, p.id})
                .select([p](const reactive::AsyncValue<PanelFrames> &v) {
                    const PanelFrames *frames = v.valueOrNull();
                    return frames ? std::optional<int>(BargaugePanel::instrumentRowCount(p, frames->value))
                                  : std::nullopt;
                }),
            m_content,
            [this, id = p.id](const std::optional<int> &rows) {
                // A gauge without data loses its entry, so the grid is not laid out with a count
                // from earlier frames.
                if (rows)
                    m_bankRows.insert(id, *rows);
                else
                    m_bankRows.remove(id);
                updateGrid();
            },
            true);
    }
    const auto gridChanged = [this](const auto &) { updateGrid(); };
    reactive::listen(m_container, dashboardDensityPrefProvider, m_content, gridChanged);
    reactive::listen(m_container, dashboardFillPrefProvider, m_content, gridChanged);
    // Gives the grid its inputs even when there is no bar gauge whose listener would do so.
    updateGrid();
}

// The one place where screen state reaches the grid: callers change m_overrides, m_landing or
// m_bankRows first and then call this. It gathers everything afresh each time, so calling it once
// too often changes nothing in the inputs.
void DashboardViewerScreen::updateGrid()
{
    if (!m_grid || !m_dashboard)
        return;
    DashboardGridInputs in;
    // The grid gets the panels both with the user's collapsed and opened rows applied and as the
    // dashboard defines them.
    in.panels = layoutPanels(m_dashboard, m_overrides);
    in.authoredPanels = layoutPanels(m_dashboard);
    in.density = resolveDashboardDensity(m_container.read(dashboardDensityPrefProvider), width());
    in.fill = m_container.read(dashboardFillPrefProvider);
    in.focusPanel = m_focusPanel;
    in.landing = m_landing;
    in.bankRowCounts = m_bankRows;
    m_grid->setInputs(std::move(in));
    if (m_sections) {
        int hidden = 0;
        // The condition adds 0 or 1 for each panel, so three rows with two collapsed give 2; other
        // panels add nothing.
        for (const Panel &p : m_dashboard->panels)
            hidden += p.type == QLatin1String("row") && isRowCollapsed(m_overrides, p);
        m_sections->setHiddenCount(hidden);
    }
}

// Called by the grid for each tile it builds, wrapping from the inside out: panel, row toggle,
// landing ring. Ring and collapsed state are decided here once, so a change to either shows only
// on a tile built anew.
QWidget *DashboardViewerScreen::tileFor(const Panel &panel)
{
    QWidget *tile = new DashboardPanelTile(m_container, key(), panel);
    if (panel.type == QLatin1String("row")) {
        const qint64 id = panel.id;
        tile = new RowHeaderToggle(tile, interpolatedPanel(m_container, key(), panel).title,
                                   panel.collapsed.value_or(false), [this, id] { toggleRow(id); });
    }
    // The panel the screen was opened for is ringed until the first jump. After arriving at panel
    // 7 and jumping to 12, a new tile for 12 gets the ring and a new one for 7 does not.
    if ((m_focusPanel && panel.id == *m_focusPanel && !m_landing) ||
        (m_landing && m_landing->panelId == panel.id))
        return new FocusLandingRing(tile);
    return tile;
}

void DashboardViewerScreen::toggleRow(qint64 rowId)
{
    if (!m_dashboard || !m_grid)
        return;
    QWidget *before = m_grid->tileOf(rowId);
    // Has to be read before the row changes, since the header that holds the focus is replaced by
    // then. Without any focus widget isAncestorOf() gets null and answers false.
    const bool hadFocus = before && before->isAncestorOf(QApplication::focusWidget());
    // setRowCollapsed() changes m_overrides and not the panels walked here, so the loop's list
    // stays as it is.
    for (const Panel &row : m_dashboard->panels)
        if (row.id == rowId && row.type == QLatin1String("row"))
            setRowCollapsed(rowId, !isRowCollapsed(m_overrides, row));
    // The header is built anew with its new state; the focus stays on it.
    if (QWidget *after = m_grid->tileOf(rowId); hadFocus && after)
        if (auto *toggle = after->findChild<SolvaneControl *>(QStringLiteral("dashboard-row-toggle")))
            toggle->setFocus(Qt::OtherFocusReason);
}

// Opens the collapsed row around the panel, records a new landing and has the grid laid out again.
// Overrides and landing must both be set before updateGrid(), which reads them.
void DashboardViewerScreen::jumpTo(qint64 panelId)
{
    if (!m_dashboard)
        return;
    // Stays empty for a panel outside every section or unknown to the summary; no row is opened
    // then, but the landing is still recorded.
    std::optional<qint64> section;
    for (const SummaryPanel &sp : summaryPanels(*m_dashboard))
        if (sp.panel.id == panelId) {
            section = sp.sectionId;
            break;
        }
    if (section)
        for (const Panel &row : m_dashboard->panels)
            if (row.id == *section && row.type == QLatin1String("row") && isRowCollapsed(m_overrides, row))
                m_overrides = withRowCollapsed(m_overrides, row, false);
    // The number rises with every jump, so two jumps in a row to the same panel give different
    // landings, 1 and then 2.
    m_landing = DashboardLanding{panelId, m_landing ? m_landing->number + 1 : 1};
    // A fresh ring for every jump, a second one to the same panel too.
    if (m_grid) {
        if (QWidget *old = m_grid->tileOf(panelId))
            old->deleteLater();
    }
    updateGrid();
}

// Shared by the header toggle and the sections picker. An id that belongs to no row leaves the
// overrides unchanged.
void DashboardViewerScreen::setRowCollapsed(qint64 rowId, bool collapsed)
{
    if (!m_dashboard)
        return;
    for (const Panel &row : m_dashboard->panels)
        if (row.id == rowId && row.type == QLatin1String("row"))
            m_overrides = withRowCollapsed(m_overrides, row, collapsed);
    updateGrid();
}

void DashboardViewerScreen::openSections(std::vector<Panel> rows)
{
    // The picker runs as a task of its own and may outlast the screen. The callbacks that need the
    // screen therefore check a guarded pointer, while the counts use only the container, which
    // must live longer than the picker.
    reactive::Container *c = &m_container;
    const DashboardKey k = key();
    QPointer<DashboardViewerScreen> self(this);
    SectionCountsFor countsFor = [c, k](const Panel &row) {
        return c->read(sectionCountsProvider(k)).of(row.id);
    };
    // Reads the overrides at each call, so the picker sees a row it has just changed. With the
    // screen gone, each row counts as open.
    IsRowCollapsed collapsed = [self](const Panel &row) {
        return self && isRowCollapsed(self->m_overrides, row);
    };
    SetRowCollapsed set = [self](const Panel &row, bool value) {
        if (self)
            self->setRowCollapsed(row.id, value);
    };
    async::spawn(
        showSectionsPicker(this, std::move(countsFor), std::move(collapsed), std::move(set), std::move(rows)),
        QStringLiteral("sections-picker"));
}

PullToRefresh *DashboardViewerScreen::pullToRefresh() const
{
    return m_pull;
}

// Starts the refresh through the pull control, whose callback is reload(), instead of calling
// reload() directly.
void DashboardViewerScreen::refresh()
{
    if (!m_pinned || !m_dashboard || !m_pull)
        return;
    m_pull->trigger();
}

QCoro::Task<> DashboardViewerScreen::reload()
{
    // Checked here as well as in refresh(), because a pull by hand reaches this method without
    // passing through there.
    if (!m_pinned || !m_dashboard)
        co_return;
    auto &range = m_container.notifier(timeRangeProvider);
    // A relative range is set again with the length it already has; an absolute one is left alone.
    // This comes before the panel reads below, so that they start from the updated range.
    if (range.relativeLength())
        range.setRelative(std::chrono::milliseconds(m_container.read(timeRangeProvider).durationMs()));
    const DashboardKey k = key();
    // Both variants of the consolidated query are dropped before the panel loop starts any read,
    // so no panel is reloaded while an old result is still held there.
    m_container.invalidate(solvaneQueryDataProvider(ConsolidatedKey{k.siteId, k.uid, true}));
    m_container.invalidate(solvaneQueryDataProvider(ConsolidatedKey{k.siteId, k.uid, false}));
    // Only panels a tile has shown reload; the others load when they appear.
    std::vector<async::SharedTask<PanelFrames>> reloads;
    for (const Panel &panel : renderablePanels(*m_dashboard)) {
        const auto member = panelDataProvider(PanelKey{k.siteId, k.uid, panel.id});
        if (!member.findIn(m_container))
            continue;
        m_container.invalidate(member);
        // Reading the future starts the load. All loads are started before the first one is
        // awaited, so they run side by side and the refresh lasts about as long as the slowest.
        reloads.push_back(m_container.read(member.future()));
    }
    // A panel that fails shows it in its tile; the refresh still ends.
    for (const async::SharedTask<PanelFrames> &task : reloads) {
        // Caught for each task, so one failure does not end the refresh while other panels are
        // still loading. From the first wait on only the local list is used and no member, so the
        // rest does not depend on the screen still existing.
        try {
            co_await task;
        } catch (...) {
        }
    }
}

} // namespace vo
