/*
 * Draws one slot of the overview dashboard as a tile that can be tapped to open a dashboard and
 * held to report its panel. SlotTile picks a body by the slot's kind and puts it in a DrillWrap,
 * which lays a chevron and a press surface over it. The status, chart and composite bodies each
 * listen to a provider in the reactive container, skip a view equal to the last one and otherwise
 * pass new content to the widget they draw with. ArrivalFade goes around a tile and fades it in
 * once its panel has a value. Callbacks that may run later hold their widget through a QPointer,
 * while the container is held by reference or plain pointer and has to outlive the tiles.
 */
#include "app/features/overview/slot_tile.h"

#include "app/data/grafana/panel_data.h"
#include "app/design_system/art/equipment_art.h"
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/instruments/status_tile.h"
#include "app/design_system/formats/solvane_clock.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/features/dashboard_viewer/dashboard_panel_tile.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/overview/slot_tile_views.h"
#include "app/rendering/instruments/recorder_panel.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"
#include "lib/http/url.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"
#include "lib/reactive/widget_subscription.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace vo::overview {

namespace {

// The time of data that no longer arrives, as the panel frames give it.
QString staleTextOf(const QDateTime &fetchedAt, const QWidget *widget)
{
    return QStringLiteral("Data from ") +
           SolvaneFormats::stampShort(fetchedAt, SolvaneClock::clockOf(widget).now());
}

constexpr double kSlotChevronSize = 14;
constexpr double kChevronInset = 6;
constexpr double kChevronOpacity = 0.55;
constexpr std::chrono::milliseconds kArrivalDuration{200};

// The chart tile's recorder inset inside its frame.
constexpr int kTrendInsetTop = 6;
constexpr int kTrendInsetBottom = 10;

// A child filling its parent, with the child's size preferences.
QVBoxLayout *fillWith(QWidget *parent, QWidget *child)
{
    // The layout belongs to the parent, and adding the child makes the parent its owner too.
    // Without a child the layout stays empty.
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return layout;
}

PanelKey panelKeyOf(const QString &siteSlug, const QString &dashboardUid, qint64 panelId)
{
    return PanelKey{siteSlug, dashboardUid, panelId};
}

// Reduces the panel's data to whether there is a value, which is all the fade needs to know.
bool hasValueOf(const reactive::AsyncValue<PanelFrames> &v)
{
    return v.hasValue();
}

// The chevron in the top right corner of a tappable tile; it lets pointer
// events through to the ink surface beneath.
class DrillChevron final : public ThemedWidget {
public:
    explicit DrillChevron(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("drill-chevron"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The chevron is decoration; the surface over the tile carries the role and the spoken
        // name.
        hideFromAccessibility(this);
        // The size is set once here; DrillWrap only moves the chevron.
        resize(int(kSlotChevronSize), int(kSlotChevronSize));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        icons::paintIcon(p, QRectF(rect()), icons::chevronRight, kSlotChevronSize,
                         withAlpha(colors().textTertiary, kChevronOpacity));
    }
};

// The transparent ink over a whole tile: a tap runs the tap action, a press
// held past the platform's hold interval runs the long-press action instead.
class DrillSurface final : public SolvaneControl {
public:
    DrillSurface(std::function<void()> onTap, std::function<void()> onLongPress, const QString &label,
                 async::TimerSource &timers, QWidget *parent)
        : SolvaneControl(parent), m_onLongPress(std::move(onLongPress)), m_timers(timers)
    {
        setObjectName(QStringLiteral("drill-surface"));
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName(label);
        setRingRadius(elevation().radiusSurface);
        setOnActivate([this, tap = std::move(onTap)] {
            // Letting go after a long press still activates the control. The flag swallows that
            // one activation, so a hold does not also open the dashboard.
            if (m_longPressed) {
                m_longPressed = false;
                return;
            }
            tap();
        });
    }
    // Cancels a pending hold, so the timer source is not left with a timer for a surface that is
    // gone.
    ~DrillSurface() override { stopHold(); }

