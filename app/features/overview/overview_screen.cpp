#include "app/features/overview/overview_screen.h"

#include "app/core/config/wall_mount.h"
#include "app/core/error/read_failure.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/grafana/time_range.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/commands/command_result_landing.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/overview/board_burn_in_drift.h"
#include "app/features/overview/board_top_strip.h"
#include "app/features/overview/health_breakdown.h"
#include "app/features/overview/wall_mount_board.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/http/url.h"
#include "lib/reactive/reactive.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>

namespace vo::overview {

namespace {

// Layout of the composition and its placeholder, in logical pixels.
constexpr double kHeroHeightCompact = 236;
constexpr double kHeroHeight = 152;
constexpr double kHeaderBarHeight = 16;
constexpr double kHeaderBarWidth = 160;
constexpr double kBandHeight = 88;
constexpr double kTileWidth = 148;
constexpr double kTileHeight = 96;
constexpr double kGroupTitleBarHeight = 16;
constexpr int kTopStripAbove = 8;
constexpr int kTopStripBelow = 6;
constexpr int kTrendsLinkUnits = 14; // of the 4-pixel base step
constexpr double kStaleOpacity = 0.85;

const QString kNoDashboards = QStringLiteral("No dashboards for this site");
// The connection is named only when no answer came.
QString loadFailedText(const std::exception_ptr &failure)
{
    return QStringLiteral("Couldn't load the overview. ") + readFailureAdvice(failure);
}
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
    m.groupGap = spacing.lg;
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
                             const std::optional<OverviewTarget> &target, bool listFailing)
{
    if (dashboards && !dashboards->overviewUid)
        return OverviewBody::noOverview;
    if (!target)
        // A list held from before still shows; without one, the failure is told.
        return listFailing && !dashboards ? OverviewBody::listFailed : OverviewBody::skeleton;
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

OverviewMessage::OverviewMessage(const QString &text, std::function<void()> onRetry, QWidget *parent)
    : ThemedWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("overview-message"));
    setAccessibleName(text);
    if (onRetry) {
        m_retry = new SolvaneButton(QStringLiteral("Try again"), this);
        m_retry->setObjectName(QStringLiteral("overview-retry"));
        m_retry->setVariant(SolvaneButtonVariant::secondary);
        m_retry->setOnPressed(std::move(onRetry));
    }
}

QRectF OverviewMessage::textBox() const
{
    const double inset = spacing().gutterFor(formFactorFor(width()));
    PaintedText line = PaintedText::forWidget(this, typography().body, m_text);
    const double w = std::max(0.0, width() - 2 * inset);
    line.layout(w);
    // The text and the button under it stand centred as one block.
    const double below = m_retry ? spacing().lg + m_retry->sizeHint().height() : 0.0;
    const double top = (height() - line.height() - below) / 2;
    // The message is one short sentence: the block centred reads as centred text.
    return QRectF(inset + (w - line.width()) / 2, top, line.width(), line.height());
}

void OverviewMessage::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    if (!m_retry)
        return;
    const QSize size = m_retry->sizeHint();
    const double y = textBox().bottom() + spacing().lg;
    m_retry->setGeometry(int(std::round((width() - size.width()) / 2.0)), int(std::round(y)), size.width(),
                         size.height());
}

void OverviewMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = spacing().gutterFor(formFactorFor(width()));
    PaintedText line = PaintedText::forWidget(this, typography().body, m_text);
    line.layout(std::max(0.0, width() - 2 * inset));
    line.paint(p, textBox().topLeft(), colors().textSecondary);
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
    const std::vector<ColumnRowCell> cells =
        columnRowCells(int(tiles.size()), m.groupColumns, cw, m.groupGap);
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
        y += rowHeight + m.groupGap;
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
    icons::paintIcon(p, QRectF(sp.md, (height() - icon) / 2, icon, icon), icons::offline, icon,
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
    reactive::listen(m_container, dashboardListFailingProvider, this, changed, false);
    reactive::listen(m_container, wallMountActiveProvider, this, changed, false);
    reactive::listen(m_container, onlineStatusProvider, this, changed, false);
    refresh();
}

