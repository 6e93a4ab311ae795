#pragma once

// Set-up of the breach band and inspector tests: readings made by hand (a
// value in bar against red and amber limits), a plant of panels built from
// them, and a window whose providers the test drives.

#include "app/design_system/theme/ui_context.h"
#include "app/features/alerts/alert.h"
#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_snapshot.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vo::overview::test {

inline const QString kBreachBandOverviewUid = QStringLiteral("north/works?overview");

// A pressure reading in bar with one decimal, against an amber step at 8 and a
// red step at 10 (upper limits), or the low steps (red below 2, amber below 4).
struct Pressure {
    Pressure(double v, std::vector<double> s = {}, bool low = false, bool thresholds = true)
        : value(v), samples(std::move(s)), lowLimits(low), withThresholds(thresholds)
    {}
    double value = 0;
    std::vector<double> samples; // empty: the value alone
    bool lowLimits = false;
    bool withThresholds = true;
};
PanelReading readingOf(const Pressure &given);
HealthLevel healthOf(const Pressure &given);

struct BreachPanel {
    qint64 id = 0;
    QString title;
    std::optional<Pressure> reading; // none: no reading
};
OverviewSnapshotPtr plant(const std::vector<BreachPanel> &panels);

alerts::Alert alertOn(std::optional<qint64> panelId, alerts::AlertSeverity severity,
                      const QString &name = QStringLiteral("High pressure"));

// The conditions of a plant and alerts, as the providers join them.
AlarmConditions conditionsOf(const std::vector<BreachPanel> &panels,
                             const std::vector<alerts::Alert> &alerts = {});

class BreachBandTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    OverviewSnapshotPtr snapshot;
    std::optional<std::vector<alerts::Alert>> alertList = std::vector<alerts::Alert>{}; // none: loading
    std::optional<OverviewTarget> target =
        OverviewTarget{QStringLiteral("north-works"), kBreachBandOverviewUid};
    QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(15, 42), Qt::UTC);
    async::Completer<bool> hold;
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;
    QStringList visited;
    std::function<void()> onVisit; // runs as a location is visited

    void SetUp() override;
    void TearDown() override;

    // Replaces what the providers give and lets the watchers rebuild.
    void setPlant(const std::vector<BreachPanel> &panels);
    void setAlerts(std::optional<std::vector<alerts::Alert>> list);
    void setTarget(std::optional<OverviewTarget> t);
    void settle();
    static void step(int ms);
    std::function<void(const QString &)> go();
};

} // namespace vo::overview::test
