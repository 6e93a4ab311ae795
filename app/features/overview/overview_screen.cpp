#include "app/features/overview/overview_screen.h"

#include "app/core/config/wall_mount.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/control_animation.h"
#include "app/design_system/components/flip_resort.h"
#include "app/design_system/components/kardel_hero.h"
#include "app/design_system/components/screen_title.h"
#include "app/design_system/components/solvane_accessible.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/components/time_range_control.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/alerts/alerts_landing.h"
#include "app/features/overview/alarm_band.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/drill_location.h"
#include "app/features/overview/group_grid.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/overview/health_details_sheet.h"
#include "app/features/overview/hero_stat_strip.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_hero.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/features/overview/section_header.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/system_group.h"
#include "app/features/overview/threshold_breach_band.h"
#include "app/features/overview/trend_band.h"
#include "app/features/overview/wall_mount_board.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/reactive/reactive.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>
#include <unordered_map>

namespace vo::overview {

namespace {

// Layout of the composition and its placeholder, in logical pixels.
constexpr double kGroupGap = 16;
constexpr double kHeroHeightCompact = 236;
constexpr double kHeroHeight = 152;
constexpr double kHeaderBarHeight = 16;
constexpr double kHeaderBarWidth = 160;
constexpr double kBandHeight = 88;
constexpr double kTileWidth = 148;
constexpr double kTileHeight = 96;
constexpr double kGroupTitleBarHeight = 16;
constexpr double kTrendTileHeight = 240;
constexpr int kTopStripAbove = 8;
constexpr int kTopStripBelow = 6;
constexpr int kTrendsLinkUnits = 14; // of the 4-pixel base step
constexpr std::chrono::milliseconds kFreshnessFade{200};
constexpr double kStaleOpacity = 0.85;

const QString kNoDashboards = QStringLiteral("No dashboards for this site");
const QString kLoadFailed = QStringLiteral("Couldn't load the overview. Check your connection and try again.");
const QString kOfflineText = QStringLiteral("Offline — showing the last data received.");

} // namespace

// ---- layout values ----------------------------------------------------------

CommandCenterMetrics commandCenterMetricsFor(double width, const VorantisSpacing &spacing)
{
    CommandCenterMetrics m;
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0.0;
    m.formFactor = formFactorFor(w);
    m.gutter = spacing.gutterFor(m.formFactor);
    m.horizontalInset = std::max(m.gutter, (w - spacing.overviewMaxWidth) / 2);
    m.contentWidth = std::max(0.0, w - 2 * m.horizontalInset);
    m.pagePadding = QMarginsF(m.horizontalInset, spacing.xs, m.horizontalInset, m.gutter);
    m.groupColumns = w >= 1900 ? 3 : w >= kLargeFormFactorWidth ? 2 : 1;
    m.trendColumns = w >= 1900 ? 4 : w >= kLargeFormFactorWidth ? 2 : 1;
    m.groupGap = kGroupGap;
    return m;
}

std::vector<ColumnRowCell> columnRowCells(int count, int columns, double width, double gap)
{
    std::vector<ColumnRowCell> cells;
    if (count <= 0)
        return cells;
    cells.reserve(std::size_t(count));
    width = std::max(0.0, width);
    if (columns <= 1) {
        for (int i = 0; i < count; ++i)
            cells.push_back({i, 0, width});
        return cells;
    }
    const double cell = std::max(0.0, (width - (columns - 1) * gap) / columns);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const double x = column * (cell + gap);
        const bool lastOfRow = column == columns - 1 || i == count - 1;
        cells.push_back({row, x, lastOfRow ? std::max(0.0, width - x) : cell});
    }
    return cells;
}

ColumnRowsLayout::ColumnRowsLayout(int columns, double gap, QWidget *parent)
    : QLayout(parent), m_columns(std::max(1, columns)), m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

ColumnRowsLayout::~ColumnRowsLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ColumnRowsLayout::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    invalidate();
}

void ColumnRowsLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ColumnRowsLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *ColumnRowsLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize ColumnRowsLayout::sizeHint() const
{
    const int w = parentWidget() ? std::max(parentWidget()->width(), 1) : 400;
    return QSize(w, heightForWidth(w));
}

QSize ColumnRowsLayout::minimumSize() const
{
    return QSize(0, 0);
}

int ColumnRowsLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ColumnRowsLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ColumnRowsLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    const std::vector<ColumnRowCell> cells = columnRowCells(int(shown.size()), m_columns, rect.width(), m_gap);
    const auto heightOf = [](QLayoutItem *item, int w) {
        return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
    };
    int y = rect.y();
    std::size_t i = 0;
    while (i < cells.size()) {
        const int row = cells[i].row;
        std::size_t end = i;
        int rowHeight = 0;
        for (; end < cells.size() && cells[end].row == row; ++end)
            rowHeight = std::max(rowHeight, heightOf(shown[int(end)], int(std::round(cells[end].width))));
        if (apply) {
            for (std::size_t k = i; k < end; ++k) {
                const int x0 = rect.x() + int(std::round(cells[k].x));
                const int x1 = rect.x() + int(std::round(cells[k].x + cells[k].width));
                const int h = heightOf(shown[int(k)], x1 - x0);
                shown[int(k)]->setGeometry(QRect(x0, y, x1 - x0, h)); // aligned to the row's top
            }
        }
        y += rowHeight;
        i = end;
    }
    return y - rect.y();
}

QString trendNoteFor(const TimeRange &range, int chartSlotCount)
{
    const QString count = QString::number(chartSlotCount) + QStringLiteral(" time-series");
    const std::optional<QString> id = standardPresetIdForSpan(range.durationMs());
    if (!id)
        return count;
    for (const TimeRangePreset &preset : standardTimeRangePresets())
        if (preset.id == *id)
            return preset.shortLabel + QStringLiteral(" · ") + count;
    return count;
}

// ---- body decisions ---------------------------------------------------------

OverviewBody overviewBodyFor(const std::optional<SiteDashboards> &dashboards,
                             const std::optional<OverviewTarget> &target)
{
    if (dashboards && !dashboards->overviewUid)
        return OverviewBody::noOverview;
    if (!target)
        return OverviewBody::skeleton;
    return OverviewBody::body;
}

bool wallMountShown(bool wallMountActive, SolvaneFormFactor windowFormFactor)
{
    return wallMountActive && windowFormFactor != SolvaneFormFactor::compact;
}

DashboardBody dashboardBodyFor(DashboardLoad live, bool hasCachedCopy, bool wallMount)
{
    switch (live) {
    case DashboardLoad::value:
        return wallMount ? DashboardBody::board : DashboardBody::composition;
    case DashboardLoad::failed:
        return DashboardBody::failed;
    case DashboardLoad::loading:
        break;
    }
    return hasCachedCopy && !wallMount ? DashboardBody::cachedComposition : DashboardBody::skeleton;
}

double compositionOpacityFor(bool hasSnapshot, bool snapshotStale, bool animationsEnabled)
{
    return hasSnapshot && snapshotStale && animationsEnabled ? kStaleOpacity : 1.0;
}

// ---- message ----------------------------------------------------------------

OverviewMessage::OverviewMessage(const QString &text, QWidget *parent) : ThemedWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("overview-message"));
    setAccessibleName(text);
}

void OverviewMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = spacing().gutterFor(formFactorFor(width()));
    PaintedText line = PaintedText::forWidget(this, typography().body, m_text);
    const double w = std::max(0.0, width() - 2 * inset);
    line.layout(w);
    // The message is one short sentence: the block centred reads as centred text.
    line.paint(p, QPointF(inset + (w - line.width()) / 2, (height() - line.height()) / 2), colors().textSecondary);
}

// ---- skeleton ---------------------------------------------------------------

CommandCenterSkeleton::CommandCenterSkeleton(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("command-center-skeleton"));
    setAccessibleName(QStringLiteral("Loading"));
    setAccessibleDescription(QString());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
}