CommandCenterScreen::~CommandCenterScreen()
{
    // Between two frames the landing has no parent to take it along.
    if (m_landing && !m_landing->parentWidget())
        delete m_landing.data();
}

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
    // The body is re-placed below; the old frame goes. The landing stays,
    // so that a run it opened does not open again in the new frame.
    if (m_landing) {
        m_landing->setParent(nullptr);
        m_landing->setChild(nullptr);
        m_body = nullptr;
        m_bodyKind.clear();
    } else if (m_body) {
        m_body->setParent(nullptr);
    }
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
        auto *report = new ReportAction(m_container);
        title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
        m_top = title;
        m_column->insertWidget(0, title);
    }
}

void CommandCenterScreen::place(QWidget *widget)
{
    if (m_wallMount && m_drift) {
        auto *drift = static_cast<BoardBurnInDrift *>(m_drift.data());
        static_cast<QVBoxLayout *>(drift->content()->layout())->addWidget(widget, 1);
    } else {
        m_column->addWidget(widget, 1);
    }
    widget->show();
}

void CommandCenterScreen::setBody(QWidget *body, const QString &kind,
                                  const std::optional<QString> &landingSite)
{
    m_bodyKind = kind;
    if (landingSite) {
        // A site's dashboard body: inside the landing of that site's runs.
        if (m_landing && m_landing->site() != *landingSite) {
            m_landing->hide();
            m_landing->deleteLater();
            m_landing = nullptr;
            m_body = nullptr;
        }
        if (!m_landing) {
            if (m_body) {
                m_body->hide();
                m_body->deleteLater();
            }
            m_landing = new CommandResultLanding(m_container, *landingSite, m_commandRun);
            place(m_landing);
        } else if (!m_landing->parentWidget()) {
            place(m_landing); // kept over a change of frame
        }
        m_landing->setChild(body);
        m_body = body;
        return;
    }
    if (m_landing) {
        m_landing->hide();
        m_landing->deleteLater();
        m_landing = nullptr;
    } else if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    place(body);
}

void CommandCenterScreen::setCommandRun(std::optional<QString> commandRun)
{
    m_commandRun = std::move(commandRun);
    if (m_landing)
        m_landing->setRunId(m_commandRun);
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
    bool listFailing = false;
    std::exception_ptr listFailure;
    try {
        dashboards = m_container.read(currentSiteDashboardsProvider);
        target = m_container.read(overviewTargetProvider);
        listFailing = m_container.read(dashboardListFailingProvider);
        if (listFailing)
            listFailure = m_container.read(siteDashboardsProvider).error();
    } catch (...) {
        // Without a readable site list the overview waits like a loading one.
    }
    switch (overviewBodyFor(dashboards, target, listFailing)) {
    case OverviewBody::noOverview:
        if (m_bodyKind != QLatin1String("no-overview"))
            setBody(new OverviewMessage(kNoDashboards), QStringLiteral("no-overview"));
        return;
    case OverviewBody::listFailed:
        // The list is read again on its back-off meanwhile; Try again reads it now.
        if (const QString text = loadFailedText(listFailure);
            m_bodyKind != QLatin1String("list-failed|") + text) {
            reactive::Container *container = &m_container;
            setBody(new OverviewMessage(text, [container] { container->invalidate(siteDashboardsProvider); }),
                    QStringLiteral("list-failed|") + text);
        }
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
            setBody(new OverviewMessage(loadFailedText(std::current_exception())), QStringLiteral("failed"));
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

    const QString &slug = target->slug;
    switch (dashboardBodyFor(load, hasCached, m_wallMount)) {
    case DashboardBody::board: {
        const QString kind = QStringLiteral("board|") + bodyKey;
        if (m_bodyKind != kind && dashboard)
            setBody(new WallMountBoard(m_container, target->slug, target->uid, dashboard, m_go), kind, slug);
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
        setBody(new OverviewComposition(m_container, target->slug, target->uid, dashboard, offline, m_go),
                kind, slug);
        return;
    }
    case DashboardBody::failed: {
        const QString text = loadFailedText(live.error());
        const QString kind = QStringLiteral("dashboard-failed|") + bodyKey + u'\n' + text;
        if (m_bodyKind != kind)
            setBody(new OverviewMessage(text), kind, slug);
        return;
    }
    case DashboardBody::skeleton: {
        const QString kind = QStringLiteral("dashboard-skeleton|") + bodyKey;
        if (m_bodyKind != kind)
            setBody(new CommandCenterSkeleton, kind, slug);
        return;
    }
    }
}

} // namespace vo::overview
