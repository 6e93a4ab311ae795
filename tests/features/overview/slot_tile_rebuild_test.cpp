// Slot tiles rebuild once a turn for a change they show, and not at all for a
// live update that changes nothing they show: a new snapshot for another
// panel or with the same readings, the same frames pushed again, the
// reporting gate while a chart shows data.

#include "app/core/config/config_providers.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/features/auth/demo_session.h"
#include "app/features/overview/slot_tile.h"
#include "lib/async/microtask.h"
#include "tests/features/overview/groups_fixture.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace vo::overview {
namespace {

using namespace test;

DataFrame flowFrame(double flow)
{
    DataFrame f;
    f.fields.push_back(Field{QStringLiteral("time"), FieldType::time,
                             Column::fromInt64s({1'790'000'000'000, 1'790'000'060'000}), std::nullopt});
    f.fields.push_back(Field{QStringLiteral("flow"), FieldType::number, Column::fromDoubles({flow, flow + 1}),
                             std::nullopt});
    return f;
}

// A status tile (panel 1), a composite of panels 21 and 22, and a chart
// (panel 7); panel 99 is on the dashboard but on no tile here.
class SlotTileRebuilds : public GroupWidgetTest {
public:
    QTemporaryDir dir;
    QDateTime at{QDate(2026, 12, 17), QTime(14, 30), QTimeZone::utc()};
    std::map<qint64, QString> texts{{1, "RUNNING"}, {21, "ON"}, {22, "9.8 °C"}, {99, "12 bar"}};
    SlotTile *statusTile = nullptr;
    SlotTile *compositeTile = nullptr;
    SlotTile *chartTile = nullptr;

    void open()
    {
        container = std::make_unique<reactive::Container>([this] {
            std::vector<reactive::Override> o = sources.overrides();
            o.push_back(sharedPreferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")))));
            return o;
        }());
        showReadings();
        for (qint64 id : {1, 21, 22, 7})
            answer(id, false, 5);
        // The dashboard (for template variables) is there before any tile reads it.
        (void)container->read(dashboardProvider(DashboardKey{kSlug, kUid}));
        settle();
        auto &c = make();
        const auto run = std::make_shared<CcStatusSlot>(
            equipmentPanel(21, "stat", QStringLiteral("Run state"), QStringLiteral("ch1")));
        const auto supply = std::make_shared<CcValueSlot>(
            equipmentPanel(22, "stat", QStringLiteral("Supply $site"), QStringLiteral("ch1")));
        statusTile = new SlotTile(c, {status(1, QStringLiteral("Pump $site")), kSlug, kUid, {}});
        compositeTile = new SlotTile(
            c, {composite(EquipmentRef{QStringLiteral("ch1"), std::nullopt, QStringLiteral("Chiller 1")},
                          {run, supply}),
                kSlug, kUid, {}});
        chartTile = new SlotTile(c, {chart(7, QStringLiteral("Flow $site")), kSlug, kUid, {}});
        place(statusTile, QSize(200, 100));
        place(compositeTile, QSize(560, 208));
        place(chartTile, QSize(300, 240));
        settle();
    }
    void withdrawReporting() { container->notifier(demoSessionProvider).set(true); }
    std::vector<int> rebuilds() const
    {
        return {statusTile->rebuilds(), compositeTile->rebuilds(), chartTile->rebuilds()};
    }
    // A new snapshot with the readings' texts as they stand.
    void showReadings()
    {
        std::vector<std::pair<qint64, std::shared_ptr<const PanelReading>>> readings;
        for (const auto &[id, text] : texts)
            readings.push_back({id, reading(text, HealthLevel::healthy)});
        sources.snapshot = snapshotOf({}, readings);
        if (container)
            container->invalidate(overviewSnapshotProvider);
    }
    // The panel's data read again, answered with `flow` at the current time.
    void answer(qint64 id, bool fromCache, double flow)
    {
        sources.data[id] = {};
        sources.data[id].complete(PanelFrames{{flowFrame(flow)}, at, fromCache});
        if (container)
            container->invalidate(panelDataProvider(PanelKey{kSlug, kUid, id}));
    }
};

TEST_F(SlotTileRebuilds, OnlyAChangeATileShowsRebuildsItOnceATurn)
{
    struct Case {
        const char *name;
        std::function<void(SlotTileRebuilds &)> change;
        std::vector<int> rebuilds; // status, composite, chart
    } cases[] = {
        {"a new snapshot for another panel",
         [](auto &t) {
             t.texts[99] = "13 bar";
             t.showReadings();
         },
         {0, 0, 0}},
        {"a new snapshot with the same readings", [](auto &t) { t.showReadings(); }, {0, 0, 0}},
        {"the chart's frames pushed again later",
         [](auto &t) {
             t.at = t.at.addSecs(5);
             t.answer(7, false, 5);
         },
         {0, 0, 0}},
        {"reporting withdrawn while the chart shows data",
         [](auto &t) { t.withdrawReporting(); }, {0, 0, 0}},
        {"the status reading",
         [](auto &t) {
             t.texts[1] = "STOPPED";
             t.showReadings();
         },
         {1, 0, 0}},
        {"the status panel's data from the local cache", [](auto &t) { t.answer(1, true, 5); }, {1, 0, 0}},
        {"the status reading and its data from the cache in one turn",
         [](auto &t) {
             t.answer(1, true, 5);
             t.texts[1] = "STOPPED";
             t.showReadings();
         },
         {1, 0, 0}},
        {"a member's reading",
         [](auto &t) {
             t.texts[22] = "10.2 °C";
             t.showReadings();
         },
         {0, 1, 0}},
        {"the chart's new frames", [](auto &t) { t.answer(7, false, 6); }, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const std::vector<int> before = rebuilds();
        c.change(*this);
        const auto delta = [&] {
            std::vector<int> d = rebuilds();
            for (std::size_t i = 0; i < d.size(); ++i)
                d[i] -= before[i];
            return d;
        };
        async::drainMicrotasks(); // the end of this turn
        EXPECT_EQ(delta(), c.rebuilds) << "in the turn of the change";
        settle();
        EXPECT_EQ(delta(), c.rebuilds) << "once everything settled";
        delete statusTile;
        delete compositeTile;
        delete chartTile;
        container.reset();
        texts = {{1, "RUNNING"}, {21, "ON"}, {22, "9.8 °C"}, {99, "12 bar"}};
    }
}

} // namespace
} // namespace vo::overview
