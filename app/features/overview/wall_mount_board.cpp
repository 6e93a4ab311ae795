/*
 * Builds the wall board, a head with the hero and the stat cluster above a scrolled body of cards,
 * and keeps it current. Provider changes and resizes ask for a rebuild, and requests made in the
 * same turn of the event loop share one. The rebuild reads the providers afresh, plans the body,
 * and compares keys, shapes and row plans with those of the last pass, so that cards which still
 * fit are kept and only given new readings. The head is laid out apart from this, when the window
 * crosses between wide and narrow.
 */
#include "app/features/overview/wall_mount_board.h"

#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/flip_resort.h"
#include "app/design_system/components/instruments/kardel_hero.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/board_eruption.h"
#include "app/features/overview/board_packing.h"
#include "app/features/overview/board_type_scale.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/stat_cluster.h"
#include "app/features/overview/trend_band.h"
#include "app/features/overview/wall_board_model.h"
#include "app/routing/app_router_provider.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vo::overview {

namespace {

// Board geometry, in logical pixels.
constexpr int kHeadHeight = 282;
constexpr int kHeadGap = 16;
constexpr int kHeadStackGap = 12;
constexpr int kClusterWidth = 296;
constexpr int kBodyGap = 12;
constexpr int kFieldFoot = 8;
constexpr double kBodyTextScale = 1.3;
constexpr int kBoardTrendColumns = 2;
constexpr double kBoardTrendTileHeight = 170;

// Without a callback, navigation goes through the router, which is read at each call and not once
// here; with no router the call does nothing. The fallback holds the container by reference, so
// the container must outlive it.
std::function<void(const QString &)> goOrRouter(reactive::Container &container,
                                                std::function<void(const QString &)> go)
{
    if (go)
        return go;
    return [&container](const QString &location) {
        if (const auto router = container.read(appRouterProvider))
            router->go(location);
    };
}

} // namespace

// Named, not anonymous: the board's Impl, which the whole program may see,
// holds them.
namespace wall_mount_board_detail {

// A card on show and the shape it was built for.
struct CardState {
    BoardCardShape shape;
    // Null in a default CardState, which is how the rebuild recognises a key that has no card yet.
    QWidget *widget = nullptr;
};

// The body: alarm band, the packed cards and the trend band, scrolled as one.
class BoardField final : public QWidget {
public:
    explicit BoardField(QWidget *parent = nullptr) : QWidget(parent)
    {
        // The height depends on the width, because cards and tiles wrap; the policy lets an
        // enclosing layout ask for it.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, kFieldFoot);
        // Each row of cards carries its own gap below.
        column->setSpacing(0);
        cards = new FlipResort;
        column->addWidget(cards);
        // Takes up the height left over in a tall viewport, so the cards are not stretched to fill
        // it.
        column->addStretch(1);
    }
    QVBoxLayout *column;
    FlipResort *cards;
};

} // namespace wall_mount_board_detail

using wall_mount_board_detail::BoardField;
using wall_mount_board_detail::CardState;

struct WallMountBoard::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    QString siteSlug;
    QString dashboardUid;
    std::shared_ptr<const Dashboard> dashboard;
    std::function<void(const QString &)> go;
    std::function<void()> drill;

    OverviewSnapshotPtr snapshot;
    AlarmConditionsPtr conditions;

    QVBoxLayout *outer = nullptr;
    QWidget *head = nullptr;
    KardelHero *hero = nullptr;
    WallMountHeroTheme *heroTheme = nullptr;
    StatCluster *cluster = nullptr;
    // Unset until the first head layout, so that pass always sees a difference and builds the
    // head, even when it is narrow.
    std::optional<bool> headWide;
    QScrollArea *scroll = nullptr;
    BoardField *field = nullptr;
    AlarmBand *alarmBand = nullptr;
    TrendBand *trendBand = nullptr;
    // The slots the present trend band was built from, compared on each rebuild to tell whether it
    // still fits.
    std::vector<CcSlotPtr> trendSlots;

    QHash<QString, CardState> cards;
    QStringList order;
    std::vector<EqualHeightRow *> rows;
    // The rows of the current order.
    std::vector<BoardRowPlan> rowPlan;
    int bodyWidth = 0;
    bool rebuildPending = false;
};

