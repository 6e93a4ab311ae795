#pragma once

// The scrolling body of the alerts screen: the alarm-state hero, the focus
// card, the NOW zone with its ACTIVE and ACKNOWLEDGED groups, the THRESHOLD
// BREACHES zone and the timeline card (beside the zones on large windows,
// below them otherwise). It shows the structure it last adopted (see
// alert_list_structure.h) and tracks the user's pointers and scrolls to know
// when it may adopt a new one.

#include "app/core/sites/site.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/alert_screens/alert_list_structure.h"
#include "app/features/alerts/alert.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/alert_screens/scroll_activity_tracker.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace reactive {
class Container;
}

namespace vo {
class FlipResort;
class SolvaneSnackHost;
} // namespace vo

namespace vo::alert_screens {

class AlarmStateHero;
class AlertTimelineCard;
class AlertRow;
struct AlertRowContext;
class DisclosureGroupHeader;
class NewCriticalChip;

struct AlertsBodyInputs {
    std::optional<Site> site; // the site the alerts are of
    std::vector<alerts::Alert> alerts;
    std::vector<BreachRecord> breaches; // critical ones first
    bool breachRowsOpen = false;
    int breachToggleCount = 0;
    QSet<alerts::AlertSeverity> filter;
    std::function<void(alerts::AlertSeverity)> onSeverity;
    std::function<void()> onToggleBreaches;
    std::function<void()> onShowBreaches;
    alerts::HistoryPreset preset;
    std::function<void(const QString &)> onPreset;
    std::optional<QDateTime> lastResolved;
    std::vector<alerts::AlertTimelineEvent> historyEvents;
    bool historyFailed = false;
    double inset = 16;
    SolvaneFormFactor formFactor = SolvaneFormFactor::compact;
    std::optional<QString> arrivalId;
};

class AlertsBody : public ThemedWidget {
    Q_OBJECT
public:
    // `go` replaces the current location (a drill into a dashboard).
    AlertsBody(reactive::Container &container, std::function<void(const QString &)> go,
               QWidget *parent = nullptr);
    ~AlertsBody() override;

    void setInputs(AlertsBodyInputs inputs);
    const AlertsBodyInputs &inputs() const { return m_inputs; }

    // Scrolls the breach header to the top of the view (animated unless motion is off).
    void scrollToBreaches();

    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *breachHeader() const;
    AlarmStateHero *hero() const { return m_hero; }
    AlertTimelineCard *timelineCard() const { return m_timeline; }
    NewCriticalChip *chip() const { return m_chip; }
    FlipResort *resort() const { return m_resort; }
    const HeldList &heldList() const { return m_held; }
    ListInteraction &interaction() { return *m_interaction; }
    const std::vector<alerts::AlertTimelineEvent> &timelineEvents() const { return m_timelineEvents; }
    const ZonePlan &zonePlan() const { return m_plan; }
    // The keys laid out, in order (the timeline card last, as "alerts-timeline").
    QStringList displayKeys() const;
    // Alert rows, breach rows and headers made since construction.
    int widgetsCreated() const { return m_created; }
    // Runs the build now.
    void rebuild();
    void releaseHeld();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Watches;
    struct ChildSources;
    void scheduleRebuild();
    void build();
    void buildChildren();
    AlertRowContext rowContext() const;
    QWidget *childWidget(const ZoneChild &child, QWidget *w, const ChildSources &sources);
    void layoutZones(QWidget *host, const QList<QWidget *> &items);
    void placeChip();
    void acknowledge(const alerts::Alert &alert);
    static QCoro::Task<> runAcknowledge(QPointer<AlertsBody> self, QPointer<SolvaneSnackHost> host,
                                        reactive::Container *container, alerts::Alert alert);
    void drill(const QString &uid, std::optional<qint64> panelId);
    void inspect(qint64 panelId);
    void scrollToArrival();
    void scrollToBreachHeaderNow();
    std::optional<double> scrollOffset() const;
    void recomputeTimeline();

    reactive::Container &m_container;
    std::function<void(const QString &)> m_go;
    AlertsBodyInputs m_inputs;
    bool m_hasInputs = false;
    bool m_inputsChanged = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    AlarmStateHero *m_hero = nullptr;
    FlipResort *m_resort = nullptr;
    AlertTimelineCard *m_timeline = nullptr;
    NewCriticalChip *m_chip = nullptr;
    std::unique_ptr<ListInteraction> m_interaction;
    ScrollActivityTracker *m_tracker = nullptr;

    HeldList m_held;
    BreachRowsBook m_breaches;
    ZonePlan m_plan;
    std::vector<alerts::AlertTimelineEvent> m_timelineEvents;
    std::optional<QString> m_lastArrivalId;
    bool m_breachScrollPending = false;
    QSet<QString> m_acknowledging;
    bool m_mouseDown = false;
    bool m_pending = false;
    int m_created = 0;

    QHash<QString, QPointer<QWidget>> m_items; // by key
    QPointer<DisclosureGroupHeader> m_breachHeader;
    // The zones' layouts, kept across rebuilds so that only what moved is measured again.
    bool m_laidLarge = false;
    QVBoxLayout *m_outer = nullptr;
    QVBoxLayout *m_zoneColumn = nullptr;
    std::unique_ptr<Watches> m_watches;
};

} // namespace vo::alert_screens