std::vector<CommandCenterSkeleton::Block> CommandCenterSkeleton::blocksFor(double width,
                                                                             const VorantisSpacing &spacing)
{
    const CommandCenterMetrics m = commandCenterMetricsFor(width, spacing);
    std::vector<Block> blocks;
    const double x = m.pagePadding.left();
    const double cw = m.contentWidth;
    double y = m.pagePadding.top();
    const double hero = m.formFactor == SolvaneFormFactor::compact ? kHeroHeightCompact : kHeroHeight;
    blocks.push_back({QRectF(x, y, cw, hero), 0});
    y += hero + spacing.lg;
    blocks.push_back({QRectF(x, y, std::min(kHeaderBarWidth, cw), kHeaderBarHeight), 0});
    y += kHeaderBarHeight + spacing.sm;
    blocks.push_back({QRectF(x, y, cw, kBandHeight), 0});
    y += kBandHeight + spacing.lg;
    blocks.push_back({QRectF(x, y, std::min(kHeaderBarWidth, cw), kHeaderBarHeight), 0});
    y += kHeaderBarHeight + spacing.sm;

    const std::vector<int> tiles = m.groupColumns == 1 ? std::vector<int>{3, 2, 3} : std::vector<int>{3, 3, 2, 3};
    const std::vector<ColumnRowCell> cells = columnRowCells(int(tiles.size()), m.groupColumns, cw, kGroupGap);
    // A group block: padding, a title bar, then its tiles wrapped in rows.
    const double pad = spacing.cardPadding;
    const double gap = spacing.sm;
    const auto blockHeight = [&](double w, int count) {
        const int perRow = std::max(1, int((w - 2 * pad + gap) / (kTileWidth + gap)));
        const int rows = (count + perRow - 1) / perRow;
        return 2 * pad + kGroupTitleBarHeight + gap + rows * kTileHeight + (rows - 1) * gap;
    };
    std::size_t i = 0;
    while (i < cells.size()) {
        std::size_t end = i;
        double rowHeight = 0;
        for (; end < cells.size() && cells[end].row == cells[i].row; ++end)
            rowHeight = std::max(rowHeight, blockHeight(cells[end].width, tiles[end]));
        for (std::size_t k = i; k < end; ++k)
            blocks.push_back({QRectF(x + cells[k].x, y, cells[k].width, blockHeight(cells[k].width, tiles[k])),
                              tiles[k]});
        y += rowHeight + kGroupGap;
        i = end;
    }
    return blocks;
}

int CommandCenterSkeleton::heightForWidth(int width) const
{
    const auto blocks = blocksFor(width, spacing());
    double bottom = 0;
    for (const Block &b : blocks)
        bottom = std::max(bottom, b.rect.bottom());
    return int(std::ceil(bottom + commandCenterMetricsFor(width, spacing()).pagePadding.bottom()));
}

QSize CommandCenterSkeleton::sizeHint() const
{
    const int w = std::max(width(), 400);
    return QSize(w, heightForWidth(w));
}

void CommandCenterSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &e = elevation();
    const VorantisSpacing &sp = spacing();
    for (const Block &b : blocksFor(width(), sp)) {
        const bool bar = b.rect.height() <= kHeaderBarHeight;
        paintRoundedBox(p, b.rect, bar ? e.radiusChip : e.radiusCard, c.surface, c.hairline, 1);
        if (b.tiles == 0)
            continue;
        const double pad = sp.cardPadding;
        const double gap = sp.sm;
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceVariant);
        p.drawRoundedRect(QRectF(b.rect.left() + pad, b.rect.top() + pad,
                                 std::min(kHeaderBarWidth, b.rect.width() - 2 * pad), kGroupTitleBarHeight),
                          e.radiusChip, e.radiusChip);
        const int perRow = std::max(1, int((b.rect.width() - 2 * pad + gap) / (kTileWidth + gap)));
        for (int t = 0; t < b.tiles; ++t) {
            const double tx = b.rect.left() + pad + (t % perRow) * (kTileWidth + gap);
            const double ty = b.rect.top() + pad + kGroupTitleBarHeight + gap + (t / perRow) * (kTileHeight + gap);
            paintRoundedBox(p, QRectF(tx, ty, std::min(kTileWidth, b.rect.width() - 2 * pad), kTileHeight),
                            e.radiusPanel, c.surfaceVariant, c.hairline, 1);
        }
    }
}

// ---- offline banner ---------------------------------------------------------

