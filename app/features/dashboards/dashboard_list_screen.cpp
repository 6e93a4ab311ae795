/*
 * Shows the state of the active site, the site list and the dashboards as one body widget below a
 * painted title row. A change in a listened provider runs refresh(), which reads the current
 * values, has dashboardListBodyFor() choose the body and passes it to showBody(), which swaps the
 * widget only when its content differs. The grid and its skeleton take their places from the same
 * metrics and flow, so placeholders and cards share columns. A tapped card reports its uid, which
 * the screen turns into a location for m_go.
 */
#include "app/features/dashboards/dashboard_list_screen.h"

#include "app/core/error/read_failure.h"
#include "app/core/sites/site_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/routing/app_router_provider.h"
#include "lib/http/url.h"
#include "lib/router/router.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr char16_t kIconSitesFailed = 0xE08D;  // cloud-off
constexpr char16_t kIconNoSites = 0xE290;      // building
constexpr char16_t kIconNoDashboards = 0xE1C1; // dashboard layout
constexpr double kArtHeight = 22;
constexpr double kMessageMaxWidth = 360;
constexpr double kMessagePadding = 32;
constexpr double kRetryGap = 20; // between the detail and "Try again"

// The left edge of the centred content for a body width.
double contentLeft(const DashboardGridMetrics &m, double bodyWidth)
{
    // A body 1400 wide with gutters of 24 and content of 1200 leaves 152 spare, so the content
    // starts at 24 + 76 = 100. The max matters when the body is narrower than its two gutters,
    // where the spare width would be negative.
    return m.gutter + std::max(0.0, (bodyWidth - 2 * m.gutter - m.contentWidth) / 2);
}

// Where each tile of a flow goes: left to right, wrapping after `columns`,
// each row as high as its tallest tile.
QList<QRectF> flowTiles(const DashboardGridMetrics &m, double left, double top, const QList<double> &heights)
{
    // Returns one rectangle per height, in the same order, which DashboardListGrid::place() relies
    // on when it indexes tiles and rectangles together. The loop ends because
    // dashboardGridMetrics() keeps columns at 1 or more. Five heights in 3 columns give a row of
    // three and a row of two.
    QList<QRectF> out;
    double y = top;
    for (int row = 0; row * m.columns < heights.size(); ++row) {
        double rowHeight = 0;
        for (int col = 0; col < m.columns; ++col) {
            const int i = row * m.columns + col;
            if (i >= heights.size())
                break;
            // Each tile keeps its own height; a shorter one leaves empty space below it, as the
            // next row starts under the tallest.
            out.append(QRectF(left + col * (m.tileWidth + m.gap), y, m.tileWidth, heights[i]));
            rowHeight = std::max(rowHeight, heights[i]);
        }
        y += rowHeight + m.gap;
    }
    return out;
}

} // namespace

DashboardListBody dashboardListBodyFor(const std::optional<Site> &activeSite,
                                       const reactive::AsyncValue<SiteList> &sites,
                                       const reactive::AsyncValue<SiteDashboards> &dashboards,
                                       bool listFailing)
{
    // With no active site the dashboards are not looked at; the site list alone decides.
    if (!activeSite) {
        if (const SiteList *list = sites.valueOrNull())
            // A listed site becomes active at once; until then, the skeleton.
            return list->isEmpty() ? DashboardListBody::noSites : DashboardListBody::skeleton;
        // A failed site list that is loading again falls through to the skeleton, so the failure
        // shows only once the read has settled.
        if (sites.hasError() && !sites.isLoading())
            return DashboardListBody::sitesFailed;
        return DashboardListBody::skeleton;
    }
    // The error is tested before the value, so a settled failure wins over a list the value may
    // still hold. While a new read is out, the failure stays only if listFailing is set; otherwise
    // the checks below choose the list or the skeleton.
    if (dashboards.hasError() && (!dashboards.isLoading() || listFailing))
        return DashboardListBody::dashboardsFailed;
    // A list that carries no slug cannot be compared with the active site and is accepted as it
    // is.
    const SiteDashboards *list = dashboards.valueOrNull();
    // A list fetched for the previous site is never shown for this one.
    if (!list || (list->slug && *list->slug != activeSite->slug))
        return DashboardListBody::skeleton;
    return list->dashboards.empty() ? DashboardListBody::noDashboards : DashboardListBody::grid;
}