    // For tests and assistive technology: what a long press does.
    void longPress()
    {
        if (m_onLongPress)
            m_onLongPress();
    }
    void setOnLongPress(std::function<void()> onLongPress) { m_onLongPress = std::move(onLongPress); }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Each press starts clean, whatever the one before it left behind.
        m_longPressed = false;
        if (e->button() == Qt::LeftButton)
            startHold();
        SolvaneControl::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The order matters: the hold is stopped first so it cannot fire during the release, the
        // base class then runs the activation, which reads m_longPressed, and only after that is
        // the flag cleared. If the release activates nothing, a flag left set would swallow a
        // later activation that comes without a press.
        stopHold();
        SolvaneControl::mouseReleaseEvent(e);
        m_longPressed = false;
    }
    void paintEvent(QPaintEvent *) override
    {
        // At rest nothing is painted and the tile shows through; hovering adds a faint tint and
        // pressing doubles its opacity.
        if (!isHovered() && !isPressed())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), elevation().radiusSurface,
                        withAlpha(colors().textPrimary, isPressed() ? 0.08 : 0.04));
    }

private:
    // A press held past the platform's hold interval is no tap, also while
    // there is no long-press action (reporting withdrawn): then it does nothing.
    void startHold()
    {
        // Only one hold runs at a time, so an earlier one is cancelled before the new one is
        // stored.
        stopHold();
        QPointer<DrillSurface> self(this);
        m_hold = m_timers.singleShot(
            std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()), [self] {
                if (!self)
                    return;
                // The flag is set before the action runs, and the action is the last use of self,
                // since it may run code that removes the tile.
                self->m_longPressed = true;
                if (self->m_onLongPress)
                    self->m_onLongPress();
            });
    }
    void stopHold()
    {
        if (m_hold)
            m_hold->cancel();
        m_hold.reset();
    }

    std::function<void()> m_onLongPress;
    // Held by reference, so the timer source has to outlive the surface.
    async::TimerSource &m_timers;
    std::shared_ptr<async::TimerHandle> m_hold;
    bool m_longPressed = false;
};

// The private tile kinds: each holds the public widget it draws with.
// It fills the tile's cell whatever height its widget would prefer.
class SlotTileBody : public ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;
    // May be null, as in a chart tile before its first view, so callers check it.
    virtual QWidget *inner() const = 0;
    int rebuilds() const { return m_rebuilds; }

    QSize sizeHint() const override { return inner() ? inner()->sizeHint() : QSize(0, 0); }
    // Lets the surrounding layout make the tile smaller than its widget's own minimum.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        ThemedWidget::resizeEvent(e);
        fit();
    }
    // The inner widget is in no layout, so its geometry is set by hand: on each resize, and again
    // by a subclass that replaces the widget.
    void fit()
    {
        if (QWidget *w = inner())
            w->setGeometry(rect());
    }

    int m_rebuilds = 0;
};

// A status slot: the status tile with the slot's current reading.
class StatusSlotTile final : public SlotTileBody {
public:
    StatusSlotTile(reactive::Container &container, const SlotViewKey &key, QWidget *parent)
        : SlotTileBody(parent)
    {
        setObjectName(QStringLiteral("status-slot-tile"));
        // Created before the listener is registered, so that a view finds a tile to fill.
        m_tile = new StatusTile({}, this);
        reactive::listen(container, statusSlotViewProvider(key), this,
                         [this](const SlotReadingView &view) { apply(view); });
    }

    QWidget *inner() const override { return m_tile; }

protected:
    // The fallback colour is the appearance's own.
    void appearanceChanged() override
    {
        render();
        SlotTileBody::appearanceChanged();
    }

private:
    void apply(const SlotReadingView &view)
    {
        // An equal view causes no work and does not raise the rebuild count.
        if (m_view && *m_view == view)
            return;
        m_view = view;
        render();
    }

    void render()
    {
        // An appearance change can come before the first view; then there is nothing to draw yet.
        if (!m_tile || !m_view)
            return;
        ++m_rebuilds;
        StatusTile::Content c;
        c.title = m_view->label;
        c.stale = m_view->stale;
        if (m_view->staleAt)
            c.staleText = staleTextOf(*m_view->staleAt, this);
        c.expand = true;
        // Without a reading the tile shows a dash with no colour. With one, a view that brings no
        // colour of its own gets the primary text colour.
        if (!m_view->hasReading) {
            c.status = QStringLiteral("—");
            c.color = QColor(Qt::transparent);
            c.hasData = false;
        } else {
            c.status = m_view->text;
            c.color = m_view->color.value_or(colors().textPrimary);
            c.hasData = true;
        }
        m_tile->setContent(std::move(c));
    }

