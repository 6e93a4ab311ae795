// The overview dashboard composed into system groups: rows open groups,
// panel types choose slot kinds, equipment tags fold panels into composites,
// and one dashboard object always gives the very same groups.

#include "app/features/overview/overview_composition.h"
#include "lib/reactive/reactive.h"
#include "tests/features/overview/overview_fixtures.h"

#include <gtest/gtest.h>

#include <new>

namespace vo::overview {
namespace {

using test::panelFromJson;

// Writes panels as JSON text, parses them and puts them into a Dashboard, so composition works on
// panels read the way stored ones are. The resulting groups are flattened by shape into one line
// of text, which lets a whole layout be compared with a short string. Separate tests look at what
// that line leaves out: the tile list, a composite's representative and name, and the reading of
// equipment tags. The last one checks that the cache goes by the dashboard object and not by its
// contents or address.
std::string pos(int x, int y)
{
    return R"("gridPos": {"h": 4, "w": 4, "x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) +
           "}";
}

// A panel at (x, y), tagged with equipment in its options or its custom map
// when the JSON is given.
Panel at(qint64 id, const char *type, int x, int y, const std::string &optionsEquipment = {},
         const std::string &customEquipment = {}, const char *title = "")
{
    // An empty title becomes "Panel 5" for id 5. Titles go into the JSON unescaped, so a quote or
    // backslash in one would break the parse.
    std::string j = R"({"type": ")" + std::string(type) + R"(", "id": )" + std::to_string(id) +
                    R"(, "title": ")" + (*title ? std::string(title) : "Panel " + std::to_string(id)) +
                    R"(", )" + pos(x, y);
    // The key is written only when a tag is given, so an untagged panel has no equipment entry at
    // all, not an empty one.
    if (!optionsEquipment.empty())
        j += R"(, "options": {"equipment": )" + optionsEquipment + "}";
    j += R"(, "fieldConfig": {"defaults": {)";
    if (!customEquipment.empty())
        j += R"("custom": {"equipment": )" + customEquipment + "}";
    // Closes defaults, then fieldConfig after its overrides, then the panel, so it has to come
    // last.
    j += R"(}, "overrides": []}})";
    return panelFromJson(j);
}

// Without members the row is expanded and owns the panels that follow it. With a list it is
// collapsed and carries its panels itself.
Panel row(qint64 id, const char *title, int y, std::optional<std::vector<Panel>> members = {})
{
    return test::rowPanel(id, title, y, std::move(members));
}

// Keeps the panels in the order given, so a test can pass them out of order and leave the sorting
// to the composition.
Dashboard dashboardOf(std::vector<Panel> panels)
{
    Dashboard d;
    d.uid = QStringLiteral("north-works-overview");
    d.panels = std::move(panels);
    return d;
}

// "title: id/kind id/kind …", composites as "[id id]".
QString shape(const CcGroups &groups)
{
    const auto kindName = [](CcSlotKind k) {
        switch (k) {
        case CcSlotKind::gauge:
            return "g";
        case CcSlotKind::status:
            return "s";
        case CcSlotKind::value:
            return "v";
        case CcSlotKind::chart:
            return "c";
        case CcSlotKind::passthrough:
            return "p";
        case CcSlotKind::composite:
            break;
        }
        // Reached by a composite only, which has no letter of its own. A "?" in a result therefore
        // means a composite inside another.
        return "?";
    };
    QStringList out;
    for (const CcGroupPtr &g : groups) {
        QStringList tiles;
        for (const CcSlotPtr &s : g->slotList) {
            // The kind is checked first, which is what makes the static_cast below valid.
            if (s->kind() == CcSlotKind::composite) {
                QStringList ids;
                for (const CcSlotPtr &m : static_cast<const CcCompositeSlot &>(*s).members)
                    ids << QStringLiteral("%1%2").arg(m->panel.id).arg(QLatin1String(kindName(m->kind())));
                tiles << QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']');
            } else {
                tiles << QStringLiteral("%1%2").arg(s->panel.id).arg(QLatin1String(kindName(s->kind())));
            }
        }
        // An untitled group still gets its colon, hence expected texts that start with ": ". No
        // groups at all give an empty string.
        out << g->title + QStringLiteral(": ") + tiles.join(QLatin1Char(' '));
    }
    return out.join(QStringLiteral(" | "));
}

const std::string kPump1 = R"({"id": "pump-1", "type": "pump", "name": "Pump 1"})";