OverviewOfflineBanner::OverviewOfflineBanner(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("overview-offline-banner"));
    setAccessibleName(kOfflineText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int OverviewOfflineBanner::heightForWidth(int width) const
{
    const VorantisSpacing &sp = spacing();
    const double icon = textHeight(typography().body, TextScale::of(this));
    PaintedText text = PaintedText::forWidget(this, typography().body, kOfflineText);
    text.layout(std::max(1.0, width - 2 * sp.md - icon - sp.sm));
    return int(std::ceil(std::max(icon, text.height()) + 2 * sp.md));
}

QSize OverviewOfflineBanner::sizeHint() const
{
    const int w = std::max(width(), 320);
    return QSize(w, heightForWidth(w));
}

void OverviewOfflineBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const VorantisSpacing &sp = spacing();
    paintRoundedBox(p, QRectF(rect()), elevation().radiusRow, c.surfaceVariant, c.hairline, 1);
    const double icon = textHeight(typography().body, TextScale::of(this));
    icons::paintIcon(p, QRectF(sp.md, (height() - icon) / 2, icon, icon), icons::attention, icon,
                     c.textSecondary);
    PaintedText text = PaintedText::forWidget(this, typography().body, kOfflineText);
    text.layout(std::max(1.0, width() - 2 * sp.md - icon - sp.sm));
    text.paint(p, QPointF(sp.md + icon + sp.sm, (height() - text.height()) / 2), c.textSecondary);
}

// ---- trends link ------------------------------------------------------------

TrendsLink::TrendsLink(const QString &note, std::function<void()> onTap, QWidget *parent)
    : ThemedWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("trends-link"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::Button);
    setNote(note);
}

void TrendsLink::setNote(const QString &note)
{
    m_note = note;
    setAccessibleName(QStringLiteral("Trends, ") + note);
    updateGeometry();
    update();
}

QSize TrendsLink::sizeHint() const
{
    const VorantisSpacing &sp = spacing();
    const double scale = TextScale::of(this);
    const double content = textHeight(typography().titleSmall, scale) + textHeight(typography().caption, scale);
    return QSize(320, int(std::ceil(std::max(kTrendsLinkUnits * sp.xs, content + 2 * sp.md))));
}

void TrendsLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const VorantisSpacing &sp = spacing();
    const double scale = TextScale::of(this);
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusCard,
                    m_hover ? c.surfaceVariant : c.surface, c.hairline, 1);
    const double chevron = textHeight(typography().title, scale);
    const double textWidthAvail = std::max(0.0, width() - 2 * sp.lg - chevron - sp.sm);
    const double titleH = textHeight(typography().titleSmall, scale);
    const double noteH = textHeight(typography().caption, scale);
    const double top = (height() - titleH - noteH) / 2;
    paintTextLine(p, QRectF(sp.lg, top, textWidthAvail, titleH), typography().titleSmall, QStringLiteral("Trends"),
                  c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    paintTextLine(p, QRectF(sp.lg, top + titleH, textWidthAvail, noteH), typography().caption, m_note,
                  c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    icons::paintIcon(p, QRectF(width() - sp.lg - chevron, (height() - chevron) / 2, chevron, chevron),
                     icons::chevronRight, chevron, c.brand);
    if (hasFocus())
        paintRoundedBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), elevation().radiusCard, QColor(), c.brand, 2);
}

void TrendsLink::mouseReleaseEvent(QMouseEvent *e)
{
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void TrendsLink::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    ThemedWidget::keyPressEvent(e);
}

void TrendsLink::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void TrendsLink::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// ---- composition ------------------------------------------------------------

namespace {

// One group card with the group gap below it.
QWidget *gapBelow(QWidget *card, double gap)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, int(gap));
    column->setSpacing(0);
    column->addWidget(card);
    return holder;
}

} // namespace