DashboardGridMetrics dashboardGridMetricsFor(const QWidget *widget, double bodyWidth)
{
    return dashboardGridMetrics(bodyWidth, voSpacing(widget));
}

// ---- tile ------------------------------------------------------------------

DashboardTile::DashboardTile(const SiteDashboard &dashboard, bool overview, QWidget *parent)
    // The card's own glyph stays blank: the equipment art is drawn in its place.
    : SolvaneListCard(dashboard.title, u' ', parent), m_uid(dashboard.uid), m_title(dashboard.title),
      m_overview(overview)
{
    setObjectName(QStringLiteral("dashboard-list-tile"));
    if (overview) {
        setSubtitle(QStringLiteral("Overview"));
        setAccentStrip(true);
    }
}

void DashboardTile::paintEvent(QPaintEvent *event)
{
    // The base card goes first because the art is painted over it, in the place of the blank
    // glyph.
    SolvaneListCard::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A square of 22 placed 16 from the left edge and centred vertically: in a card 64 high its
    // top is at 21. The skeleton's placeholder square uses the same numbers, so change both
    // together.
    EquipmentArt::paint(p, QRectF(16, (height() - kArtHeight) / 2, kArtHeight, kArtHeight),
                        EquipmentArt::resolve(m_title), colors().textSecondary);
}

// ---- skeleton --------------------------------------------------------------

DashboardListSkeleton::DashboardListSkeleton(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("dashboard-list-skeleton"));
    setAccessibleName(QStringLiteral("Loading dashboards"));
}

QList<QRectF> DashboardListSkeleton::tileRects() const
{
    const DashboardGridMetrics m = dashboardGridMetricsFor(this, width());
    // All placeholders have the minimum card height, so in 3 columns the six form two even rows.
    return flowTiles(m, contentLeft(m, width()), m.top, QList<double>(kTiles, spacing().listCardMinHeight));
}

void DashboardListSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    for (const QRectF &tile : tileRects()) {
        // A body no wider than its gutters gives tiles of width 0, for which nothing is drawn.
        if (tile.width() <= 0)
            continue;
        paintRoundedBox(p, tile, elevation().radiusSurface, c.surface, c.hairline, elevation().hairlineWidth);
        const double midY = tile.center().y();
        paintRoundedBox(p, QRectF(tile.left() + 16, midY - 11, 22, 22), 4, c.track);
        // The bar gets what is left after the left inset of 16, the square of 22, the gap of 14
        // and the right inset of 16, up to 140. A tile 180 wide gives 112; from 208 on it stays at
        // 140.
        const double barWidth = std::min(140.0, std::max(0.0, tile.width() - 16 - 22 - 14 - 16));
        paintRoundedBox(p, QRectF(tile.left() + 16 + 22 + 14, midY - 6, barWidth, 12), 4, c.track);
    }
}

// ---- message ---------------------------------------------------------------

DashboardListMessage::DashboardListMessage(char16_t icon, const QString &title, const QString &detail,
                                           std::function<void()> onRetry, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon), m_title(title), m_detail(detail)
{
    setObjectName(QStringLiteral("dashboard-list-message"));
    setAccessibleName(title + QLatin1Char('\n') + detail);
    // Without a callback m_retry stays null, and both the placement and the resize handler test
    // for that.
    if (onRetry) {
        m_retry = new SolvaneButton(QStringLiteral("Try again"), this);
        m_retry->setVariant(SolvaneButtonVariant::secondary);
        m_retry->setObjectName(QStringLiteral("dashboard-list-retry"));
        m_retry->setOnPressed(std::move(onRetry));
    }
}