    StatusTile *m_tile = nullptr;
    std::optional<SlotReadingView> m_view;
};

// A chart slot: a small recorder of the panel's series in a panel frame.
class ChartSlotTile final : public SlotTileBody {
public:
    ChartSlotTile(reactive::Container &container, const SlotViewKey &key, QWidget *parent)
        : SlotTileBody(parent), m_container(container)
    {
        setObjectName(QStringLiteral("chart-slot-tile"));
        reactive::listen(container, chartSlotViewProvider(key), this,
                         [this](const ChartSlotView &view) { apply(view); });
    }

    // The cast holds because m_chrome is only ever given a PanelChrome.
    PanelChrome *chrome() const { return static_cast<PanelChrome *>(m_chrome.data()); }
    QWidget *inner() const override { return m_chrome; }

private:
    // A value gives a recorder, and an error is shown only when there is no value to draw. With
    // neither, the frame holds just the title. A recorder already on show is updated in place;
    // every other change builds a new frame.
    void apply(const ChartSlotView &view)
    {
        if (m_view && *m_view == view)
            return;
        m_view = view;
        ++m_rebuilds;
        const Panel &panel = view.panel;
        PanelChromeOptions o;
        o.title = panel.title;
        QWidget *body = nullptr;
        if (view.value) {
            o.isStale = view.stale;
            if (view.stale)
                o.staleTimestamp = view.value->fetchedAt;
            RecorderTrendInput input;
            input.panel = panel;
            input.frames = view.value->value;
            // A view with a value has to carry a theme as well, because it is dereferenced here.
            input.theme = *view.theme;
            input.isStale = view.stale;
            input.showLegend = false;
            // Refresh in place, so the recorder keeps its glides.
            if (auto *trend = m_trend.data()) {
                // m_trend is set only while the current frame holds a recorder, so both can be
                // updated and the rebuild below skipped.
                trend->setInput(std::move(input));
                chrome()->setOptions(std::move(o));
                return;
            }
            auto *inset = new QWidget;
            auto *layout = new QVBoxLayout(inset);
            layout->setContentsMargins(int(VorantisSpacing::regular().sm), kTrendInsetTop,
                                       int(VorantisSpacing::regular().sm), kTrendInsetBottom);
            auto *trend = new RecorderTrend(std::move(input), inset);
            layout->addWidget(trend);
            m_trend = trend;
            body = inset;
        } else if (view.hasError) {
            o.hasError = true;
            o.errorMessage = view.errorMessage;
            if (view.reportable) {
                reactive::Container *c = &m_container;
                const qint64 id = panel.id;
                // The report action lives in the frame's options and may be called late, so it
                // checks that the tile still exists.
                QPointer<ChartSlotTile> self(this);
                o.onReport = [self, c, id] {
                    if (self)
                        async::spawn(showFieldReport(self, *c, id), QStringLiteral("field report"));
                };
            }
        }
        // The old frame is deleted later, not now, so its recorder would still be found through
        // m_trend. A value arriving in between would then go to the hidden recorder instead of
        // building a new frame.
        if (!body)
            m_trend = nullptr;
        auto *chrome = new PanelChrome(std::move(o), body, this);
        chrome->setObjectName(QStringLiteral("chart-slot-chrome"));
        if (m_chrome) {
            // Hidden at once, so the old frame is not seen beside the new one, and deleted from
            // the event loop in case one of its own handlers is still running.
            m_chrome->hide();
            m_chrome->deleteLater();
        }
        m_chrome = chrome;
        // Swapping the frame causes no resize event, so the new one is sized here.
        fit();
        // Qt leaves a child hidden when it is added to a parent already on show, so it has to be
        // shown explicitly.
        chrome->show();
    }

    reactive::Container &m_container;
    std::optional<ChartSlotView> m_view;
    QPointer<QWidget> m_chrome;
    QPointer<RecorderTrend> m_trend;
};

struct CompositeStatus {
    QColor color;
    QString word;
    std::optional<SafetySeverity> severity;
};

