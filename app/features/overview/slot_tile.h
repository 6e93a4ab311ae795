#pragma once

// One slot of the overview composition drawn as a tile, and the way from the
// tile into the overview dashboard. Status slots become a status tile with the
// slot's reading, chart slots a small recorder, composites an equipment card
// of all their members, and every other slot the dashboard's own panel tile.

#include "app/features/overview/drill_location.h"
#include "app/features/overview/overview_composition.h"
#include "app/design_system/theme/themed_widget.h"

#include "lib/reactive/container.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <memory>

class QGraphicsOpacityEffect;

namespace async {
class TimerSource;
}

namespace vo {
class ControlAnimation;
}

namespace vo::overview {

struct OverviewSnapshot;

// The height of each of two small tiles stacked in one 208 px grid cell with
// `gap` between them.
double miniCellHeight(double gap);

// An action that opens that location through `go` (the app router when empty).
std::function<void()> dashboardDrill(reactive::Container &container, const QString &dashboardUid,
                                     std::optional<qint64> focusPanel = std::nullopt,
                                     std::function<void(const QString &)> go = {});

// The title of a composite: its display name, except that a display name that
// is just the representative panel's raw title gives way to that panel's
// interpolated title.
QString compositeDisplayName(const CcCompositeSlot &slot, const QString &rawInterpolatedTitle);
QString compositeDisplayName(reactive::Container &container, const CcCompositeSlot &slot,
                             const QString &siteSlug, const QString &dashboardUid);

// The tile's spoken label: "<title> — open dashboard", or "Open dashboard".
QString slotTileSpokenLabel(const QString &title);

// The tap and long-press surface over a tile. Without a tap action it is the
// tile alone; with one, a chevron sits in the top right corner and a
// transparent ink surface over the whole tile takes every tap and long press.
class DrillWrap : public ThemedWidget {
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onTap{};
        std::function<void()> onLongPress{};
        QString label{};
        // The hold's timer; none: the system's.
        async::TimerSource *timers = nullptr;
    };
    DrillWrap(QWidget *tile, Props props, QWidget *parent = nullptr);
    ~DrillWrap() override;

    QWidget *tile() const { return m_tile; }
    // None: a long press does nothing (it is no tap either).
    void setOnLongPress(std::function<void()> onLongPress);
    bool hasLongPress() const { return bool(m_props.onLongPress); }
    // The ink surface; null without a tap action.
    QWidget *surface() const { return m_surface; }
    QString label() const { return m_props.label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QPointer<QWidget> m_tile;
    QWidget *m_surface = nullptr;
    QWidget *m_chevron = nullptr;
    Props m_props;
};

struct SlotTileProps {
    CcSlotPtr slot;
    QString siteSlug;
    QString dashboardUid;
    // Empty: the tile gets no drill surface (the trend band).
    std::function<void()> onDrill{};
};

// Its tile rebuilds when what it shows changes (slot_tile_views.h), not on
// every change of the snapshot, the panel data or the Grafana theme.
class SlotTile : public ThemedWidget {
    Q_OBJECT
public:
    SlotTile(reactive::Container &container, SlotTileProps props, QWidget *parent = nullptr);
    ~SlotTile() override;

    const SlotTileProps &props() const { return m_props; }
    reactive::Container &container() const { return m_container; }
    QString title() const { return m_title; }
    QString spokenLabel() const;
    DrillWrap *drillWrap() const { return m_wrap; }
    // The tile under the drill surface (StatusTile, PanelChrome,
    // CompositeEquipmentCard or DashboardPanelTile).
    QWidget *tile() const;
    // How often the tile under the drill surface has built or updated what it
    // shows (tests, benchmarks).
    int rebuilds() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    reactive::Container &m_container;
    SlotTileProps m_props;
    QString m_title;
    DrillWrap *m_wrap = nullptr;
};

// Lets a slot tile appear: drawn transparent while its panel's data has no
// value, opaque once it has one, fading over 200 ms (at once with reduced
// motion).
class ArrivalFade : public ThemedWidget {
    Q_OBJECT
public:
    struct Key {
        QString siteSlug;
        QString dashboardUid;
        qint64 panelId = 0;
    };
    // Watches the panel data of `key`.
    ArrivalFade(reactive::Container &container, QWidget *child, Key key, QWidget *parent = nullptr);
    // Takes the container and the key from a SlotTile child (the slot's
    // panel); any other child arrives at once.
    explicit ArrivalFade(QWidget *child, QWidget *parent = nullptr);
    ~ArrivalFade() override;

    bool arrived() const { return m_arrived; }
    // "arrival-<panel id>".
    QString key() const;
    double opacity() const;
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void adopt(QWidget *child);
    void setArrived(bool arrived);
    void applyOpacity();

    QPointer<QWidget> m_child;
    Key m_key;
    bool m_arrived = false;
    QPointer<QGraphicsOpacityEffect> m_effect;
    std::unique_ptr<ControlAnimation> m_animation;
};

} // namespace vo::overview
