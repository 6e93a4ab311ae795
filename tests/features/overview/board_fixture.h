#pragma once

// A small plant for the board's tests: system groups of panels with percent
// thresholds (orange from 80, red from 90), their data answered at once,
// alerts raised on panels or on nothing, and a container whose edges (the
// dashboard, panel data, alerts, site, clock, preferences) the test sets.

#include "app/data/models/dashboard.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/alerts/alert.h"
#include "lib/reactive/reactive.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vo::overview::test {

extern const QString kBoardSlug;
extern const QString kBoardUid;

struct BoardPanel {
    qint64 id;
    const char *type; // "stat", "gauge", "timeseries", "table"
    const char *title;
    std::optional<double> value;     // the last of a short rising series; none: no data
    const char *equipment = nullptr; // equipment id; panels sharing one fold into a composite
};
struct PlantGroup {
    const char *title;
    std::vector<BoardPanel> panels;
};

std::shared_ptr<const Dashboard> plantDashboard(const std::vector<PlantGroup> &groups);
// Percent thresholds, with an equipment tag when given.
std::string plantDefaults(const char *equipment = nullptr);

// 10:00 UTC on a fixed day, plus minutes.
QDateTime boardTime(int minutesAfterTen);

alerts::Alert plantAlert(const char *name, alerts::AlertSeverity severity, std::optional<qint64> panel,
                         QDateTime startsAt = boardTime(0));

class BoardWidgetTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    QTemporaryDir prefsDir;
    std::shared_ptr<const Dashboard> dashboard;
    std::vector<PlantGroup> groups;
    std::vector<alerts::Alert> alerts;
    std::optional<QString> siteName = QStringLiteral("North Works");
    bool overviewKnown = true; // false: no overview target, so no snapshot
    QDateTime now = boardTime(30);
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;

    void SetUp() override;
    void TearDown() override;
    // Builds the dashboard from `groups` and the container over it.
    void start();
    // New panel values or alerts: the providers load again.
    void reload();
    void settle();
    // Shows the widget as the window's only content at that size.
    void show(QWidget *widget, int width, int height);
    // Writes a PNG of the widget when VO_SNAPSHOT_DIR is set.
    void snapshot(QWidget *widget, const QString &name);

private:
    std::map<qint64, std::vector<std::optional<double>>> values() const;
};

} // namespace vo::overview::test