// Measures the message for the current size. paintEvent() draws the texts from this result and
// resizeEvent() puts the button below them, so both must use the same fonts, flags and gaps as
// here.
DashboardListMessage::Placement DashboardListMessage::place() const
{
    const auto &type = typography();
    const double scale = TextScale::of(this);
    Placement out;
    // At 500 wide the column is capped at 360 and starts at 70; at 300 wide it is 236 and starts
    // at 32.
    out.width = std::min(kMessageMaxWidth, std::max(0.0, width() - 2 * kMessagePadding));
    out.left = (width() - out.width) / 2;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The height of 1e6 is only a bound large enough to let the text wrap freely; the box returned
    // has the height really needed.
    out.titleBox =
        QFontMetricsF(type.titleSmall.font(scale)).boundingRect(QRectF(0, 0, out.width, 1e6), flags, m_title);
    out.detailBox =
        QFontMetricsF(type.caption.font(scale)).boundingRect(QRectF(0, 0, out.width, 1e6), flags, m_detail);
    // The gaps of 16 after the icon and 6 after the title are repeated in resizeEvent() and
    // paintEvent(); changing one here alone would shift the centring or let the button overlap the
    // detail.
    double total = spacing().pageIcon + 16 + out.titleBox.height() + 6 + out.detailBox.height();
    if (m_retry)
        total += kRetryGap + m_retry->sizeHint().height();
    // Centres the block, but never starts it above the padding, so in a low window the icon and
    // title stay in view.
    out.top = std::max(kMessagePadding, (height() - total) / 2);
    return out;
}

void DashboardListMessage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    if (!m_retry)
        return;
    const Placement at = place();
    const QSize size = m_retry->sizeHint();
    // Adds up the same heights as the total in place(), stopping where the button begins.
    const double y =
        at.top + spacing().pageIcon + 16 + at.titleBox.height() + 6 + at.detailBox.height() + kRetryGap;
    m_retry->setGeometry(int(std::round((width() - size.width()) / 2.0)), int(std::round(y)), size.width(),
                         size.height());
}

void DashboardListMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &type = typography();
    const double scale = TextScale::of(this);
    const Placement at = place();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const double icon = spacing().pageIcon;
    // From here y walks down the column in the order place() measured it: icon, title, detail.
    double y = at.top;
    icons::paintIcon(p, QRectF(at.left, y, at.width, icon), m_icon, icon, withAlpha(c.textTertiary, 0.6));
    y += icon + 16;
    p.setFont(type.titleSmall.font(scale));
    p.setPen(c.textPrimary);
    p.drawText(QRectF(at.left, y, at.width, at.titleBox.height()), flags, m_title);
    y += at.titleBox.height() + 6;
    p.setFont(type.caption.font(scale));
    p.setPen(c.textTertiary);
    p.drawText(QRectF(at.left, y, at.width, at.detailBox.height()), flags, m_detail);
}

// ---- grid ------------------------------------------------------------------

DashboardListGrid::DashboardListGrid(const SiteDashboards &dashboards, std::function<void(const QString &)> open,
                             QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(QStringLiteral("dashboard-list-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() sizes the content itself; a resizable widget would be stretched by the scroll area
    // instead.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    for (const SiteDashboard &d : dashboards.dashboards) {
        // A site without an overview uid marks no tile.
        const bool overview = dashboards.overviewUid && *dashboards.overviewUid == d.uid;
        auto *tile = new DashboardTile(d, overview, m_content);
        // Copied because d refers into the caller's list, which may be gone by the time the tile
        // is tapped.
        const QString uid = d.uid;
        tile->setOnTap([open, uid] {
            if (open)
                open(uid);
        });
        m_tiles.append(tile);
    }
    // The scroll area takes ownership of the content here, and the tiles are its children, so all
    // of them go with the grid.
    setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turns it on
}

void DashboardListGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    place();
}

