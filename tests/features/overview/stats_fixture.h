#pragma once

// Set-up of the overview statistics tests: bundled fonts and the dark theme,
// a window to place widgets in, a container whose alarm conditions and
// snapshot the test sets and reloads, and builders for both.

#include "app/features/overview/alarm_conditions.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/reactive/reactive.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vo::overview::test {

// A breaching panel row: critical or warning, with a joined alert
// (acknowledged or not) or none.
AlarmConditionRow breachRow(bool critical, std::optional<bool> joinedAcknowledged);
alerts::Alert criticalAlert(bool acknowledged);
// Conditions with the hasUnackedCritical and unacked figures worked out as the
// overview works them out.
AlarmConditions conditionsOf(std::vector<AlarmConditionRow> rows,
                             std::vector<alerts::Alert> unmatchedCritical = {},
                             bool alertsUnavailable = false);
// `failedCount` of the settled panels failed their last read; `withReading`
// gives the snapshot one reading from before.
OverviewSnapshot snapshotOf(int freshCount, int panelCount, int settledCount, int failedCount = 0,
                            bool withReading = false);

class StatsWidgetTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    std::unique_ptr<QWidget> window;
    AlarmConditions conditions;
    std::optional<OverviewSnapshot> snapshot;
    std::unique_ptr<reactive::Container> container;

    void SetUp() override;
    void TearDown() override;
    const VorantisColors &colors() const;
    // Tells the widgets that the conditions or the snapshot changed.
    void reload();
    // Puts the widget at (20, 20) at that width and its height for it, and shows it.
    void place(QWidget *widget, int width);
    void settle();
};

} // namespace vo::overview::test