OverviewComposition::OverviewComposition(reactive::Container &container, QString siteSlug, QString dashboardUid,
                                         std::shared_ptr<const Dashboard> dashboard, bool offline, Go go,
                                         QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_slug(std::move(siteSlug)), m_uid(std::move(dashboardUid)),
      m_dashboard(std::move(dashboard)), m_offline(offline), m_go(std::move(go))
{
    setObjectName(QStringLiteral("overview-composition"));
    m_metrics = commandCenterMetricsFor(width(), spacing());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("overview-scroll"));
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
    m_hero->setStatsBuilder([this](HeroStatsArrangement arrangement) -> QWidget * {
        HeroStatStripActions actions;
        actions.onCritical = [this] { m_go(alerts::alertsLandingLocation(alerts::AlertsLanding::critical)); };
        actions.onBreaches = [this] { m_go(alerts::alertsLandingLocation(alerts::AlertsLanding::breaches)); };
        actions.onHealth = [this] { openHealthDetails(); };
        return new HeroStatStrip(m_container, arrangement, std::move(actions));
    });
    m_list->addWidget(m_hero);
    m_list->addSpacing(int(spacing().xs));

    m_breaches = new ThresholdBreachBand(m_container, m_metrics.formFactor, m_go, m_page);
    m_breaches->setObjectName(QStringLiteral("threshold-breach-band"));

    OverviewSectionHeaderProps header;
    header.title = QStringLiteral("SYSTEM GROUPS");
    header.tone = CountTone::neutral;
    m_groupsHeader = new OverviewSectionHeader(header, m_page);
    m_groupsHeader->setObjectName(QStringLiteral("system-groups-header"));
    m_groups = new FlipResort(m_page);
    m_groups->setObjectName(QStringLiteral("system-groups"));

    rebuild(); // places the alarm band, then the rest in order

    const auto changed = [this](const auto &) { rebuild(); };
    reactive::listen(m_container, overviewSnapshotProvider, this, changed, false);
    reactive::listen(m_container, alarmConditionsProvider, this, changed, false);
    reactive::listen(m_container, timeRangeProvider, this, changed, false);
    reactive::listen(m_container, overviewHeroStateProvider, this,
                     [this](const KardelHeroState &state) { m_hero->setState(state); });
    reactive::listen(m_container, overviewHealthTimelineProvider, this,
                     [this](const HealthSamples &samples) { m_hero->setSamples(samples); });
    reactive::listen(m_container, timeRangeProvider, this,
                     [this](const TimeRange &range) { m_hero->setWindow(range.from, range.to); });
}

OverviewComposition::~OverviewComposition() = default;

void OverviewComposition::openHealthDetails()
{
    async::spawn(showHealthDetails(this, m_container), QStringLiteral("overview health details"));
}

void OverviewComposition::drill() const
{
    m_go(dashboardDrillLocation(m_uid));
}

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

void OverviewComposition::setDashboard(std::shared_ptr<const Dashboard> dashboard)
{
    if (dashboard == m_dashboard)
        return;
    m_dashboard = std::move(dashboard);
    rebuild();
}

double OverviewComposition::contentOpacity() const
{
    return m_opacity ? m_opacity->value() : 1.0;
}

void OverviewComposition::rebuild()
{
    // The list in order: banner, hero, gap, alarm band, breach band, group
    // header and groups, trends. Widgets that stay keep their place.
    if (m_offline && !m_banner) {
        m_banner = new OverviewOfflineBanner(m_page);
        m_list->insertWidget(0, m_banner);
    } else if (!m_offline && m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!m_alarms) {
        AlarmBandProps props;
        props.dashboardUid = m_uid;
        props.layout = AlarmBandLayout::ledger;
        props.formFactor = m_metrics.formFactor;
        props.onDrill = [this] { drill(); };
        props.onDrillPanel = [this](const QString &uid, std::optional<qint64> panelId) { drillPanel(uid, panelId); };
        props.go = m_go;
        m_alarms = new AlarmBand(m_container, std::move(props), m_page);
        m_alarms->setObjectName(QStringLiteral("alarm-band"));
        m_list->insertWidget(m_list->indexOf(m_hero) + 2, m_alarms); // after the hero and its gap
        m_list->insertWidget(m_list->indexOf(m_alarms) + 1, m_breaches);
        m_list->insertWidget(m_list->indexOf(m_breaches) + 1, m_groupsHeader);
        m_list->insertWidget(m_list->indexOf(m_groupsHeader) + 1, m_groups);
    }
    // Read and promoted once for the groups, the trends and the dimming.
    const OverviewSnapshotPtr snapshot = m_container.read(overviewSnapshotProvider);
    const std::shared_ptr<const CcGroups> composed = composeOverviewCached(m_dashboard);
    const CcGroups groups = composed ? *composed : CcGroups{};
    const CcGroups promoted = promoteGroups(groups, snapshot.get());
    rebuildGroups(snapshot.get(), groups, promoted);
    rebuildTrends(promoted);
    syncOpacity(snapshot.get());
}