// Only warning and alarm carry a word and a severity, alarm mapping to critical. Healthy and
// unknown differ in colour alone.
CompositeStatus compositeStatusOf(HealthLevel health, const VorantisColors &c)
{
    switch (health) {
    case HealthLevel::healthy:
        return {c.ok, QString(), std::nullopt};
    case HealthLevel::warning:
        return {c.warning, QStringLiteral("WARNING"), SafetySeverity::warning};
    case HealthLevel::alarm:
        return {c.alarm, QStringLiteral("ALARM"), SafetySeverity::critical};
    case HealthLevel::unknown:
        break;
    }
    return {c.noData, QString(), std::nullopt};
}

// A composite slot: the equipment card of all its members.
class CompositeSlotTile final : public SlotTileBody {
public:
    // The cast is unchecked: the key's slot has to be a composite one, which SlotTile ensures by
    // switching on the slot's kind.
    CompositeSlotTile(reactive::Container &container, const SlotViewKey &key, QWidget *parent)
        : SlotTileBody(parent), m_slot(std::static_pointer_cast<const CcCompositeSlot>(key.slot))
    {
        setObjectName(QStringLiteral("composite-slot-tile"));
        m_card = new CompositeEquipmentCard({}, this);
        reactive::listen(container, compositeSlotViewProvider(key), this,
                         [this](const CompositeSlotView &view) { apply(view); });
    }

    QWidget *inner() const override { return m_card; }

protected:
    void appearanceChanged() override
    {
        render();
        SlotTileBody::appearanceChanged();
    }

private:
    // Without a reading only the label, the dash and the transparent colour are set; the status,
    // stale and data flags keep their defaults.
    CompositeReading readingOf(const SlotReadingView &view) const
    {
        CompositeReading r;
        r.label = view.label;
        if (!view.hasReading) {
            r.value = QStringLiteral("—");
            r.color = QColor(Qt::transparent);
            return r;
        }
        r.value = view.text;
        r.color = view.color.value_or(colors().textPrimary);
        r.isStatus = view.isStatus;
        r.stale = view.stale;
        r.hasData = true;
        return r;
    }

    void apply(const CompositeSlotView &view)
    {
        if (m_view && *m_view == view)
            return;
        m_view = view;
        render();
    }

    void render()
    {
        // Colours and effects come from the theme, so nothing is drawn without one. The view is
        // already stored, and a later render picks it up.
        if (!m_card || !m_view || !themeOf(this))
            return;
        // Counted before the comparison with the card's content below, so a render that leaves the
        // card unchanged counts too.
        ++m_rebuilds;
        const CompositeStatus status = compositeStatusOf(m_view->health, colors());

        CompositeEquipmentCardContent c;
        c.name = m_view->name;
        if (m_view->headline)
            c.headline = readingOf(*m_view->headline);
        for (const SlotReadingView &m : m_view->supporting)
            c.supporting.push_back(readingOf(m));
        // The oldest reading that no longer arrives dates the card.
        std::optional<QDateTime> staleAt = m_view->headline ? m_view->headline->staleAt : std::nullopt;
        // With a headline from 10:40 and a member from 10:15 the card says 10:15. Members without
        // a stale time do not take part.
        for (const SlotReadingView &m : m_view->supporting)
            if (m.staleAt && (!staleAt || *m.staleAt < *staleAt))
                staleAt = m.staleAt;
        if (staleAt)
            c.staleText = staleTextOf(*staleAt, this);
        c.statusColor = status.color;
        c.statusLabel = status.word;
        c.severity = status.severity;
        // The type is resolved from the displayed name together with the configured type, so a
        // changed name can change the art.
        const EquipmentType type = EquipmentArt::resolve(c.name, m_slot->equipment.type);
        c.art = TintedEquipmentArt{type, colors().textSecondary};
        if (effects().ambientGradient) {
            // The ornament image is kept between renders and made anew only for another equipment
            // type or when there is none yet.
            if (m_ornamentType != type || m_ornament.isNull()) {
                m_ornament =
                    EquipmentOrnaments::of(type, QSizeF(kOrnamentSize, kOrnamentSize), devicePixelRatioF());
                m_ornamentType = type;
            }
            c.ornament = m_ornament;
        }
        // Content equal to what the card already shows is not set again. For the ornament its
        // presence is enough, because the kept image changes only with the equipment type, which
        // the art carries.
        if (c.name == m_card->content().name && c.headline == m_card->content().headline &&
            c.supporting == m_card->content().supporting && c.statusColor == m_card->content().statusColor &&
            c.statusLabel == m_card->content().statusLabel && c.severity == m_card->content().severity &&
            c.art == m_card->content().art && c.staleText == m_card->content().staleText &&
            c.ornament.has_value() == m_card->content().ornament.has_value())
            return;
        m_card->setContent(std::move(c));
    }

