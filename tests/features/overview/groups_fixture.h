#pragma once

// Set-up of the group tests: bundled fonts, one appearance, a window to put
// widgets in, slots built from small panels, a snapshot with readings given
// by hand, and panel data the test settles when it chooses.

#include "app/data/grafana/panel_data.h"
#include "app/features/overview/overview_composition.h"
#include "app/features/overview/overview_snapshot.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/async/shared_task.h"
#include "lib/reactive/reactive.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vo::overview::test {

inline const QString kSlug = QStringLiteral("north-works");
inline const QString kUid = QStringLiteral("north-works-overview");

Panel groupPanel(qint64 id, const char *type, const QString &title);
// Tagged as equipment `equipment` (named `name` when given).
Panel equipmentPanel(qint64 id, const char *type, const QString &title, const QString &equipment,
                     std::optional<QString> name = std::nullopt, bool primary = false);

CcSlotPtr gauge(qint64 id, const QString &title = QStringLiteral("Gauge"));
CcSlotPtr value(qint64 id, const QString &title = QStringLiteral("Value"));
CcSlotPtr status(qint64 id, const QString &title = QStringLiteral("Status"));
CcSlotPtr chart(qint64 id, const QString &title = QStringLiteral("Chart"));
CcSlotPtr passthrough(qint64 id, const QString &title = QStringLiteral("Table"));
std::shared_ptr<const CcCompositeSlot> composite(EquipmentRef equipment, std::vector<CcSlotPtr> members,
                                                 const QString &rowTitle = {});

std::shared_ptr<const PanelReading> reading(const QString &text, HealthLevel health,
                                            std::optional<QString> color = std::nullopt);

// A snapshot of `panels` with the given readings.
OverviewSnapshotPtr snapshotOf(std::vector<Panel> panels,
                               const std::vector<std::pair<qint64, std::shared_ptr<const PanelReading>>> &readings);

// The dashboard `kUid` with a "site" variable whose value is "North".
Dashboard dashboardWithSite(std::vector<Panel> panels);

// Providers answered by the test: the snapshot, the dashboard, and the data
// of each panel, pending until completed or failed.
class GroupSources {
public:
    OverviewSnapshotPtr snapshot;
    Dashboard dashboard = dashboardWithSite({});
    std::map<qint64, async::Completer<PanelFrames>> data;

    std::vector<reactive::Override> overrides();
    void complete(qint64 panelId, bool fromCache = false);
    void fail(qint64 panelId);
};

class GroupWidgetTest : public ::testing::Test {
protected:
    ScopedUiContext ui;
    GroupSources sources;
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;

    void SetUp() override;
    void TearDown() override;
    // The container over `sources` as they stand (made once).
    reactive::Container &make();
    void useAppearance(AppearanceMode mode);
    // Puts `w` in the window at `size` and shows it.
    void place(QWidget *w, QSize size);
    const VorantisColors &colors() const;
    static void settle();
};

} // namespace vo::overview::test
