/*
 * Builds a small plant dashboard with readings and alerts and turns them into alarm band inputs
 * that a test can adjust. Panels are parsed from JSON and readings resolved from minute series,
 * then alerts are tied to panels by panel id and the shared dashboard uid. bandCase joins the two
 * and keeps them alive, because the inputs point at them with raw pointers. A test may then change
 * the inputs before calling body(), which works out the conditions again when mute keys were set,
 * and keysOf reduces the result to a list that is easy to compare.
 */
#include "tests/features/overview/alarm_band_fixture.h"

#include "lib/json/reader.h"
#include "tests/features/overview/minute_series.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vo::overview::test {

namespace {

Panel panelFromJson(const std::string &json)
{
    return Panel::fromJson(json::Reader(json::parse(json)));
}

// Type and title are pasted into the JSON unescaped, so a quote or backslash in them would break
// the parse. Empty defaults leave out fieldConfig altogether.
Panel panel(qint64 id, const char *type, const char *title, const std::string &defaultsJson, GridPos pos)
{
    Panel p = panelFromJson(R"({"type": ")" + std::string(type) + R"(", "id": )" + std::to_string(id) +
                            R"(, "title": ")" + title + R"(", "gridPos": {"h": 4, "w": 4, "x": 0, "y": 0})" +
                            (defaultsJson.empty() ? std::string()
                                                  : R"(, "fieldConfig": {"defaults": )" + defaultsJson +
                                                        R"(, "overrides": []})") +
                            "}");
    // The position in the JSON is a filler that satisfies the parser; the one asked for replaces
    // it here.
    p.gridPos = pos;
    return p;
}

// One unit high and 24 wide, the full width that six panels of 4 take up below it.
Panel rowPanel(qint64 id, const char *title, qint64 y)
{
    Panel p = panel(id, "row", title, "", GridPos{1, 24, 0, y});
    p.collapsed = false;
    return p;
}

// Built on the first call and kept until the program ends, so the reference stays valid.
const SolvaneGrafanaTheme &darkTheme()
{
    static const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    return theme;
}

// Percent, one decimal, orange from 80 and red from 90.
const std::string kPercentSteps =
    R"({"unit": "percent", "decimals": 1, "thresholds": {"mode": "absolute", "steps": [)"
    R"({"color": "green", "value": null}, {"color": "orange", "value": 80}, {"color": "red", "value": 90}]})";

} // namespace

// The same uid goes into the dashboard, the alerts that have a panel, and the band inputs. An
// alert is matched to its panel through it.
const QString kOverviewUid = QStringLiteral("north-works-overview");

// Each planned value becomes a series of that many samples ending in the value. A panel without a
// value stays in the dashboard but gets no reading.
OverviewSnapshotPtr plantSnapshot(const std::vector<PlantPanel> &panels, int samples)
{
    auto dashboard = std::make_shared<Dashboard>();
    dashboard->uid = kOverviewUid;
    // The row takes id 100, so planned panels need other ids.
    dashboard->panels.push_back(rowPanel(100, "Tanks", 0));
    auto snapshot = std::make_shared<OverviewSnapshot>();
    // Six to a line, so that the grid order is the given order.
    int index = 0;
    for (const PlantPanel &planned : panels) {
        // kPercentSteps leaves its outer brace open so that the custom map can be appended. The
        // brace is closed just before the panel is built.
        std::string defaultsJson = kPercentSteps;
        // A name or an id is enough for a tag. With a name alone, panel 4 gets the id eq-4.
        if (planned.equipmentName || planned.equipmentId) {
            // The equipment tag rides in the custom map of the field defaults.
            const std::string id =
                planned.equipmentId ? planned.equipmentId : "eq-" + std::to_string(planned.id);
            defaultsJson += R"(, "custom": {"equipment": {"id": ")" + id + "\"";
            if (planned.equipmentName)
                defaultsJson += std::string(R"(, "name": ")") + planned.equipmentName + "\"";
            defaultsJson += "}}";
        }
        defaultsJson += "}";
        // The seventh panel, index 6, starts the second line at x 0 and y 5, as 1 + 4 * (6 / 6) is
        // 5.
        Panel p = panel(planned.id, "stat", planned.title, defaultsJson,
                        GridPos{4, 4, (index % 6) * 4, 1 + 4 * (index / 6)});
        ++index;
        if (planned.value) {
            std::vector<double> values;
            // The series climbs by one a minute up to the value: 92 with three samples gives 90,
            // 91, 92, and one sample gives 92 alone.
            for (int i = samples - 1; i >= 1; --i)
                values.push_back(*planned.value - i);
            values.push_back(*planned.value);
            auto reading = resolvePanelReading({test::minuteSeries(values)}, p, darkTheme());
            // A reading that cannot be resolved fails the calling test under the panel's title,
            // and the snapshot is still built without it.
            EXPECT_TRUE(reading.has_value()) << planned.title;
            if (reading)
                snapshot->readings.insert(planned.id, std::make_shared<PanelReading>(std::move(*reading)));
        }
        dashboard->panels.push_back(std::move(p));
    }
    auto renderable = std::make_shared<std::vector<Panel>>();
    for (const Panel &p : dashboard->panels)
        if (isDataPanel(p))
            renderable->push_back(p);
    snapshot->renderable = std::move(renderable);
    // Moved after the loop above, which still reads the panels through this pointer. The count
    // below likewise uses the snapshot's list, as the local one is null after its move.
    snapshot->dashboard = std::move(dashboard);
    snapshot->panelCount = int(snapshot->renderable->size());
    return snapshot;
}