    static constexpr double kOrnamentSize = 96;

    // Shared ownership keeps the slot alive as long as renders read its equipment type.
    std::shared_ptr<const CcCompositeSlot> m_slot;
    CompositeEquipmentCard *m_card = nullptr;
    std::optional<CompositeSlotView> m_view;
    QImage m_ornament;
    EquipmentType m_ornamentType = EquipmentType::genericIndustrial;
};

} // namespace

// Two cells and the gap between them fill a height of 208: a gap of 12 gives cells of 98.
double miniCellHeight(double gap)
{
    return (208 - gap) / 2;
}

std::function<void()> dashboardDrill(reactive::Container &container, const QString &dashboardUid,
                                     std::optional<qint64> focusPanel,
                                     std::function<void(const QString &)> go)
{
    // The default looks the router up at the moment of the tap, so the container has to outlive
    // the returned function.
    if (!go)
        go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    // The location is worked out once, here; each call goes to that same place.
    return
        [go = std::move(go), location = dashboardDrillLocation(dashboardUid, focusPanel)] { go(location); };
}

QString compositeDisplayName(const CcCompositeSlot &slot, const QString &interpolatedTitle)
{
    // A display name equal to the raw panel title is no name of its own, so the interpolated title
    // takes its place. Any other name is returned as it is, without interpolation.
    const QString name = slot.displayName();
    return name == slot.panel.title ? interpolatedTitle : name;
}

QString compositeDisplayName(reactive::Container &container, const CcCompositeSlot &slot,
                             const QString &siteSlug, const QString &dashboardUid)
{
    // The same rule as above, but the panel is interpolated only when its title is really needed.
    if (slot.displayName() != slot.panel.title)
        return slot.displayName();
    return interpolatedPanel(container, DashboardKey{siteSlug, dashboardUid}, slot.panel).title;
}

QString slotTileSpokenLabel(const QString &title)
{
    // "Boiler" becomes "Boiler — open dashboard"; an empty title leaves only the action.
    return title.isEmpty() ? QStringLiteral("Open dashboard") : title + QStringLiteral(" — open dashboard");
}

// ---------------------------------------------------------------------------
// DrillWrap

