/*
 * Builds the screen of one dashboard and picks which of three bodies its stack shows: the loading
 * skeleton, a failure notice with a retry button, or the tiles. The active site's slug is pinned
 * first, because key() dereferences it to name the provider to read. watchDashboard then listens
 * to that provider, and a change runs rebuild, which reduces the state through
 * dashboardBodyStateFor. A change of active site schedules the screen's departure, unless a
 * navigation to this same dashboard pins the new site first. m_leftFor is the flag those two paths
 * share.
 */
#include "app/features/dashboard_viewer/dashboard_viewer_screen.h"

#include "app/core/error/read_failure.h"
#include "app/core/platform/connectivity_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/colors.h"
#include "app/design_system/tokens/elevation.h"
#include "app/design_system/tokens/spacing.h"
#include "app/design_system/tokens/typography.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/routing/app_router_provider.h"

#include "lib/reactive/widget_subscription.h"
#include "lib/router/router.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kBackGlyph = 0xE048;    // arrow-left
constexpr char16_t kOfflineGlyph = 0xE08D; // cloud-off
constexpr char16_t kSkeletonGlyph = icons::panel;
constexpr double kBackGlyphSize = 20;

class BackControl final : public SolvaneControl {
public:
    explicit BackControl(QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("dashboard-viewer-back"));
        // It leads to the dashboard list or to the screen that opened this one.
        setAccessibleName(QStringLiteral("Back"));
        setToolTip(QStringLiteral("Back"));
        markAsBack(this);
    }
    QSize sizeHint() const override
    {
        // Rounds up, so a fractional target does not yield a smaller control: 43.2 becomes 44.
        const int side = int(std::ceil(spacing().minTapTarget));
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        if (isHovered())
            paintRoundedBox(p, QRectF(rect()), elevation().radiusControl, c.surfaceVariant);
        // Centres the glyph at whatever size the layout gives: in a control 44 px wide it starts
        // at (44 - 20) / 2 = 12.
        const QRectF box((width() - kBackGlyphSize) / 2, (height() - kBackGlyphSize) / 2, kBackGlyphSize,
                         kBackGlyphSize);
        icons::paintIcon(p, box, kBackGlyph, kBackGlyphSize, c.textPrimary);
    }
};

// A centred icon and one line: the body before the dashboard arrives.
class ViewerNotice final : public ThemedWidget {
public:
    ViewerNotice(const QString &objectName, const QString &title, const QString &detail,
                 std::function<void()> onRetry, QWidget *parent)
        : ThemedWidget(parent)
    {
        setObjectName(objectName);
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *titleLabel =
            new SolvaneTextLabel(title, QStringLiteral("dashboard-viewer-notice-title"),
                                 &VorantisTypography::titleSmall, &VorantisColors::textPrimary, this);
        titleLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
        // An empty detail gets no label and no spacing. m_detail then stays null, and setDetail
        // does nothing for the life of this notice.
        if (!detail.isEmpty()) {
            m_detail =
                new SolvaneTextLabel(detail, QStringLiteral("dashboard-viewer-notice-detail"),
                                     &VorantisTypography::caption, &VorantisColors::textTertiary, this);
            m_detail->setAlignment(Qt::AlignHCenter);
            layout->addSpacing(int(spacing().xs));
            layout->addWidget(m_detail, 0, Qt::AlignHCenter);
        }
        // Without a handler there is no button, so no press can end in a call to an empty
        // function.
        if (onRetry) {
            auto *retry = new SolvaneButton(QStringLiteral("Try again"), this);
            retry->setVariant(SolvaneButtonVariant::secondary);
            retry->setObjectName(QStringLiteral("dashboard-viewer-retry"));
            retry->setOnPressed(std::move(onRetry));
            layout->addSpacing(int(spacing().heroPadding));
            layout->addWidget(retry, 0, Qt::AlignHCenter);
        }
    }

    // The detail follows the failure: each attempt may fail another way.
    void setDetail(const QString &detail)
    {
        // Equal text is skipped, so a repeated failure of the same kind does not touch the label.
        if (m_detail && m_detail->text() != detail)
            m_detail->setText(detail);
    }

private:
    SolvaneTextLabel *m_detail = nullptr;
};

