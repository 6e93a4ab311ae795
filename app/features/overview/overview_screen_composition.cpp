/*
 * Lays out the overview page as one scrolling column and keeps it in step with the providers it
 * listens to. The constructor builds the long-lived widgets; rebuild() places them, then derives
 * group cards, trends and dimming from one read of the snapshot, and listeners call it again on
 * change. Resizing goes through applyWidth(), which stores the new metrics before it restyles or
 * rebuilds, because the build steps read m_metrics. Group cards and trends stay in place while
 * what they were built from is unchanged, so a new snapshot need not recreate them.
 */
#include "app/features/overview/overview_screen.h"

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/features/alerts/alerts_landing.h"
#include "app/features/commands/commands_card.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/drill_location.h"
#include "app/features/overview/group_grid.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/health_details_sheet.h"
#include "app/features/overview/hero_stat_strip.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/system_group.h"
#include "app/features/overview/threshold_breach_band.h"
#include "app/features/overview/trend_band.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vo::overview {

namespace {

constexpr double kTrendTileHeight = 240;
constexpr std::chrono::milliseconds kFreshnessFade{200};

// One group card with the group gap below it.
QWidget *gapBelow(QWidget *card, double gap)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    // The cast drops the fraction: a gap of 12.5 leaves 12 pixels.
    column->setContentsMargins(0, 0, 0, int(gap));
    column->setSpacing(0);
    column->addWidget(card);
    return holder;
}

} // namespace