void OverviewComposition::rebuildGroups(const OverviewSnapshot *snap, const CcGroups &groups,
                                        const CcGroups &promoted)
{
    const AlarmConditionsPtr conditions = m_container.read(alarmConditionsProvider);
    std::unordered_map<const CcGroup *, int> compositionIndex;
    for (std::size_t i = 0; i < groups.size(); ++i)
        compositionIndex.emplace(groups[i].get(), int(i));

    CcGroups tileGroups;
    for (const CcGroupPtr &g : promoted)
        if (!g->tileSlots().empty())
            tileGroups.push_back(g);

    m_groupsHeader->setVisible(!tileGroups.empty());
    OverviewSectionHeaderProps header = m_groupsHeader->props();
    header.formFactor = m_metrics.formFactor;
    header.count = int(tileGroups.size());
    header.caption = groupsHeaderNote(tileGroups, snap);
    header.liveRegion = false;
    if (!(header.count == m_groupsHeader->props().count && header.caption == m_groupsHeader->props().caption &&
          header.formFactor == m_groupsHeader->props().formFactor))
        m_groupsHeader->setProps(header);

    const bool compact = m_metrics.formFactor == SolvaneFormFactor::compact;
    QList<FlipResortChild> children;
    for (const CcGroupPtr &group : tileGroups) {
        const QString key = QStringLiteral("group-") + QString::number(compositionIndex.at(group.get()));
        const GroupHealth health = snap ? groupHealthOf(*group, snap) : GroupHealth{};
        const bool counted = health.alarms > 0 || health.warnings > 0;
        const bool noData = snap && !counted && !groupHasHealthyReading(*group, *snap);
        SystemGroupProps props;
        props.title = group->title;
        props.health = health;
        props.collapsible = !compact;
        props.showStatusPill = snap != nullptr;
        props.noData = noData;
        props.note = conditions ? groupWhyFlagged(*group, snap, *conditions) : std::nullopt;
        props.healthBorder = true;

        QWidget *holder = m_groups->row(key);
        auto *card = holder ? holder->findChild<SystemGroup *>() : nullptr;
        const bool sameGroup = card && card->property("vo-group").value<quintptr>() == quintptr(group.get()) &&
                               card->property("vo-compact").toBool() == compact;
        if (!sameGroup) {
            props.body = makeGroupGrid(*group, compact);
            card = new SystemGroup(std::move(props));
            card->setObjectName(key);
            card->setProperty("vo-group", QVariant::fromValue(quintptr(group.get())));
            card->setProperty("vo-compact", compact);
            holder = gapBelow(card, m_metrics.groupGap);
        } else {
            card->setProps(std::move(props)); // no body: the grid stays
        }
        children.append({key, holder});
    }
    m_groups->setChildren(children);
}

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
        return new ArrivalFade(m_container, tile, ArrivalFade::Key{m_slug, m_uid, slot->panel.id});
    };
    auto *grid = new GroupGrid(std::move(props));
    NestedSurfaceScope::mark(grid);
    return grid;
}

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
    const QString shown = charts.empty() ? QString()
                                         : QStringLiteral("%1|%2|%3|%4")
                                               .arg(compact ? QStringLiteral("link") : QStringLiteral("band"), note)
                                               .arg(m_metrics.trendColumns)
                                               .arg(ids.join(u','));
    if (shown == m_trendsShown && (m_trends || charts.empty()))
        return;
    m_trendsShown = shown;
    if (m_trends) {
        m_trends->hide();
        m_trends->deleteLater();
        m_trends = nullptr;
    }
    if (charts.empty())
        return;
    if (compact) {
        m_trends = new TrendsLink(note, [this] { drill(); }, m_page);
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
    m_list->addWidget(m_trends);
}

void OverviewComposition::syncOpacity(const OverviewSnapshot *snapshot)
{
    const double target = compositionOpacityFor(snapshot != nullptr, snapshot && snapshot->isStale,
                                                ControlAnimation::animationsEnabled());
    if (!m_opacity) {
        m_opacity = std::make_unique<ControlAnimation>(
            [this] {
                const double v = m_opacity->value();
                if (v >= 1.0) {
                    if (m_fade) {
                        m_page->setGraphicsEffect(nullptr); // deletes it
                        m_fade = nullptr;
                    }
                    return;
                }
                if (!m_fade) {
                    m_fade = new QGraphicsOpacityEffect(m_page);
                    m_fade->setObjectName(QStringLiteral("composition-freshness"));
                    m_page->setGraphicsEffect(m_fade);
                }
                m_fade->setOpacity(v);
            },
            1.0);
    }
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
    applyWidth();
}