void DashboardListGrid::place()
{
    // The viewport's width rather than the widget's, so a vertical scroll bar that takes up room
    // is already subtracted.
    const double bodyWidth = viewport()->width();
    m_metrics = dashboardGridMetricsFor(this, bodyWidth);
    QList<double> heights;
    // The heights depend on the tile width, so the metrics must be computed before this and the
    // rectangles after it.
    for (auto *tile : m_tiles)
        heights.append(tile->heightForWidth(int(m_metrics.tileWidth)));
    const QList<QRectF> rects =
        flowTiles(m_metrics, contentLeft(m_metrics, bodyWidth), m_metrics.top, heights);
    // Starting at the top offset gives the content a valid height even with no tiles.
    double bottom = m_metrics.top;
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setGeometry(rects[i].toRect());
        bottom = std::max(bottom, rects[i].bottom());
    }
    // One gutter is left below the lowest tile, and the height is rounded up so that no fraction
    // of it is cut off.
    m_content->resize(int(bodyWidth), int(std::ceil(bottom + m_metrics.gutter)));
}

// ---- screen ----------------------------------------------------------------

DashboardListScreen::DashboardListScreen(reactive::Container &container,
                                         std::function<void(const QString &)> go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_go(std::move(go))
{
    setObjectName(QStringLiteral("dashboard-list-screen"));
    // The default captures the container by reference, as m_container does, so the container must
    // outlive the screen.
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The top margin keeps the body clear of the title row, which is not a widget but is drawn in
    // paintEvent().
    layout->setContentsMargins(0, int(titleHeight()), 0, 0);
    // Created before any resize or paint can arrive, as both handlers use m_report without a null
    // check.
    m_report = new ReportAction(container, this);
    // The value passed in is ignored: refresh() reads all the state again, so the body is chosen
    // from one set of current values whichever provider changed.
    const auto changed = [this](const auto &) { refresh(); };
    reactive::listen(container, activeSiteProvider, this, changed, false);
    reactive::listen(container, clientsProvider, this, changed, false);
    reactive::listen(container, siteDashboardsProvider, this, changed, false);
    // Puts up the first body without waiting for a change.
    refresh();
}

double DashboardListScreen::titleHeight() const
{
    // The text height plus the same padding above and below, rounded up because the layout margin
    // takes whole pixels. The margin, the title and the report button's centring all use this
    // value and must agree.
    return std::ceil(textHeight(typography().title, TextScale::of(this)) + 2 * spacing().lg);
}

void DashboardListScreen::refresh()
{
    std::optional<Site> site;
    reactive::AsyncValue<SiteList> sites;
    reactive::AsyncValue<SiteDashboards> dashboards;
    bool listFailing = false;
    // If reading the active site throws, site stays empty, and the error stored in sites then
    // leads to the failed-sites body instead of escaping into the caller.
    try {
        site = m_container.read(activeSiteProvider);
        sites = m_container.read(clientsProvider);
        dashboards = m_container.read(siteDashboardsProvider);
        listFailing = m_container.read(dashboardListFailingProvider);
    } catch (...) {
        sites = reactive::AsyncValue<SiteList>::error(std::current_exception());
    }
    const DashboardListBody body = dashboardListBodyFor(site, sites, dashboards, listFailing);
    const std::exception_ptr failure = body == DashboardListBody::sitesFailed        ? sites.error()
                                       : body == DashboardListBody::dashboardsFailed ? dashboards.error()
                                                                                     : nullptr;
    // The list pointer refers to the local value above, so it is good only during this call;
    // showBody() takes its own copy.
    showBody(body, body == DashboardListBody::grid ? dashboards.valueOrNull() : nullptr, failure);
}

void DashboardListScreen::showBody(DashboardListBody body, const SiteDashboards *dashboards,
                                   const std::exception_ptr &failure)
{
    const std::optional<SiteDashboards> shown = dashboards ? std::optional(*dashboards) : std::nullopt;
    // Only a failure without an answer is the connection's to check.
    const QString advice = failure ? readFailureAdvice(failure) : QString();
    // Compares by value, so a reload that brings back equal dashboards changes nothing on screen.
    // The test for a widget is needed on the first call: m_body starts as skeleton, and without it
    // a first skeleton would count as already shown and never be created.
    if (m_bodyWidget && body == m_body && shown == m_shown && advice == m_shownAdvice)
        return; // the same content: keep the scroll position
    m_body = body;
    m_shown = shown;
    m_shownAdvice = advice;
    QWidget *next = nullptr;
    switch (body) {
    case DashboardListBody::skeleton:
        next = new DashboardListSkeleton(this);
        break;
    case DashboardListBody::sitesFailed:
        next = new DashboardListMessage(kIconSitesFailed, QStringLiteral("Couldn’t load your sites"), advice,
                                        {}, this);
        break;
    case DashboardListBody::noSites:
        next = new DashboardListMessage(
            kIconNoSites, QStringLiteral("No sites available"),
            QStringLiteral(
                "Your account isn’t assigned to a site yet. Contact your administrator to request access."),
            {}, this);
        break;
    case DashboardListBody::dashboardsFailed: {
        // The callback captures only the container, so it does not depend on the screen.
        // Invalidating the provider makes the dashboards be read again.
        reactive::Container *container = &m_container;
        next = new DashboardListMessage(
            kIconSitesFailed, QStringLiteral("Couldn’t load dashboards"), advice,
            [container] { container->invalidate(siteDashboardsProvider); }, this);
        break;
    }
    case DashboardListBody::noDashboards:
        next = new DashboardListMessage(kIconNoDashboards, QStringLiteral("No dashboards yet"),
                                        QStringLiteral("This site has no dashboards configured."), {}, this);
        break;
    case DashboardListBody::grid: {
        // The grid gets its own copy of the callback, and the uid is encoded so that it stays one
        // segment of the path.
        const auto go = m_go;
        next = new DashboardListGrid(
            *dashboards,
            [go](const QString &uid) { go(QStringLiteral("/dashboards/d/") + http::encodePathSegment(uid)); },
            this);
        break;
    }
    }
    if (m_bodyWidget) {
        layout()->removeWidget(m_bodyWidget);
        // Deleted later rather than at once, because the change may come from within the old body,
        // such as a press on its retry button whose handler is still running.
        m_bodyWidget->deleteLater();
        // Until that deletion the old body is still a child of the screen, and would show at its
        // old place if it were not hidden.
        m_bodyWidget->hide();
    }
    m_bodyWidget = next;
    layout()->addWidget(next);
}

void DashboardListScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The button is placed before the repaint, since paintEvent() reads its width to decide how
    // much room the title has.
    placeReportAction();
    update();
}