WallMountBoard::WallMountBoard(reactive::Container &container, QString siteSlug, QString dashboardUid,
                               std::shared_ptr<const Dashboard> dashboard,
                               std::function<void(const QString &)> go, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    m->siteSlug = std::move(siteSlug);
    m->dashboardUid = std::move(dashboardUid);
    m->dashboard = std::move(dashboard);
    setObjectName(QStringLiteral("wall-mount-board"));
    // Resolved before the drill action and the verdict tap are made, since both are handed the
    // finished callback.
    m->go = goOrRouter(container, std::move(go));
    m->drill = dashboardDrill(container, m->dashboardUid, std::nullopt, m->go);

    m->outer = new QVBoxLayout(this);
    m->outer->setContentsMargins(kSideInset, 0, kSideInset, 0);
    m->outer->setSpacing(kBodyGap);

    m->head = new QWidget;
    m->hero = new KardelHero;
    m->hero->setObjectName(QStringLiteral("board-hero"));
    m->hero->setLayout(KardelHeroLayout::signature);
    m->hero->setWallMount(true);
    const auto goAlerts = m->go;
    m->hero->setOnVerdictTap([goAlerts] { goAlerts(QStringLiteral("/alerts")); });
    m->heroTheme = new WallMountHeroTheme(m->hero);
    m->outer->addWidget(m->head);

    m->field = new BoardField;
    m->scroll = new QScrollArea;
    m->scroll->setObjectName(QStringLiteral("board-scroll"));
    m->scroll->setFrameShape(QFrame::NoFrame);
    m->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field follows the viewport's width, so it wraps to the room there is; sideways scrolling
    // is off.
    m->scroll->setWidgetResizable(true);
    m->scroll->setWidget(m->field);
    m->scroll->viewport()->setAutoFillBackground(false);
    m->field->setAutoFillBackground(false);
    // The stretch of 1 gives the body the height that the head leaves.
    m->outer->addWidget(new BoardTextScale(kBodyTextScale, m->scroll), 1);

    // Deals the cards out to rows by the current row plan, whose counts must add up to the items.
    // Existing rows are used again by position; new ones are added only when the plan is longer
    // than before.
    m->field->cards->setBuilder([this](QWidget *host, const QList<QWidget *> &items) {
        auto *column = qobject_cast<QVBoxLayout *>(host->layout());
        if (!column) {
            column = new QVBoxLayout(host);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(kBoardGap);
        }
        int next = 0;
        std::size_t r = 0;
        for (; r < m->rowPlan.size(); ++r) {
            const BoardRowPlan &plan = m->rowPlan[r];
            if (r == m->rows.size()) {
                auto *row = new EqualHeightRow(host);
                column->addWidget(row);
                m->rows.push_back(row);
            }
            m->rows[r]->setCards(items.mid(next, plan.count), plan.textKeys, plan.flex);
            // With counts of 3 and 2, the first row takes items 0 to 2 and the second 3 and 4.
            next += plan.count;
        }
        // Surplus rows go last, after the remaining rows have been handed their cards, because
        // deleting a widget deletes its children too.
        while (m->rows.size() > r) {
            delete m->rows.back();
            m->rows.pop_back();
        }
        // Each row has 12 px below it.
        column->setContentsMargins(0, 0, 0, m->rows.empty() ? 0 : kBoardGap);
    });

    // The new value is ignored: a rebuild reads all the providers itself, so one callback serves
    // every listener here.
    const auto later = [this](const auto &) { scheduleRebuild(); };
    reactive::listen(container, overviewSnapshotProvider, this, later, false);
    reactive::listen(container, alarmConditionsProvider, this, later, false);
    reactive::listen(container, overviewHeroStateProvider, this, later, false);
    reactive::listen(container, overviewHealthTimelineProvider, this, later, false);
    reactive::listen(container, timeRangeProvider, this, later, false);

    m->cluster = nullptr;
    // The first pass runs directly and is not queued, so the board has its content when the
    // constructor returns. The head comes first, since it places the hero that the rebuild fills.
    relayoutHead();
    rebuild();
}

WallMountBoard::~WallMountBoard() = default;

bool WallMountBoard::headIsWide() const
{
    return m->headWide.value_or(false);
}

QWidget *WallMountBoard::hero() const
{
    return m->hero;
}

QWidget *WallMountBoard::statCluster() const
{
    return m->cluster;
}

QScrollArea *WallMountBoard::scrollArea() const
{
    return m->scroll;
}

FlipResort *WallMountBoard::cards() const
{
    return m->field->cards;
}

QWidget *WallMountBoard::alarmBand() const
{
    return m->alarmBand;
}

QWidget *WallMountBoard::trendBand() const
{
    return m->trendBand;
}

int WallMountBoard::bodyWidth() const
{
    return m->bodyWidth;
}

void WallMountBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The head is switched at once and the body is queued, so a run of resize events does not
    // repack the cards each time.
    relayoutHead();
    scheduleRebuild();
}

bool WallMountBoard::event(QEvent *event)
{
    // The head follows the window's width.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        relayoutHead();
    return QWidget::event(event);
}

void WallMountBoard::scheduleRebuild()
{
    // Five provider changes before the event loop runs again lead to one rebuild.
    if (m->rebuildPending)
        return;
    m->rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change arriving while it runs can queue
            // another one. With the board as the call's context, Qt drops the queued call if the
            // board is destroyed first.
            m->rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void WallMountBoard::relayoutHead()
{
    const QWidget *win = window();
    // The board's own width serves when it is the top-level widget, as it is when built without a
    // parent.
    const int windowWidth = win && win != this ? win->width() : width();
    const bool wide = headIsWideFor(windowWidth);
    // Past this point the head is taken apart, so plain resizes on the same side of the limit must
    // stop here.
    if (m->headWide == wide)
        return;
    m->headWide = wide;

    // Take the hero out before the old head layout goes.
    m->heroTheme->setParent(nullptr);
    // The cluster takes its axis in the constructor, so a change of direction needs a new one. On
    // the first pass this deletes null, which does nothing.
    delete m->cluster;
    m->cluster =
        new StatCluster(m->container, wide ? StatCluster::Axis::vertical : StatCluster::Axis::horizontal);
    m->cluster->setObjectName(QStringLiteral("board-stat-cluster"));
    // A widget holds one layout at a time, so the old one has to go before the new one is made on
    // the head.
    delete m->head->layout();

    if (wide) {
        auto *row = new QHBoxLayout(m->head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kHeadGap);
        row->addWidget(m->heroTheme, 1);
        row->addWidget(m->cluster);
        m->cluster->setFixedWidth(kClusterWidth);
        // Sets both the minimum and the maximum height; the narrow branch has to lift both again,
        // or the stacked head would stay at this height.
        m->head->setFixedHeight(kHeadHeight);
        m->heroTheme->setMinimumHeight(0);
    } else {
        auto *col = new QVBoxLayout(m->head);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(kHeadStackGap);
        col->addWidget(m->heroTheme);
        col->addWidget(m->cluster);
        m->head->setMinimumHeight(0);
        m->head->setMaximumHeight(QWIDGETSIZE_MAX);
        // In the stack the fixed height moves from the head to the hero as a minimum, and the
        // cluster adds its own height below.
        m->heroTheme->setMinimumHeight(kHeadHeight);
    }
    // Taking a widget from its parent hides it, so it must be shown again once it is back in the
    // head.
    m->heroTheme->show();
}

void WallMountBoard::rebuild()
{
    // Kept in the members so that this pass plans the body and feeds the cards from the same
    // readings.
    m->snapshot = m->container.read(overviewSnapshotProvider);
    m->conditions = m->container.read(alarmConditionsProvider);

    // Hero.
    m->hero->setState(m->container.read(overviewHeroStateProvider));
    m->hero->setSamples(m->container.read(overviewHealthTimelineProvider));
    const TimeRange range = m->container.read(timeRangeProvider);
    m->hero->setWindow(range.from, range.to);

    // Groups, troubled first.
    const std::shared_ptr<const CcGroups> composed =
        m->dashboard ? composeOverviewCached(m->container, m->dashboard) : std::make_shared<const CcGroups>();
    // Indexed before promotion: a group that moves from place 4 to the front is still
    // "board-cell-4", so its card is found again. The index holds raw pointers, which the
    // composition above keeps alive for this pass.
    const CompositionIndex index = compositionIndexOf(*composed);
    const CcGroups groups = promoteGroups(*composed, m->snapshot.get());
    const BoardBodyPlan plan = boardBodyPlanFor(groups, m->conditions.get());

    // Packed against the body less room for the scroll bar, whether or not it
    // shows, so that its coming and going never repacks the board.
    const int w = std::max(0, width() - 2 * kSideInset - m->scroll->verticalScrollBar()->sizeHint().width());
    m->bodyWidth = w;

    // Alarm band heads the body when critical alerts match no charted panel.
    if (plan.alarmBand && !m->alarmBand) {
        AlarmBandProps props;
        props.dashboardUid = m->dashboardUid;
        props.layout = AlarmBandLayout::stack;
        props.formFactor = SolvaneFormFactor::compact;
        props.onDrill = m->drill;
        props.go = m->go;
        // Built inside the body, so it measures with the body's text scale.
        m->alarmBand = new AlarmBand(m->container, std::move(props), m->field);
        m->alarmBand->setObjectName(QStringLiteral("board-alarm-band"));
        // Place 0 puts it above the cards, whether or not there is a trend band.
        m->field->column->insertWidget(0, m->alarmBand);
    } else if (!plan.alarmBand && m->alarmBand) {
        // Deleting the widget also takes it out of the column.
        delete m->alarmBand;
        m->alarmBand = nullptr;
    }

    // Cards.
    QStringList keys;
    for (const CcGroupPtr &g : plan.cardGroups)
        keys << boardCardKey(index, g);
    QList<FlipResortChild> children;
    // True as soon as a card is added, removed or moved, since the keys are compared in order.
    bool changed = keys != m->order;
    QHash<QString, CardState> next;
    for (int i = 0; i < int(plan.cardGroups.size()); ++i) {
        const CcGroupPtr &g = plan.cardGroups[std::size_t(i)];
        const QString &key = keys[i];
        // An unknown key gives an empty state with no widget, which leads to a new card below.
        CardState state = m->cards.value(key);
        // A group card is built again only when its cells wrap differently.
        const BoardCardShape shape = boardCardShapeFor(g, plan.eruptionGroup, w);
        // The shape compares the group by pointer, so a newly composed group gets a new card even
        // under the same key. Cells that wrapped as 3 and 2 and now fit in one line of 5 do so as
        // well.
        const bool reuse = state.widget && state.shape == shape;
        if (reuse) {
            // The casts rest on the matching shape: its kind says which of the two widgets was
            // built under this key.
            if (shape.kind == BoardCardKind::eruption)
                static_cast<EruptionCell *>(state.widget)
                    ->setInputs(*plan.eruptionRow, g, m->conditions, m->snapshot);
            else
                static_cast<BoardGroupCard *>(state.widget)->setSnapshot(m->snapshot);
        } else {
            changed = true;
            // Built inside the body, so they measure with its text scale from the start.
            QWidget *home = m->field->cards;
            if (shape.kind == BoardCardKind::eruption)
                state.widget = new EruptionCell(m->container, *plan.eruptionRow, g, m->conditions,
                                                m->snapshot, m->drill, home);
            else
                state.widget = new BoardGroupCard(m->container, g, m->siteSlug, m->dashboardUid, m->snapshot,
                                                  m->drill, w, home);
            state.widget->setObjectName(key);
        }
        state.shape = shape;
        // Only the cards of this pass are carried over, so keys that have gone drop out of the
        // table.
        next.insert(key, state);
        children.push_back({key, state.widget});
    }

    // Rows of the packing, with their text keys and width shares.
    std::vector<BoardRowPlan> rowPlan = boardRowPlansFor(plan.cardGroups, plan.eruptionGroup, index, w);
    // A new width can regroup the same cards, say from rows of 3 and 2 to rows of 2 and 3, with
    // keys and shapes unchanged.
    if (rowPlan != m->rowPlan)
        changed = true;
    m->cards = std::move(next);
    m->order = keys;
    // Must be stored before the children are set, because the builder reads its rows from here.
    m->rowPlan = std::move(rowPlan);
    // When nothing changed the kept cards already have their new readings, and the rows are left
    // as they are.
    if (changed)
        m->field->cards->setChildren(children);

    // Trend band when nothing critical takes its place.
    if (plan.trendBand && (!m->trendBand || m->trendSlots != plan.chartSlots)) {
        delete m->trendBand;
        TrendBandProps props;
        props.showHeader = false;
        props.chartSlots = plan.chartSlots;
        props.siteSlug = m->siteSlug;
        props.dashboardUid = m->dashboardUid;
        props.columns = kBoardTrendColumns;
        props.tileHeight = kBoardTrendTileHeight;
        m->trendBand = new TrendBand(m->container, std::move(props), m->field);
        m->trendBand->setObjectName(QStringLiteral("board-trend-band"));
        // Looked up and not fixed, because the alarm band shifts the cards: the trend band goes to
        // place 2 with it and to place 1 without, in both cases before the closing stretch.
        m->field->column->insertWidget(m->field->column->indexOf(m->field->cards) + 1, m->trendBand);
        m->trendSlots = plan.chartSlots;
    } else if (!plan.trendBand && m->trendBand) {
        delete m->trendBand;
        m->trendBand = nullptr;
        // Emptied along with the band, so the list does not hold on to slots no longer on show.
        m->trendSlots.clear();
    }
}

} // namespace vo::overview