DrillWrap::DrillWrap(QWidget *tile, Props props, QWidget *parent)
    : ThemedWidget(parent), m_tile(tile), m_props(std::move(props))
{
    setObjectName(QStringLiteral("drill-wrap"));
    setAccessibleRole(this, QAccessible::Grouping);
    if (tile)
        tile->setParent(this);
    // Without a tap action there is neither chevron nor surface, so a long press has no effect
    // either and pointer events reach the tile itself.
    if (m_props.onTap) {
        // The surface over the tile stands for all of it.
        keepTabOut(tile);
        m_chevron = new DrillChevron(this);
        m_surface = new DrillSurface(m_props.onTap, m_props.onLongPress, m_props.label,
                                     m_props.timers ? *m_props.timers : async::systemTimers(), this);
        // The surface is raised last and lies on top, where it receives the presses for the whole
        // tile.
        m_chevron->raise();
        m_surface->raise();
    }
    // The wrapper takes over the tile's size policy, so a layout treats it as it would the bare
    // tile.
    setSizePolicy(tile ? tile->sizePolicy() : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

DrillWrap::~DrillWrap() = default;

void DrillWrap::setOnLongPress(std::function<void()> onLongPress)
{
    // Kept in the props as well as passed on. The surface exists only with a tap action, and
    // m_surface is only ever a DrillSurface.
    m_props.onLongPress = onLongPress;
    if (m_surface)
        static_cast<DrillSurface *>(m_surface)->setOnLongPress(std::move(onLongPress));
}

QSize DrillWrap::sizeHint() const
{
    return m_tile ? m_tile->sizeHint() : QSize(0, 0);
}

QSize DrillWrap::minimumSizeHint() const
{
    return m_tile ? m_tile->minimumSizeHint() : QSize(0, 0);
}

bool DrillWrap::hasHeightForWidth() const
{
    return m_tile && m_tile->hasHeightForWidth();
}

int DrillWrap::heightForWidth(int width) const
{
    return m_tile ? m_tile->heightForWidth(width) : 0;
}

void DrillWrap::resizeEvent(QResizeEvent *)
{
    // The three children overlap, so they are placed by hand instead of by a layout. At a width of
    // 200 the chevron's left edge is at 200 - 6 - 14 = 180.
    if (m_tile)
        m_tile->setGeometry(rect());
    if (m_surface)
        m_surface->setGeometry(rect());
    if (m_chevron)
        m_chevron->move(width() - int(kChevronInset) - m_chevron->width(), int(kChevronInset));
}

// ---------------------------------------------------------------------------
// SlotTile

SlotTile::SlotTile(reactive::Container &container, SlotTileProps props, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_props(std::move(props))
{
    setObjectName(QStringLiteral("slot-tile"));
    QWidget *tile = nullptr;
    const DashboardKey key{m_props.siteSlug, m_props.dashboardUid};
    if (!m_props.slot) {
        // Nothing to draw; an empty tile keeps the grid whole.
        tile = new QWidget;
    } else {
        const SlotViewKey viewKey{m_props.slot, m_props.siteSlug, m_props.dashboardUid};
        // Each body is created without a parent; DrillWrap becomes its parent below.
        switch (m_props.slot->kind()) {
        case CcSlotKind::status:
            tile = new StatusSlotTile(container, viewKey, nullptr);
            break;
        case CcSlotKind::chart:
            tile = new ChartSlotTile(container, viewKey, nullptr);
            break;
        case CcSlotKind::composite:
            tile = new CompositeSlotTile(container, viewKey, nullptr);
            break;
        // These kinds use the dashboard viewer's own tile, which is no SlotTileBody; tile() and
        // rebuilds() treat it separately for that reason.
        case CcSlotKind::gauge:
        case CcSlotKind::value:
        case CcSlotKind::passthrough:
            tile = new DashboardPanelTile(container, key, m_props.slot->panel, nullptr);
            break;
        }
        // The title feeds the spoken label, which the wrapper receives once at construction.
        if (m_props.slot->kind() == CcSlotKind::composite)
            m_title = compositeDisplayName(container, static_cast<const CcCompositeSlot &>(*m_props.slot),
                                           m_props.siteSlug, m_props.dashboardUid);
        else
            m_title = interpolatedPanel(container, key, m_props.slot->panel).title;
    }
    // The long-press action starts out empty; the listener below sets it.
    m_wrap = new DrillWrap(tile, {m_props.onDrill, {}, slotTileSpokenLabel(m_title)}, this);
    fillWith(this, m_wrap);
    // A long press reports the slot's panel, while reporting is not withdrawn.
    if (m_props.slot) {
        // The id is copied, so the report action does not depend on the slot.
        const qint64 panelId = m_props.slot->panel.id;
        reactive::Container *c = &container;
        reactive::listen(
            container, reportingSuppressedProvider, this,
            [this, c, panelId](bool suppressed) {
                // Clearing the action leaves the tap in place, and a long hold still does not
                // count as one.
                if (suppressed) {
                    m_wrap->setOnLongPress({});
                    return;
                }
                QPointer<SlotTile> self(this);
                m_wrap->setOnLongPress([self, c, panelId] {
                    if (self)
                        async::spawn(showFieldReport(self, *c, panelId), QStringLiteral("field report"));
                });
            },
            true);
    }
}

SlotTile::~SlotTile() = default;

QString SlotTile::spokenLabel() const
{
    return m_wrap->label();
}

QWidget *SlotTile::tile() const
{
    QWidget *t = m_wrap->tile();
    // SlotTileBody declares no Q_OBJECT, so qobject_cast cannot be used for it. For these bodies
    // the caller gets the public widget inside, which may still be null for a chart.
    if (const auto *body = dynamic_cast<const SlotTileBody *>(t))
        return body->inner();
    return t;
}

int SlotTile::rebuilds() const
{
    QWidget *t = m_wrap->tile();
    if (const auto *body = dynamic_cast<const SlotTileBody *>(t))
        return body->rebuilds();
    if (const auto *panel = qobject_cast<const DashboardPanelTile *>(t))
        return panel->rebuilds();
    // The empty tile of a missing slot has nothing to rebuild.
    return 0;
}

QSize SlotTile::sizeHint() const
{
    return m_wrap->sizeHint();
}

QSize SlotTile::minimumSizeHint() const
{
    // Like the bodies, the tile sets no minimum, so the grid alone decides how small it gets.
    return QSize(0, 0);
}

bool SlotTile::hasHeightForWidth() const
{
    return m_wrap->hasHeightForWidth();
}

int SlotTile::heightForWidth(int width) const
{
    return m_wrap->heightForWidth(width);
}

void SlotTile::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
}

// ---------------------------------------------------------------------------
// ArrivalFade

ArrivalFade::ArrivalFade(reactive::Container &container, QWidget *child, Key key, QWidget *parent)
    : ThemedWidget(parent), m_key(std::move(key))
{
    // Must come first: it creates the animation that the lines below use without a check.
    adopt(child);
    reactive::listen(
        container,
        panelDataProvider(panelKeyOf(m_key.siteSlug, m_key.dashboardUid, m_key.panelId)).select(&hasValueOf),
        this, [this](bool has) { setArrived(has); });
    // A value already there shows at once: the fade is for values that arrive later.
    m_animation->jumpTo(m_arrived ? 1 : 0);
    applyOpacity();
}

ArrivalFade::ArrivalFade(QWidget *child, QWidget *parent) : ThemedWidget(parent)
{
    adopt(child);
    auto *tile = qobject_cast<SlotTile *>(child);
    // Only a SlotTile with a slot names a panel to wait for. Any other child, or none, counts as
    // arrived and is shown at once.
    if (tile && tile->props().slot) {
        m_key = Key{tile->props().siteSlug, tile->props().dashboardUid, tile->props().slot->panel.id};
        reactive::listen(tile->container(),
                         panelDataProvider(panelKeyOf(m_key.siteSlug, m_key.dashboardUid, m_key.panelId))
                             .select(&hasValueOf),
                         this, [this](bool has) { setArrived(has); });
    } else {
        m_arrived = true;
    }
    // The jump also overrides a fade that the listener may have started for a value already
    // present.
    m_animation->jumpTo(m_arrived ? 1 : 0);
    applyOpacity();
}

ArrivalFade::~ArrivalFade() = default;

void ArrivalFade::adopt(QWidget *child)
{
    setObjectName(QStringLiteral("arrival-fade"));
    m_child = child;
    if (child)
        child->setParent(this);
    fillWith(this, child);
    // Each step of the animation calls back to put its current value on the child.
    m_animation = std::make_unique<ControlAnimation>([this] { applyOpacity(); });
}

void ArrivalFade::applyOpacity()
{
    if (!m_child || !m_animation)
        return;
    // Fully shown, the tile paints without an effect in between.
    m_effect = setFadeOpacity(m_child, m_animation->value());
}

void ArrivalFade::setArrived(bool arrived)
{
    // Refreshed data reports the same state again and must not restart the fade.
    if (m_arrived == arrived)
        return;
    // Stored before the animation is checked, because the constructors read it to choose the
    // starting opacity.
    m_arrived = arrived;
    if (!m_animation)
        return;
    // Works both ways: a panel that loses its value fades out again over the same time.
    m_animation->animateTo(arrived ? 1 : 0, kArrivalDuration);
    applyOpacity();
}

QString ArrivalFade::key() const
{
    // Panel 42 gives "arrival-42"; the site and the dashboard are not part of the key.
    return QStringLiteral("arrival-%1").arg(m_key.panelId);
}

double ArrivalFade::opacity() const
{
    // While an effect is in place it tells what is really painted; without one the animation's
    // value stands in.
    if (m_effect)
        return m_effect->opacity();
    return m_animation ? m_animation->value() : 1;
}

QSize ArrivalFade::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

QSize ArrivalFade::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool ArrivalFade::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int ArrivalFade::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : 0;
}

void ArrivalFade::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
}

} // namespace vo::overview

#include "moc_slot_tile.cpp"
