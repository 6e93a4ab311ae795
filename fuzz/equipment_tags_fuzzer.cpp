// The equipment tags the overview reads from a site's Grafana panels (a
// panel's options, else its custom field options), and the overview's system
// groups composed of a dashboard by them. Input: dashboard JSON; the whole
// value is also tried as one panel's tag, in either place.
//
// A tag has a non-empty id and only non-empty optional parts; one in the
// options wins. Composing loses no panel and adds none, leaves no group
// empty, folds only the tagged non-chart panels of one piece of equipment
// within a group into one composite, speaks for it with one of its members,
// and gives the very same groups for the same dashboard object.

#include "app/features/overview/overview_composition.h"
#include "fuzz/fuzz_input.h"
#include "lib/json/reader.h"
#include "lib/reactive/reactive.h"

#include <QSet>

namespace {

using vo::fuzz::require;
using namespace vo::overview;

void checkTag(const EquipmentRef &tag)
{
    require(!tag.id.isEmpty(), "a tag has an id");
    for (const auto *part : {&tag.type, &tag.name, &tag.role})
        require(!*part || !(*part)->isEmpty(), "a tag's optional parts are there only when not empty",
                tag.id);
}

void checkTagPlaces(const boost::json::value &tag)
{
    vo::Panel inOptions;
    inOptions.type = QStringLiteral("stat");
    inOptions.options["equipment"] = tag;
    const auto fromOptions = equipmentOf(inOptions);
    if (fromOptions)
        checkTag(*fromOptions);

    vo::Panel inCustom;
    inCustom.type = QStringLiteral("gauge");
    inCustom.fieldConfig.emplace();
    inCustom.fieldConfig->defaults.custom = boost::json::object{{"equipment", tag}};
    require(equipmentOf(inCustom) == fromOptions, "a tag reads the same in either place");

    // Where both carry one, the options' tag wins.
    inCustom.options["equipment"] = boost::json::object{{"id", "options-tag"}};
    require(equipmentOf(inCustom)->id == QLatin1String("options-tag"), "the options' tag wins");
}

qsizetype panelCount(const vo::Dashboard &dashboard)
{
    qsizetype count = 0;
    for (const vo::Panel &p : dashboard.panels)
        count += p.type == QLatin1String("row") ? qsizetype(p.panels ? p.panels->size() : 0) : 1;
    return count;
}

void checkGroups(const vo::Dashboard &dashboard, const CcGroups &groups)
{
    qsizetype placed = 0;
    for (const CcGroupPtr &group : groups) {
        require(!group->slotList.empty(), "no group is empty", group->title);
        QSet<QString> equipment;
        for (const CcSlotPtr &slot : group->slotList) {
            placed += qsizetype(panelsOf(*slot).size());
            if (slot->kind() != CcSlotKind::composite) {
                if (slot->kind() != CcSlotKind::chart)
                    require(!equipmentOf(slot->panel), "a tagged tile is folded into its equipment",
                            slot->panel.title);
                continue;
            }
            const auto &composite = static_cast<const CcCompositeSlot &>(*slot);
            checkTag(composite.equipment);
            require(!equipment.contains(composite.equipment.id), "one composite per equipment in a group",
                    composite.equipment.id);
            equipment.insert(composite.equipment.id);
            require(!composite.members.empty(), "a composite has members", composite.equipment.id);
            bool spoken = false;
            for (const CcSlotPtr &member : composite.members) {
                require(member->kind() != CcSlotKind::chart && member->kind() != CcSlotKind::composite,
                        "a composite holds tiles only", composite.equipment.id);
                const auto tag = equipmentOf(member->panel);
                require(tag && tag->id == composite.equipment.id, "a member carries its composite's tag",
                        composite.equipment.id);
                spoken = spoken || member->panel == composite.panel;
            }
            require(spoken, "a composite speaks with one of its members", composite.equipment.id);
            (void)composite.displayName();
        }
        for (const CcSlotPtr &tile : group->tileSlots())
            require(tile->kind() != CcSlotKind::chart, "tiles are not charts");
    }
    require(placed == panelCount(dashboard), "every panel is placed once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const auto value = json::tryParse(vo::fuzz::bytes(data, size));
    if (!value)
        return 0;
    checkTagPlaces(*value);

    std::shared_ptr<const vo::Dashboard> dashboard;
    try {
        dashboard = std::make_shared<const vo::Dashboard>(vo::Dashboard::fromJson(*value));
    } catch (const json::JsonError &) {
        return 0;
    }
    reactive::Container container;
    const auto groups = composeOverviewCached(container, dashboard);
    require(composeOverviewCached(container, dashboard) == groups,
            "one dashboard object, the very same groups");
    checkGroups(*dashboard, *groups);
    return 0;
}