// Dims the composition by laying the screen's background over it at the
// opacity's complement, which looks as the content at that opacity would. A
// widget of its own above the scroll area: an opacity effect on the scrolled
// content leaves faded copies behind at every scroll step.
class FreshnessVeil final : public ThemedWidget {
public:
    // Starts hidden, and lets clicks through to the page below even while it dims.
    explicit FreshnessVeil(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("composition-freshness"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(this);
        hide();
    }
    // An opacity of 0.6 gives a veil of 0.4. An opacity of 1.0 or more gives 0, which hides the
    // widget, so nothing is painted over a page at full strength.
    void setContentOpacity(double opacity)
    {
        const double veil = std::clamp(1.0 - opacity, 0.0, 1.0);
        if (veil == m_veil)
            return;
        m_veil = veil;
        setVisible(veil > 0);
        // The veil covers the scroll area only while it is the topmost sibling.
        if (veil > 0)
            raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        QColor color = colors().background;
        color.setAlphaF(float(m_veil));
        p.fillRect(event->rect(), color);
    }

private:
    // Alpha of the background laid over the page: 0 leaves it untouched, 1 covers it completely.
    double m_veil = 0;
};

OverviewComposition::OverviewComposition(reactive::Container &container, QString siteSlug,
                                         QString dashboardUid, std::shared_ptr<const Dashboard> dashboard,
                                         bool offline, Go go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_slug(std::move(siteSlug)),
      m_uid(std::move(dashboardUid)), m_dashboard(std::move(dashboard)), m_offline(offline),
      m_go(std::move(go))
{
    setObjectName(QStringLiteral("overview-composition"));
    // The widget has no final width yet. These metrics give the children a form factor to start
    // with, and applyWidth() replaces them on resize.
    m_metrics = commandCenterMetricsFor(width(), spacing());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("overview-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("overview-page"));
    m_list = new QVBoxLayout(m_page);
    m_list->setSpacing(0);
    m_scroll->setWidget(m_page);

    m_hero = new KardelHero(m_page);
    m_hero->setObjectName(QStringLiteral("overview-hero"));
    m_hero->setLayout(KardelHeroLayout::commandCenter);
    m_hero->setOnVerdictTap([this] { m_go(QStringLiteral("/alerts")); });
    m_hero->setOnViewDetails([this] { openHealthDetails(); });
    // Builds a stat strip for whichever arrangement the hero passes in. The callbacks capture
    // this, so the strip must not outlive the composition.
    m_hero->setStatsBuilder([this](HeroStatsArrangement arrangement) -> QWidget * {
        HeroStatStripActions actions;
        actions.onCritical = [this] { m_go(alerts::alertsLandingLocation(alerts::AlertsLanding::critical)); };
        actions.onBreaches = [this] { m_go(alerts::alertsLandingLocation(alerts::AlertsLanding::breaches)); };
        actions.onHealth = [this] { openHealthDetails(); };
        return new HeroStatStrip(m_container, arrangement, std::move(actions));
    });
    m_list->addWidget(m_hero);
    // This spacer takes a layout index of its own, which rebuild() counts on when it places the
    // alarm band two after the hero.
    m_list->addSpacing(int(spacing().xs));

    // From here to the groups, widgets are created without being added to the list. They must
    // exist before rebuild() runs below, since its first run inserts them.
    m_breaches = new ThresholdBreachBand(m_container, m_metrics.formFactor, m_go, m_page);
    m_breaches->setObjectName(QStringLiteral("threshold-breach-band"));
    m_commands = new CommandsCard(m_container, m_slug, m_metrics.formFactor, m_page);

    OverviewSectionHeaderProps header;
    header.title = QStringLiteral("SYSTEM GROUPS");
    header.tone = CountTone::neutral;
    m_groupsHeader = new OverviewSectionHeader(header, m_page);
    m_groupsHeader->setObjectName(QStringLiteral("system-groups-header"));
    m_groups = new FlipResort(m_page);
    m_groups->setObjectName(QStringLiteral("system-groups"));

    rebuild(); // places the alarm band, then the rest in order

    // The new value is ignored because rebuild() reads these three providers from the container
    // itself.
    const auto changed = [this](const auto &) { rebuild(); };
    reactive::listen(m_container, overviewSnapshotProvider, this, changed, false);
    reactive::listen(m_container, alarmConditionsProvider, this, changed, false);
    reactive::listen(m_container, timeRangeProvider, this, changed, false);
    // From here on the listeners feed the hero directly. It keeps its place in the list, so new
    // state, samples or window need no rebuild.
    reactive::listen(m_container, overviewHeroStateProvider, this,
                     [this](const KardelHeroState &state) { m_hero->setState(state); });
    reactive::listen(m_container, alarmConditionsProvider, this, [this](const AlarmConditionsPtr &conditions) {
        // Without conditions the note is set to an empty string, so a count from earlier does not
        // linger.
        m_hero->setVerdictNote(conditions ? heroCountsNote(*conditions) : QString());
    });
    reactive::listen(m_container, overviewHealthTimelineProvider, this,
                     [this](const HealthSamples &samples) { m_hero->setSamples(samples); });
    reactive::listen(m_container, timeRangeProvider, this,
                     [this](const TimeRange &range) { m_hero->setWindow(range.from, range.to); });
}

// Defined here, where ControlAnimation is a complete type, as deleting the one held by m_opacity
// requires.
OverviewComposition::~OverviewComposition() = default;

// Shared by the hero's details action and the health figure in its stat strip. The sheet is handed
// to async::spawn, so the caller does not wait for it.
void OverviewComposition::openHealthDetails()
{
    async::spawn(showHealthDetails(this, m_container), QStringLiteral("overview health details"));
}

void OverviewComposition::drill() const
{
    m_go(dashboardDrillLocation(m_uid));
}

// Takes the dashboard uid from the caller instead of using m_uid, so an alarm can lead to a panel
// on another dashboard.
void OverviewComposition::drillPanel(const QString &uid, std::optional<qint64> panelId) const
{
    m_go(dashboardDrillLocation(uid, panelId));
}

void OverviewComposition::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    rebuild();
}

// Compares pointers, not contents: an equal dashboard in a new object still triggers a rebuild.
void OverviewComposition::setDashboard(std::shared_ptr<const Dashboard> dashboard)
{
    if (dashboard == m_dashboard)
        return;
    m_dashboard = std::move(dashboard);
    rebuild();
}

// The value the fade has reached at this moment, not the one it is heading for. It is 1.0 until
// syncOpacity() has created the animation.
double OverviewComposition::contentOpacity() const
{
    return m_opacity ? m_opacity->value() : 1.0;
}

// Safe to repeat: it runs from the constructor, the setters, the listeners and applyWidth(), and
// each step compares with what is already there. It has to stay on m_metrics, m_dashboard and the
// container for its input, because callers pass nothing in.
void OverviewComposition::rebuild()
{
    // The list in order: banner, hero, gap, alarm band, breach band,
    // commands, group header and groups, trends. Widgets that stay keep their place.
    if (m_offline && !m_banner) {
        m_banner = new OverviewOfflineBanner(m_page);
        // Inserting at 0 shifts the other items down by one. The inserts below look their
        // neighbours up with indexOf(), so they come out right with or without a banner.
        m_list->insertWidget(0, m_banner);
    } else if (!m_offline && m_banner) {
        // deleteLater() waits for the event loop, so the banner is hidden first to vanish at once.
        // Clearing the pointer lets the next offline spell create a new one.
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    // True on the first run only, so the fixed widgets are inserted once. Later form factor
    // changes reach them through applyWidth().
    if (!m_alarms) {
        AlarmBandProps props;
        props.dashboardUid = m_uid;
        props.layout = AlarmBandLayout::ledger;
        props.formFactor = m_metrics.formFactor;
        props.onDrill = [this] { drill(); };
        props.onDrillPanel = [this](const QString &uid, std::optional<qint64> panelId) {
            drillPanel(uid, panelId);
        };
        props.go = m_go;
        m_alarms = new AlarmBand(m_container, std::move(props), m_page);
        m_alarms->setObjectName(QStringLiteral("alarm-band"));
        // Without a banner the hero is at 0 and its gap at 1, so the band goes to 2; with a banner
        // it goes to 3. Each widget after it is placed right behind the one before.
        m_list->insertWidget(m_list->indexOf(m_hero) + 2, m_alarms); // after the hero and its gap
        m_list->insertWidget(m_list->indexOf(m_alarms) + 1, m_breaches);
        m_list->insertWidget(m_list->indexOf(m_breaches) + 1, m_commands);
        m_list->insertWidget(m_list->indexOf(m_commands) + 1, m_groupsHeader);
        m_list->insertWidget(m_list->indexOf(m_groupsHeader) + 1, m_groups);
    }
    // Read and promoted once for the groups, the trends and the dimming.
    const OverviewSnapshotPtr snapshot = m_container.read(overviewSnapshotProvider);
    const std::shared_ptr<const CcGroups> composed = composeOverviewCached(m_container, m_dashboard);
    // Copies the list but shares the groups in it. rebuildGroups() identifies a group by its
    // address, so the objects must stay the same.
    const CcGroups groups = composed ? *composed : CcGroups{};
    const CcGroups promoted = promoteGroups(groups, snapshot.get());
    rebuildGroups(snapshot.get(), groups, promoted);
    rebuildTrends(promoted);
    syncOpacity(snapshot.get());
}

// Uses two orders: groups gives each card a lasting key, promoted gives the order on screen.
void OverviewComposition::rebuildGroups(const OverviewSnapshot *snap, const CcGroups &groups,
                                        const CcGroups &promoted)
{
    const AlarmConditionsPtr conditions = m_container.read(alarmConditionsProvider);
    // Keys come from the position before promotion. A group composed third keeps the key "group-2"
    // even when promotion shows it first, so its card is found again and moves instead of being
    // rebuilt.
    std::unordered_map<const CcGroup *, int> compositionIndex;
    for (std::size_t i = 0; i < groups.size(); ++i)
        compositionIndex.emplace(groups[i].get(), int(i));

    // Groups without tile slots get no card and do not count in the header. Their charts can still
    // appear in the trends, which are collected from promoted.
    CcGroups tileGroups;
    for (const CcGroupPtr &g : promoted)
        if (!g->tileSlots().empty())
            tileGroups.push_back(g);

    m_groupsHeader->setVisible(!tileGroups.empty());
    // Starts from the current props so that the title and tone set in the constructor survive.
    OverviewSectionHeaderProps header = m_groupsHeader->props();
    header.formFactor = m_metrics.formFactor;
    header.count = int(tileGroups.size());
    header.caption = groupsHeaderNote(tileGroups, snap);
    header.liveRegion = false;
    // Skips the update when nothing visible changed. A further field that varies here must join
    // this comparison, or its changes would not reach the header.
    if (!(header.count == m_groupsHeader->props().count &&
          header.caption == m_groupsHeader->props().caption &&
          header.formFactor == m_groupsHeader->props().formFactor))
        m_groupsHeader->setProps(header);

    const bool compact = m_metrics.formFactor == SolvaneFormFactor::compact;
    QList<FlipResortChild> children;
    for (const CcGroupPtr &group : tileGroups) {
        // at() throws for an unknown address, so promoteGroups() may reorder groups but must
        // return the same objects.
        const QString key = QStringLiteral("group-") + QString::number(compositionIndex.at(group.get()));
        const GroupHealth health = snap ? groupHealthOf(*group, snap) : GroupHealth{};
        const bool counted = health.alarms > 0 || health.warnings > 0;
        // Needs a snapshot, no counted alarm or warning, and no healthy reading. One healthy panel
        // among silent ones is enough to clear it, and before the first snapshot the group is not
        // reported as lacking data.
        const bool noData = snap && !counted && !groupHasHealthyReading(*group, *snap);
        SystemGroupProps props;
        props.title = group->title;
        props.health = health;
        props.collapsible = !compact;
        props.showStatusPill = snap != nullptr;
        props.noData = noData;
        props.note = conditions ? groupWhyFlagged(*group, snap, *conditions) : std::nullopt;
        props.healthBorder = true;

        // The row is the holder made by gapBelow(), so the card has to be looked up among its
        // children.
        QWidget *holder = m_groups->row(key);
        auto *card = holder ? holder->findChild<SystemGroup *>() : nullptr;
        // The key alone is not enough: after a new composition the same index can belong to a
        // different group. The grid was also built for one compact setting, so a change of either
        // calls for a new card.
        const bool sameGroup = card &&
                               card->property("vo-group").value<quintptr>() == quintptr(group.get()) &&
                               card->property("vo-compact").toBool() == compact;
        if (!sameGroup) {
            props.body = makeGroupGrid(*group, compact);
            card = new SystemGroup(std::move(props));
            card->setObjectName(key);
            // Stored on the card for the comparison above on the next run. The address is only
            // compared, not dereferenced.
            card->setProperty("vo-group", QVariant::fromValue(quintptr(group.get())));
            card->setProperty("vo-compact", compact);
            holder = gapBelow(card, m_metrics.groupGap);
        } else {
            card->setProps(std::move(props)); // no body: the grid stays
        }
        children.append({key, holder});
    }
    // The list holds new and reused holders alike, in promoted order, so this one call covers
    // additions, moves and removals.
    m_groups->setChildren(children);
}

// Runs only for a new card. The tiles therefore keep the slots, slug and uid they were built with
// until their card is replaced.
QWidget *OverviewComposition::makeGroupGrid(const CcGroup &group, bool compact)
{
    GroupGridProps props;
    props.slotList = group.tileSlots();
    props.compact = compact;
    props.tileBuilder = [this](const CcSlotPtr &slot) -> QWidget * {
        SlotTileProps tileProps;
        tileProps.slot = slot;
        tileProps.siteSlug = m_slug;
        tileProps.dashboardUid = m_uid;
        tileProps.onDrill = [this] { drill(); };
        auto *tile = new SlotTile(m_container, std::move(tileProps));
        // The key names site, dashboard and panel instead of the widget, so a tile rebuilt for the
        // same panel carries the same key.
        return new ArrivalFade(m_container, tile, ArrivalFade::Key{m_slug, m_uid, slot->panel.id});
    };
    auto *grid = new GroupGrid(std::move(props));
    NestedSurfaceScope::mark(grid);
    return grid;
}

// Charts follow the promoted order, so a promotion that reorders them also changes the signature
// below and replaces the band.
void OverviewComposition::rebuildTrends(const CcGroups &promoted)
{
    std::vector<CcSlotPtr> charts;
    QStringList ids;
    for (const CcGroupPtr &g : promoted)
        for (const CcSlotPtr &slot : g->slotList)
            if (slot->kind() == CcSlotKind::chart) {
                charts.push_back(slot);
                ids.append(QString::number(slot->panel.id));
            }
    const QString note = trendNoteFor(m_container.read(timeRangeProvider), int(charts.size()));
    const bool compact = m_metrics.formFactor == SolvaneFormFactor::compact;
    // A signature of what the trends show. Panels 4 and 9 in two columns give "band|note|2|4,9",
    // with the real note in place; a new time range that changes the note, or a switch to compact,
    // yields a different string.
    const QString shown = charts.empty()
                              ? QString()
                              : QStringLiteral("%1|%2|%3|%4")
                                    .arg(compact ? QStringLiteral("link") : QStringLiteral("band"), note)
                                    .arg(m_metrics.trendColumns)
                                    .arg(ids.join(u','));
    if (shown == m_trendsShown && (m_trends || charts.empty()))
        return;
    m_trendsShown = shown;
    if (m_trends) {
        // Hidden at once because deletion waits for the event loop; otherwise old and new trends
        // could show together.
        m_trends->hide();
        m_trends->deleteLater();
        m_trends = nullptr;
    }
    if (charts.empty())
        return;
    // A compact page gets a link to the dashboard in place of the charts.
    if (compact) {
        m_trends = new TrendsLink(
            note, [this] { drill(); }, m_page);
    } else {
        TrendBandProps props;
        OverviewSectionHeaderProps header;
        header.title = QStringLiteral("TRENDS");
        header.formFactor = m_metrics.formFactor;
        header.tone = CountTone::neutral;
        header.caption = note;
        header.liveRegion = false;
        props.header = header;
        props.showHeader = true;
        props.chartSlots = std::move(charts);
        props.siteSlug = m_slug;
        props.dashboardUid = m_uid;
        props.columns = m_metrics.trendColumns;
        props.tileHeight = kTrendTileHeight;
        m_trends = new TrendBand(m_container, std::move(props), m_page);
        m_trends->setObjectName(QStringLiteral("trend-band"));
    }
    // Trends are last in the list, so appending is enough and no index is needed.
    m_list->addWidget(m_trends);
}

// Called on each rebuild. It sets a target and leaves the moving to the animation, whose callback
// passes each value to the veil.
void OverviewComposition::syncOpacity(const OverviewSnapshot *snapshot)
{
    const double target = compositionOpacityFor(snapshot != nullptr, snapshot && snapshot->isStale,
                                                ControlAnimation::animationsEnabled());
    if (!m_opacity) {
        // The veil must exist before the animation, since the callback writes to it. The animation
        // starts at 1.0, so a first target below that fades down from the full page.
        m_veil = new FreshnessVeil(this);
        m_veil->setGeometry(rect());
        m_opacity = std::make_unique<ControlAnimation>(
            [this] { m_veil->setContentOpacity(m_opacity->value()); }, 1.0);
    }
    // Compares with the target, not the current value, so a rebuild halfway through a fade does
    // not restart it.
    if (target == m_opacity->target())
        return;
    if (ControlAnimation::animationsEnabled())
        m_opacity->animateTo(target, kFreshnessFade);
    else
        m_opacity->jumpTo(target);
}

void OverviewComposition::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    // The veil is in no layout, so its size has to follow the composition by hand.
    if (m_veil)
        m_veil->setGeometry(rect());
    applyWidth();
}

// Runs on every resize, so the costly steps are guarded by comparisons with the previous metrics;
// only the page margins are set each time.
void OverviewComposition::applyWidth()
{
    const CommandCenterMetrics next = commandCenterMetricsFor(width(), spacing());
    const CommandCenterMetrics before = m_metrics;
    // Must be stored before the rebuild() at the end, which reads the form factor and columns from
    // it.
    m_metrics = next;
    const QMarginsF pad = next.pagePadding;
    m_list->setContentsMargins(int(std::round(pad.left())), int(std::round(pad.top())),
                               int(std::round(pad.right())), int(std::round(pad.bottom())));
    if (next.formFactor != before.formFactor) {
        if (m_alarms)
            m_alarms->setFormFactor(next.formFactor);
        m_breaches->setFormFactor(next.formFactor);
        m_commands->setFormFactor(next.formFactor);
    }
    if (next.groupColumns != before.groupColumns || next.contentWidth != before.contentWidth ||
        next.formFactor != before.formFactor) {
        const int columns = next.groupColumns;
        const double gap = next.groupGap;
        // Going from one column to two installs the builder, going back removes it, and staying at
        // one leaves the groups alone.
        if (columns > 1) {
            // Captures columns and gap by value because the builder can run after this function
            // has returned.
            m_groups->setBuilder([columns, gap](QWidget *host, const QList<QWidget *> &items) {
                auto *rows = dynamic_cast<ColumnRowsLayout *>(host->layout());
                if (!rows) {
                    // A widget holds one layout at a time, so the old one must go before the new
                    // one can be installed.
                    delete host->layout();
                    rows = new ColumnRowsLayout(columns, gap, host);
                }
                // Empties a reused layout before refilling it in the new order. Deleting a layout
                // item leaves its widget alive.
                while (QLayoutItem *item = rows->takeAt(0))
                    delete item;
                rows->setColumns(columns);
                for (QWidget *item : items)
                    rows->addWidget(item);
            });
        } else if (before.groupColumns > 1) {
            m_groups->setBuilder({});
        }
    }
    // A change in content width alone stops short of this, so dragging the window edge rebuilds
    // only when a column count or the form factor changes.
    if (next.formFactor != before.formFactor || next.groupColumns != before.groupColumns ||
        next.trendColumns != before.trendColumns)
        rebuild();
}

} // namespace vo::overview