void OverviewComposition::applyWidth()
{
    const CommandCenterMetrics next = commandCenterMetricsFor(width(), spacing());
    const CommandCenterMetrics before = m_metrics;
    m_metrics = next;
    const QMarginsF pad = next.pagePadding;
    m_list->setContentsMargins(int(std::round(pad.left())), int(std::round(pad.top())), int(std::round(pad.right())),
                               int(std::round(pad.bottom())));
    if (next.formFactor != before.formFactor) {
        if (m_alarms)
            m_alarms->setFormFactor(next.formFactor);
        m_breaches->setFormFactor(next.formFactor);
    }
    if (next.groupColumns != before.groupColumns || next.contentWidth != before.contentWidth ||
        next.formFactor != before.formFactor) {
        const int columns = next.groupColumns;
        const double gap = next.groupGap;
        if (columns > 1) {
            m_groups->setBuilder([columns, gap](QWidget *host, const QList<QWidget *> &items) {
                auto *rows = dynamic_cast<ColumnRowsLayout *>(host->layout());
                if (!rows) {
                    delete host->layout();
                    rows = new ColumnRowsLayout(columns, gap, host);
                }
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
    if (next.formFactor != before.formFactor || next.groupColumns != before.groupColumns ||
        next.trendColumns != before.trendColumns)
        rebuild();
}

// ---- screen -----------------------------------------------------------------

CommandCenterScreen::CommandCenterScreen(reactive::Container &container, std::optional<QString> commandRun, Go go,
                                         QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_commandRun(std::move(commandRun)), m_go(std::move(go))
{
    setObjectName(QStringLiteral("command-center-screen"));
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, currentSiteDashboardsProvider, this, changed, false);
    reactive::listen(m_container, overviewTargetProvider, this, changed, false);
    reactive::listen(m_container, wallMountActiveProvider, this, changed, false);
    reactive::listen(m_container, onlineStatusProvider, this, changed, false);
    refresh();
}

CommandCenterScreen::~CommandCenterScreen() = default;

void CommandCenterScreen::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    if (wallMountShown(wallMountActiveNow(), formFactorOf(this)) != m_wallMount)
        refresh();
}

void CommandCenterScreen::showFrame(bool wallMount)
{
    if (m_frameBuilt && wallMount == m_wallMount)
        return;
    m_frameBuilt = true;
    m_wallMount = wallMount;
    // The body is re-placed below; the old frame goes.
    if (m_body)
        m_body->setParent(nullptr);
    if (m_drift) {
        m_drift->hide();
        m_drift->deleteLater();
        m_drift = nullptr;
    }
    if (m_top) {
        m_top->hide();
        m_top->deleteLater();
        m_top = nullptr;
    }
    if (m_body) {
        m_body->deleteLater();
        m_body = nullptr;
        m_bodyKind.clear();
    }
    if (wallMount) {
        auto *column = new QWidget;
        auto *inner = new QVBoxLayout(column);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto *band = new QWidget(column);
        auto *bandLayout = new QVBoxLayout(band);
        const int side = WallMountBoard::kSideInset;
        bandLayout->setContentsMargins(side, kTopStripAbove, side, kTopStripBelow);
        auto *strip = new BoardTopStrip(m_container, band);
        strip->setObjectName(QStringLiteral("board-top-strip"));
        bandLayout->addWidget(strip);
        inner->addWidget(band);
        m_top = band;
        auto *drift = new BoardBurnInDrift(column, this);
        drift->setObjectName(QStringLiteral("board-burn-in-drift"));
        m_drift = drift;
        m_column->addWidget(drift, 1);
    } else {
        auto *title = new ScreenTitle(QStringLiteral("Overview"), this);
        title->setObjectName(QStringLiteral("overview-title"));
        title->setGutter(true);
        m_top = title;
        m_column->insertWidget(0, title);
    }
}

void CommandCenterScreen::setBody(QWidget *body, const QString &kind)
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_bodyKind = kind;
    if (m_wallMount && m_drift) {
        auto *drift = static_cast<BoardBurnInDrift *>(m_drift.data());
        static_cast<QVBoxLayout *>(drift->content()->layout())->addWidget(body, 1);
    } else {
        m_column->addWidget(body, 1);
    }
    body->show();
}

void CommandCenterScreen::watchDashboard(const OverviewTarget &target)
{
    const QString key = target.slug + u'\n' + target.uid;
    if (m_watchedKey == key)
        return;
    m_watchedKey = key;
    if (m_dashboardWatch) {
        // This may run inside one of the old watches' callbacks: end them now,
        // free them after the turn.
        for (auto *sub : m_dashboardWatch->findChildren<reactive::WidgetSubscription *>())
            sub->close();
        m_dashboardWatch->deleteLater();
    }
    m_dashboardWatch = new QObject(this);
    const DashboardKey dk{target.slug, target.uid};
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(m_container, dashboardProvider(dk), m_dashboardWatch.data(), changed, false);
    reactive::listen(m_container, cachedDashboardProvider(dk), m_dashboardWatch.data(), changed, false);
    reactive::listen(m_container, _resolvedOverviewModelProvider(dk), m_dashboardWatch.data(), changed, false);
}

bool CommandCenterScreen::wallMountActiveNow() const
{
    try {
        return m_container.read(wallMountActiveProvider);
    } catch (...) {
        return false; // no preferences to read (a client without a session store): the normal overview
    }
}

void CommandCenterScreen::refresh()
{
    showFrame(wallMountShown(wallMountActiveNow(), formFactorOf(this)));

    std::optional<SiteDashboards> dashboards;
    std::optional<OverviewTarget> target;
    try {
        dashboards = m_container.read(currentSiteDashboardsProvider);
        target = m_container.read(overviewTargetProvider);
    } catch (...) {
        // Without a readable site list the overview waits like a loading one.
    }
    switch (overviewBodyFor(dashboards, target)) {
    case OverviewBody::noOverview:
        if (m_bodyKind != QLatin1String("no-overview"))
            setBody(new OverviewMessage(kNoDashboards), QStringLiteral("no-overview"));
        return;
    case OverviewBody::skeleton:
        if (m_bodyKind != QLatin1String("skeleton"))
            setBody(new CommandCenterSkeleton, QStringLiteral("skeleton"));
        return;
    case OverviewBody::body:
        break;
    }
    try {
        showDashboard(*target);
    } catch (...) {
        // A provider the overview stands on failed outright: say so where the body would be.
        async::reportUnhandled(std::current_exception(), QStringLiteral("overview screen"));
        if (m_bodyKind != QLatin1String("failed"))
            setBody(new OverviewMessage(kLoadFailed), QStringLiteral("failed"));
    }
}

void CommandCenterScreen::showDashboard(const OverviewTarget &targetValue)
{
    const OverviewTarget *target = &targetValue;
    watchDashboard(*target);
    const DashboardKey key{target->slug, target->uid};
    const auto live = m_container.read(dashboardProvider(key));
    const auto cached = m_container.read(cachedDashboardProvider(key));
    const bool hasCached = cached.hasValue() && cached.value().has_value();
    const DashboardLoad load = live.hasValue() ? DashboardLoad::value
                               : live.hasError() ? DashboardLoad::failed
                                                 : DashboardLoad::loading;
    const bool offline = [this] {
        try {
            const auto online = m_container.read(onlineStatusProvider);
            return online.hasValue() && !online.value();
        } catch (...) {
            return false;
        }
    }();
    // One dashboard object per content, shared with the snapshot, so the
    // cached composition is reused.
    const std::optional<ResolvedOverviewModel> model = m_container.read(_resolvedOverviewModelProvider(key));
    const std::shared_ptr<const Dashboard> dashboard = model ? model->dashboard : nullptr;
    const QString bodyKey = target->slug + u'\n' + target->uid;

    switch (dashboardBodyFor(load, hasCached, m_wallMount)) {
    case DashboardBody::board: {
        const QString kind = QStringLiteral("board|") + bodyKey;
        if (m_bodyKind != kind && dashboard)
            setBody(new WallMountBoard(m_container, target->slug, target->uid, dashboard, m_go), kind);
        return;
    }
    case DashboardBody::composition:
    case DashboardBody::cachedComposition: {
        const QString kind = QStringLiteral("composition|") + bodyKey;
        if (!dashboard)
            return;
        if (m_bodyKind == kind) {
            auto *composition = static_cast<OverviewComposition *>(m_body.data());
            composition->setOffline(offline);
            composition->setDashboard(dashboard);
            return;
        }
        setBody(new OverviewComposition(m_container, target->slug, target->uid, dashboard, offline, m_go), kind);
        return;
    }
    case DashboardBody::failed:
        if (m_bodyKind != QLatin1String("failed"))
            setBody(new OverviewMessage(kLoadFailed), QStringLiteral("failed"));
        return;
    case DashboardBody::skeleton:
        if (m_bodyKind != QLatin1String("skeleton"))
            setBody(new CommandCenterSkeleton, QStringLiteral("skeleton"));
        return;
    }
}

} // namespace vo::overview