void DashboardListScreen::placeReportAction()
{
    // At the end of the title row, on the gutter, the glyph alone in a narrow row.
    m_report->setCompact(width() < 600);
    // Asked for after setCompact(), so that the hint matches the form just chosen.
    const QSize hint = m_report->sizeHint();
    const DashboardGridMetrics m = dashboardGridMetricsFor(this, width());
    // Right-aligned on the gutter: a screen 1000 wide with a gutter of 24 and a button of 120 puts
    // it at 856.
    m_report->setGeometry(int(std::round(width() - m.gutter - hint.width())),
                          int(std::round((titleHeight() - hint.height()) / 2)), hint.width(), hint.height());
    m_report->raise();
}

void DashboardListScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    p.fillRect(rect(), c.background);
    // The title sits on the page gutters of the body's form factor.
    const DashboardGridMetrics m = dashboardGridMetricsFor(this, width());
    // Room for the button and a small gap is kept only while the button is visible; otherwise the
    // title may run to the right gutter.
    const double report = m_report->isVisible() ? m_report->width() + spacing().sm : 0.0;
    paintTextLine(p, QRectF(m.gutter, 0, std::max(0.0, width() - 2 * m.gutter - report), titleHeight()),
                  typography().title, QStringLiteral("Dashboards"), c.textPrimary,
                  Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
}

} // namespace vo

#include "moc_dashboard_list_screen.cpp"