// Negative minutes lie before ten, so at(-60) is 09:00 UTC.
QDateTime at(int minutesAfterTen)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutesAfterTen);
}

alerts::Alert alert(const PlannedAlert &planned)
{
    alerts::Alert a;
    a.alertname = QString::fromUtf8(planned.name);
    a.goAlertId = planned.goAlertId;
    // With an id the fingerprint is its digits, such as "101". Without one it comes from the name,
    // so two such alerts need different names to stay distinct.
    a.fingerprint = planned.goAlertId ? QString::number(*planned.goAlertId) : QStringLiteral("fp-") + a.alertname;
    a.severity = planned.severity;
    a.startsAt = planned.startsAt;
    a.acknowledged = planned.acknowledged;
    a.summary = a.alertname + QStringLiteral(" summary");
    // An alert without a panel gets no dashboard uid either, so it belongs to the site and not to
    // a panel.
    if (planned.panel) {
        a.dashboardUid = kOverviewUid;
        a.panelId = planned.panel;
    }
    return a;
}

// The raw pointers in the inputs point at objects that the returned case shares ownership of. They
// stay valid when the case is moved or copied, for as long as one copy lives.
BandCase bandCase(AlarmBandLayout layout, OverviewSnapshotPtr snapshot,
                  const std::vector<alerts::Alert> &alerts)
{
    BandCase c{snapshot, std::make_shared<std::vector<alerts::Alert>>(alerts), {}, nullptr};
    AlarmBandInputs &in = c.in;
    in.layout = layout;
    in.dashboardUid = kOverviewUid;
    in.hasDrill = true;
    in.hasDrillPanel = true;
    in.snapshot = snapshot.get();
    in.activeAlerts = c.alerts.get();
    in.conditions =
        std::make_shared<AlarmConditions>(alarmConditionsOf(snapshot.get(), alerts, kOverviewUid));
    // Remembers the conditions made here, so that body() can tell when a test has put its own in
    // their place.
    c.made = in.conditions;
    // Half past ten, later than the start of each alert in plantAlerts, so their ages come out
    // positive.
    in.now = at(30);
    in.zone = QTimeZone::utc();
    in.textPrimary = QColor(0xEE, 0xEE, 0xEE);
    return c;
}

AlarmBandBody BandCase::body() const
{
    // Conditions that a test replaced are used as they are, and without mute keys the ones made by
    // bandCase still hold.
    if (in.conditions != made || in.muteKeys.isEmpty())
        return alarmBandBodyFor(in);
    // Works on a copy, so the case is unchanged and body() can be called again after further
    // edits. Null alerts count as an empty list.
    AlarmBandInputs muted = in;
    muted.conditions = std::make_shared<AlarmConditions>(
        alarmConditionsOf(in.snapshot, in.activeAlerts ? *in.activeAlerts : std::vector<alerts::Alert>{},
                          kOverviewUid, false, in.muteKeys));
    return alarmBandBodyFor(muted);
}

// A star marks an entry that has a card, so one list checks order, keys and cards together.
QStringList keysOf(const AlarmBandBody &body)
{
    QStringList out;
    for (const AlarmBandEntry &e : body.entries)
        out << e.key + (e.card ? QStringLiteral("*") : QString());
    return out;
}

// Covers the kinds the band has to tell apart. The first four belong to panels 1 to 4 and the rest
// to none, the alert on Tank 3 is acknowledged, and the list is not in order of start, so sorting
// has something to do.
std::vector<alerts::Alert> plantAlerts()
{
    using alerts::AlertSeverity;
    return {
        alert({"Tank 1 high", AlertSeverity::critical, 1, at(-60), false, 101}),
        alert({"Tank 2 high", AlertSeverity::critical, 2, at(0), false, 102}),
        alert({"Tank 3 high", AlertSeverity::critical, 3, at(-120), true, 103}),
        alert({"Pump 4 surge", AlertSeverity::warning, 4, at(-10)}),
        alert({"Site power", AlertSeverity::critical, std::nullopt, at(-5), false, 105}),
        alert({"Chiller drift", AlertSeverity::warning, std::nullopt, at(-1)}),
        alert({"Shift note", AlertSeverity::info, std::nullopt, at(-2)}),
    };
}

// The ids match the panels named in plantAlerts. Against the steps at 80 and 90, Tanks 2 and 3 are
// red, Pump 4 at 85 is orange and Boiler 5 at 40 is green with no alert, while the caller chooses
// where Tank 1 falls.
OverviewSnapshotPtr plant(double tank1)
{
    return plantSnapshot({{1, "Tank 1 level", tank1},
                          {2, "Tank 2 level", 96},
                          {3, "Tank 3 level", 97},
                          {4, "Pump 4 load", 85},
                          {5, "Boiler 5", 40}});
}

} // namespace vo::overview::test