// The body before the dashboard arrives: a quiet centred mark and "Loading".
class ViewerSkeleton final : public ThemedWidget {
public:
    explicit ViewerSkeleton(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("dashboard-viewer-skeleton"));
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        layout->setSpacing(0);
        auto *mark = new SkeletonMark(this);
        layout->addWidget(mark, 0, Qt::AlignHCenter);
        layout->addSpacing(int(spacing().md));
        auto *label = new SolvaneTextLabel(QStringLiteral("Loading"), QStringLiteral("dashboard-viewer-loading"),
                                           &VorantisTypography::caption, &VorantisColors::textTertiary, this);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }

private:
    // Shares the outer class's kMark, so the fixed square and the glyph painted in it stay the
    // same size.
    class SkeletonMark final : public ThemedWidget {
    public:
        explicit SkeletonMark(QWidget *parent) : ThemedWidget(parent)
        {
            setObjectName(QStringLiteral("dashboard-viewer-loading-mark"));
            setFixedSize(int(kMark), int(kMark));
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor ink = colors().textTertiary;
            // Scales the token's own alpha instead of replacing it: ink at 0.8 is painted at 0.4.
            ink.setAlphaF(ink.alphaF() * 0.5);
            icons::paintIcon(p, QRectF(rect()), kSkeletonGlyph, kMark, ink);
        }
    };
    static constexpr double kMark = 36;
};

// The accessible name set in the constructor is also the string that paintEvent draws, so changing
// it changes both what is read out and what is seen.
class OfflineBanner final : public ThemedWidget {
public:
    explicit OfflineBanner(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("dashboard-viewer-offline"));
        setAccessibleName(QStringLiteral("Offline — showing the last data received."));
    }
    QSize sizeHint() const override { return QSize(200, int(std::ceil(spacing().minTapTarget * 0.8))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        p.fillRect(rect(), c.surfaceVariant);
        const double glyph = 16;
        const double x = spacing().lg;
        icons::paintIcon(p, QRectF(x, (height() - glyph) / 2, glyph, glyph), kOfflineGlyph, glyph,
                         c.textSecondary);
        // The text starts after the left inset, the icon and a gap, and its width is what remains
        // up to the right edge. With an inset of 16 and a gap of 8 it starts at 16 + 16 + 8 = 40.
        paintTextLine(p, QRectF(x + glyph + spacing().sm, 0, width() - x - glyph - spacing().sm, height()),
                      typography().caption, accessibleName(), c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    }
};

} // namespace

// Reduces the provider's state to one body, with an error outranking a value: a state holding both
// old data and an error shows the failure, while loading as well as after. A value without an
// error shows the content, and neither shows the skeleton.
DashboardBodyState dashboardBodyStateFor(const reactive::AsyncValue<CachedData<Dashboard>> &state)
{
    // A refresh keeps what is shown until the new attempt ends.
    if (state.isLoading()) {
        // If the state still carries the earlier error during a retry, the notice stays up instead
        // of giving way to the skeleton.
        if (state.hasError())
            return DashboardBodyState::failed;
        return state.hasValue() ? DashboardBodyState::content : DashboardBodyState::skeleton;
    }
    if (state.hasError())
        return DashboardBodyState::failed;
    return state.hasValue() ? DashboardBodyState::content : DashboardBodyState::skeleton;
}

bool isRowCollapsed(const RowCollapseOverrides &overrides, const Panel &row)
{
    // The user's override wins; without one the authored flag counts, and a row without that flag
    // counts as open.
    return overrides.value(row.id, row.collapsed.value_or(false));
}

// Takes the map by value, so the caller's is left alone and the result has to be stored. A row
// authored as collapsed gets the entry false when opened and loses it when closed again.
RowCollapseOverrides withRowCollapsed(RowCollapseOverrides overrides, const Panel &row, bool collapsed)
{
    if (collapsed == row.collapsed.value_or(false))
        overrides.remove(row.id);
    else
        overrides.insert(row.id, collapsed);
    return overrides;
}