TEST(OverviewComposition, GroupsAndSlots)
{
    // Differs from the next panel only in having a value mapping, and that turns a stat from a
    // value slot (4v) into a status slot (3s).
    const Panel mapped = panelFromJson(R"({"type": "stat", "id": 3, "title": "Valve 1", )" + pos(8, 0) +
                                       R"(, "fieldConfig": {"defaults": {"mappings": [{"type": "value",
        "options": {"1": {"text": "Open"}}}]}, "overrides": []}})");
    const Panel emptyMappings =
        panelFromJson(R"({"type": "stat", "id": 4, "title": "Flow", )" + pos(12, 0) +
                      R"(, "fieldConfig": {"defaults": {"mappings": []}, "overrides": []}})");
    // In the case without rows, panels are sorted by y and then x: 1 to 4 lie at y 0 and 5 to 8 at
    // y 8, though 5 is passed first. A collapsed row's members aren't sorted: 4 at x 8 stays ahead
    // of 3 at x 0. Folding works within one group, and a single tagged panel is a composite too,
    // as in "South: [3v]".
    const struct {
        const char *name;
        std::vector<Panel> panels;
        QString shape;
    } cases[] = {
        {"no panels", {}, ""},
        {"no rows: one untitled group, by position",
         {at(5, "table", 0, 8), at(2, "bargauge", 4, 0), at(1, "gauge", 0, 0), mapped, emptyMappings,
          at(6, "timeseries", 4, 8), at(7, "text", 8, 8), at(8, "piechart", 12, 8)},
         ": 1g 2g 3s 4v 5p 6c 7p 8p"},
        {"rows open groups; an empty expanded row yields none",
         {at(1, "stat", 0, 0), row(10, "Tanks", 4), row(11, "Pumps", 5), at(2, "gauge", 0, 6),
          row(12, "Boilers", 10), at(3, "gauge", 0, 11)},
         ": 1v | Pumps: 2g | Boilers: 3g"},
        {"a collapsed row adds its members in stored order",
         {row(10, "Tanks", 0), at(1, "stat", 0, 1),
          row(11, "Valves", 5, std::vector<Panel>{at(4, "stat", 8, 0), at(3, "gauge", 0, 0)}),
          row(12, "Power", 6), at(5, "stat", 0, 7)},
         "Tanks: 1v | Valves: 4v 3g | Power: 5v"},
        {"a gauge and a stat of one equipment fold at the first one's place",
         {at(1, "stat", 0, 0), at(2, "gauge", 4, 0, kPump1), at(3, "stat", 8, 0),
          at(4, "stat", 12, 0, {}, kPump1)},
         ": 1v [2g 4v] 3v"},
        {"a tagged time series stays a chart of its own",
         {at(1, "gauge", 0, 0, kPump1), at(2, "timeseries", 4, 0, kPump1), at(3, "stat", 8, 0, kPump1)},
         ": [1g 3v] 2c"},
        {"one equipment in two rows makes two composites",
         {row(10, "North", 0), at(1, "gauge", 0, 1, kPump1), at(2, "stat", 4, 1, kPump1), row(11, "South", 5),
          at(3, "stat", 0, 6, kPump1)},
         "North: [1g 2v] | South: [3v]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(composeOverview(dashboardOf(c.panels))), c.shape) << c.name;
}

TEST(OverviewComposition, TileSlotsLeaveChartsOut)
{
    // The chart in the middle stays in slotList; only tileSlots skips it, without disturbing the
    // order of the others.
    const CcGroups groups =
        composeOverview(dashboardOf({at(1, "gauge", 0, 0), at(2, "timeseries", 4, 0), at(3, "stat", 8, 0)}));
    ASSERT_EQ(groups.size(), 1u);
    std::vector<qint64> ids;
    for (const CcSlotPtr &s : groups[0]->tileSlots())
        ids.push_back(s->panel.id);
    EXPECT_EQ(ids, (std::vector<qint64>{1, 3}));
    // A plain slot answers panelsOf with its one panel, so callers needn't treat it apart from a
    // composite.
    EXPECT_EQ(panelsOf(*groups[0]->slotList[0]).size(), 1u);
}

TEST(OverviewComposition, CompositeRepresentativeAndName)
{
    const std::string named = R"({"id": "tank-2", "name": "Tank 2"})";
    const std::string namedPrimary = R"({"id": "tank-2", "name": "Tank 2", "role": "primary"})";
    const std::string unnamed = R"({"id": "tank-2"})";
    const std::string unnamedPrimary = R"({"id": "tank-2", "role": "primary"})";
    // The representative is the member with the primary role, else the first. The name falls back
    // from the equipment's name to the row title, then to the representative's title: with neither
    // of the first two, panel 2 gives "Level gauge".
    const struct {
        const char *name;
        const char *rowTitle; // "" for no row
        std::string first, second;
        qint64 panel;
        QString displayName;
    } cases[] = {
        {"first member without a primary", "Tanks", named, named, 1, "Tank 2"},
        {"a primary second member speaks", "Tanks", named, namedPrimary, 2, "Tank 2"},
        {"no name: the row title", "Tanks", unnamed, unnamedPrimary, 2, "Tanks"},
        {"no name, no row: the representative's title", "", unnamed, unnamedPrimary, 2, "Level gauge"},
    };
    for (const auto &c : cases) {
        std::vector<Panel> panels;
        if (*c.rowTitle)
            panels.push_back(row(10, c.rowTitle, 0));
        panels.push_back(at(1, "stat", 0, 1, c.first, {}, "Level"));
        panels.push_back(at(2, "gauge", 4, 1, c.second, {}, "Level gauge"));
        const CcGroups groups = composeOverview(dashboardOf(panels));
        ASSERT_EQ(groups.size(), 1u) << c.name;
        ASSERT_EQ(groups[0]->slotList.size(), 1u) << c.name;
        // A cast to a reference throws if the slot isn't a composite, so the checks below can't
        // run on the wrong type.
        const auto &composite = dynamic_cast<const CcCompositeSlot &>(*groups[0]->slotList[0]);
        EXPECT_EQ(composite.panel.id, c.panel) << c.name;
        EXPECT_EQ(composite.displayName(), c.displayName) << c.name;
        EXPECT_EQ(composite.equipment.id, "tank-2") << c.name;
        EXPECT_EQ(composite.rowTitle, QString::fromLatin1(c.rowTitle)) << c.name;
        std::vector<qint64> members;
        for (const Panel *p : panelsOf(composite))
            members.push_back(p->id);
        // Being the representative doesn't move a panel: the members stay 1, 2 even when panel 2
        // speaks for them.
        EXPECT_EQ(members, (std::vector<qint64>{1, 2})) << c.name;
    }
}

TEST(OverviewComposition, EquipmentTags)
{
    // The source is chosen whole, by whether it has a usable id, and the two are never merged. In
    // the fallback case the options' name "A" is dropped along with them, and the result has the
    // custom map's id and role and no name.
    const struct {
        const char *name;
        std::string options, custom;
        std::optional<EquipmentRef> ref;
    } cases[] = {
        {"none", {}, {}, std::nullopt},
        {"options win over the custom map", R"({"id": "a", "type": "tank"})", R"({"id": "b"})",
         EquipmentRef{"a", QStringLiteral("tank"), std::nullopt, std::nullopt}},
        {"options without an id fall back", R"({"name": "A"})", R"({"id": "b", "role": "primary"})",
         EquipmentRef{"b", std::nullopt, std::nullopt, QStringLiteral("primary")}},
        {"empty texts are absent",
         R"({"id": "a", "type": "", "name": "", "role": ""})",
         {},
         EquipmentRef{"a", std::nullopt, std::nullopt, std::nullopt}},
        {"an empty id is no equipment", R"({"id": ""})", {}, std::nullopt},
        {"an id that is not a text is no equipment", R"({"id": 7})", R"({"id": 8})", std::nullopt},
        {"a tag that is not a map", R"("pump-1")", {}, std::nullopt},
        {"a name that is not a text is absent",
         R"({"id": "a", "name": 3})",
         {},
         EquipmentRef{"a", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(equipmentOf(at(1, "stat", 0, 0, c.options, c.custom)), c.ref) << c.name;
}

TEST(OverviewComposition, CachedPerDashboardObject)
{
    reactive::Container container;
    const auto composed = [&](const std::shared_ptr<const Dashboard> &d) {
        return composeOverviewCached(container, d);
    };
    const auto first = std::make_shared<const Dashboard>(dashboardOf({at(1, "stat", 0, 0)}));
    const auto groups = composed(first);
    // Compares pointers: the second call has to return the very same object, not an equal one.
    EXPECT_EQ(composed(first), groups);
    EXPECT_EQ(composed(first)->front(), groups->front());
    // An equal dashboard in another object is another composition.
    const auto equal = std::make_shared<const Dashboard>(*first);
    EXPECT_NE(composed(equal), groups);

    // A new dashboard built where a freed one lived is composed afresh.
    alignas(Dashboard) static unsigned char storage[sizeof(Dashboard)];
    const auto inPlace = [&](std::vector<Panel> panels) {
        auto *d = new (storage) Dashboard(dashboardOf(std::move(panels)));
        // The deleter runs the destructor and frees nothing, because the buffer is static.
        return std::shared_ptr<const Dashboard>(d, [](const Dashboard *p) { p->~Dashboard(); });
    };
    auto old = inPlace({at(1, "stat", 0, 0)});
    ASSERT_EQ(composed(old)->front()->slotList.size(), 1u);
    // Must come before the next inPlace, which builds in the same bytes. The test relies on this
    // being the last owner, so that the old dashboard is destroyed here.
    old.reset();
    const auto reborn = inPlace({at(1, "stat", 0, 0), at(2, "gauge", 4, 0)});
    // Confirms the address is reused. A cache that went by address alone would now return the old
    // group with one slot instead of two.
    ASSERT_EQ(static_cast<const void *>(reborn.get()), static_cast<const void *>(storage));
    EXPECT_EQ(composed(reborn)->front()->slotList.size(), 2u);
}

} // namespace
} // namespace vo::overview