DashboardViewerScreen::DashboardViewerScreen(reactive::Container &container, QString uid,
                                             std::optional<qint64> focusPanel, std::function<void()> leave,
                                             std::function<void()> back, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_uid(std::move(uid)), m_focusPanel(focusPanel),
      m_leave(std::move(leave)), m_back(std::move(back))
{
    setObjectName(QStringLiteral("dashboard-viewer-screen"));
    // Lets the screen itself take focus by click or Tab, so keyPressEvent gets the reload keys
    // even when no child has focus.
    setFocusPolicy(Qt::StrongFocus);
    // Fallback for a caller that gave no way back. It captures the container by reference, as
    // m_container does, so the container has to outlive the screen.
    if (!m_back)
        m_back = [&container] { container.read(appRouterProvider)->go(QStringLiteral("/dashboards")); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new ScreenTitle(QStringLiteral("Dashboard"), this);
    m_title->setGutter(true);
    auto *backControl = new BackControl(m_title);
    backControl->setOnActivate([this] { m_back(); });
    m_title->setLeading(backControl);
    auto *report = new ReportAction(container);
    m_title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    layout->addWidget(m_title);
    m_offline = new OfflineBanner(this);
    m_offline->hide();
    layout->addWidget(m_offline);
    auto *stackHost = new QWidget(this);
    m_stack = new QStackedLayout(stackHost);
    layout->addWidget(stackHost, 1);
    m_skeleton = new ViewerSkeleton(stackHost);
    m_stack->addWidget(m_skeleton);

    reactive::listen(
        container, onlineStatusProvider, this,
        [this](const reactive::AsyncValue<bool> &online) {
            // A status that is not known yet counts as online: the banner shows only for a known
            // false.
            m_offline->setVisible(online.valueOrNull() && !*online.valueOrNull());
        },
        true);
    reactive::listen(container, activeSiteProvider, this, [this](const auto &) { onSiteChanged(); });
    // Run by hand once for the site that is active already. It can go straight on to rebuild,
    // which uses m_title, m_stack and m_skeleton, so it has to come after they are created.
    onSiteChanged();
    reactive::listen(
        container, appRouterProvider, this,
        [this](const std::shared_ptr<router::Router> &router) { followRouter(router); }, true);
}

void DashboardViewerScreen::followRouter(const std::shared_ptr<router::Router> &router)
{
    if (router == m_router.lock())
        return;
    // The old connection is cut first, or navigations in a replaced router would still reach
    // onNavigation.
    disconnect(m_routerChanges);
    // Held weakly, so the screen does not keep a replaced router alive.
    m_router = router;
    if (router)
        m_routerChanges = connect(router.get(), &router::Router::locationChanged, this,
                                  [this](const QString &location) { onNavigation(location); });
}

// A navigation that switches the site and opens this dashboard in one step
// (an app link, an opened notification) keeps the screen, pinned to the new
// site. One to another dashboard replaces the screen: it is not re-pinned to
// ask the new site for this one.
void DashboardViewerScreen::onNavigation(const QString &location)
{
    static const QString kPrefix = QStringLiteral("/dashboards/d/");
    // The path stays encoded until the uid is cut out, so an encoded slash cannot split it:
    // /dashboards/d/a%2Fb/title gives a%2Fb, then a/b. The query and fragment are already gone,
    // and a trailing title segment is ignored.
    const QString path = QUrl(location).path(QUrl::FullyEncoded);
    if (!path.startsWith(kPrefix) ||
        QUrl::fromPercentEncoding(path.mid(kPrefix.size()).section(u'/', 0, 0).toUtf8()) != m_uid)
        return;
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    // Only a change of site matters here; the first pin is left to onSiteChanged.
    if (!site || !m_pinned || site->slug == *m_pinned)
        return;
    // The collapsed rows and the landing belong to the old site's body.
    m_pinned = site->slug;
    // Calls off a leave that onSiteChanged has queued for this site: its timer finds m_leftFor no
    // longer equal to the slug and does nothing.
    m_leftFor.reset();
    // Forgetting the old dashboard makes rebuild create the tiles anew, even if the new site's
    // dashboard compares equal.
    m_dashboard.reset();
    m_overrides.clear();
    m_landing.reset();
    // Comes last, since it reads the new pin through key() and rebuilds at once.
    watchDashboard();
}

void DashboardViewerScreen::watchDashboard()
{
    // The old listener goes first, so a change in the previously watched dashboard no longer
    // triggers rebuild. On the first call the pointer is null and delete does nothing.
    delete m_dashboardWatch;
    m_dashboardWatch = reactive::listen(
        m_container, dashboardProvider(key()), this, [this](const auto &) { rebuild(); }, false);
    // Shows the state that is there already, without waiting for a change.
    rebuild();
}

void DashboardViewerScreen::onSiteChanged()
{
    const std::optional<Site> site = m_container.read(activeSiteProvider);
    const std::optional<QString> slug = site ? std::optional<QString>(site->slug) : std::nullopt;
    // The first known site becomes the pin. If none was active when the screen opened, this
    // happens once one appears.
    if (!m_pinned && slug) {
        m_pinned = slug;
        watchDashboard();
        return;
    }
    // Nothing to do while no site is active, when the active site is the pinned one, or when a
    // leave for this same site was already scheduled.
    if (!m_pinned || !slug || *slug == *m_pinned || m_leftFor == slug)
        return;
    // A dashboard belongs to one site: a new active site takes the screen off
    // its branch, once, whether it is on show or left open under another tab
    // (where its panels would go on reading the old site). It only leaves,
    // never navigates: the site often changes for a navigation of its own (a
    // link, the site switcher) that runs right after and decides where the
    // user lands, on another branch too.
    m_leftFor = slug;
    // Covers the old site's tiles at once, since the leave itself comes later.
    m_stack->setCurrentWidget(m_skeleton);
    QPointer<DashboardViewerScreen> self(this);
    // A delay of zero runs the callback from the event loop, after the current call chain has
    // returned. That gives a navigation in the chain time to reset m_leftFor.
    QTimer::singleShot(0, this, [self, slug] {
        // A navigation in the same turn may have pinned the new site meanwhile.
        if (self && self->m_leftFor == slug && self->m_leave)
            self->m_leave();
    });
}

void DashboardViewerScreen::rebuild()
{
    // Without a pin, key() would dereference an empty optional.
    if (!m_pinned)
        return;
    const auto state = m_container.read(dashboardProvider(key()));
    // Points into state, so it is valid only as long as that local is.
    const CachedData<Dashboard> *value = state.valueOrNull();
    // The dashboard's own title is used as soon as there is a value, even under a failure.
    m_title->setTitle(value ? value->value.title : QStringLiteral("Dashboard"));
    m_state = dashboardBodyStateFor(state);
    switch (m_state) {
    case DashboardBodyState::skeleton:
        m_stack->setCurrentWidget(m_skeleton);
        return;
    case DashboardBodyState::failed: {
        // The notice is built on the first failure and kept, so later failures only change its
        // detail.
        if (!m_message) {
            reactive::Container *c = &m_container;
            const DashboardKey k = key();
            m_message = new ViewerNotice(
                QStringLiteral("dashboard-viewer-failed"), QStringLiteral("Couldn’t load this dashboard"),
                readFailureAdvice(state.error()), [c, k] { c->invalidate(dashboardProvider(k)); },
                m_stack->parentWidget());
            m_stack->addWidget(m_message);
        }
        // Only a failure without an answer is the connection's.
        static_cast<ViewerNotice *>(m_message)->setDetail(readFailureAdvice(state.error()));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    case DashboardBodyState::content:
        // Data equal to what is on show does not rebuild the body, so a reload with the same
        // result keeps the existing tiles.
        if (!m_dashboard || *m_dashboard != value->value)
            buildContent(value->value);
        m_stack->setCurrentWidget(m_content);
        return;
    }
}

void DashboardViewerScreen::keyPressEvent(QKeyEvent *event)
{
    // F5 counts with any modifiers, R only with Ctrl alone: Ctrl+Shift+R goes on to the base
    // class.
    if (event->key() == Qt::Key_F5 ||
        (event->key() == Qt::Key_R && event->modifiers() == Qt::ControlModifier)) {
        refresh();
        event->accept();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void DashboardViewerScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const bool phone = width() < kDashboardProportionalMinWidth;
    // Only crossing the width threshold rebuilds the body; other resizes, and those before the
    // first content, end in updateGrid.
    if (m_dashboard && m_content && phone != m_phone) {
        // The toolbars are arranged for the window's class.
        const Dashboard dashboard = *m_dashboard;
        // Builds from a local copy, which stays valid even if m_dashboard is replaced during the
        // call.
        buildContent(dashboard);
        m_stack->setCurrentWidget(m_content);
        return;
    }
    updateGrid();
}

} // namespace vo

#include "moc_dashboard_viewer_screen.cpp"
