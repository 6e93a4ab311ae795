/*
 * Turns a dashboard into groups of slots: the panels are put in reading order and handed one by
 * one to a Composer, which starts a group at a row panel, wraps other panels in slots and folds
 * tagged ones into composites. Composer::finish() has to come last, because it closes the group
 * still open. Slots are shared and constant, so a composite grows by being replaced with a larger
 * copy. The composeOverviewCached overloads look the result up in their container's cache and
 * compose only when the dashboard object has no live entry there.
 */
#include "app/features/overview/overview_composition.h"

#include "app/domain/entities/inert_text.h"
#include "lib/json/reader.h"
#include "lib/reactive/reactive.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vo::overview {

namespace {

// A missing key, a value that is not a string and an empty string all give nullopt, so callers
// have one case to test.
std::optional<QString> nonEmptyText(const boost::json::object &o, const char *key)
{
    const boost::json::value *v = o.if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty())
        return std::nullopt;
    return json::toQString(v->get_string());
}

// Without a usable "id" there is no tag at all, whatever the other keys hold. A numeric id such as
// 7 counts as none, because only strings are accepted.
std::optional<EquipmentRef> parseEquipment(const boost::json::value *value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const boost::json::object &o = value->get_object();
    std::optional<QString> id = nonEmptyText(o, "id");
    if (!id)
        return std::nullopt;
    return EquipmentRef{std::move(*id), nonEmptyText(o, "type"), withInertDirections(nonEmptyText(o, "name")),
                        nonEmptyText(o, "role")};
}

bool hasMappings(const Panel &panel)
{
    return panel.fieldConfig && panel.fieldConfig->defaults.mappings &&
           !panel.fieldConfig->defaults.mappings->empty();
}

// Types are compared exactly, case included. An unknown type still gets a slot, so no panel is
// lost for want of a match.
CcSlotPtr slotFor(const Panel &panel)
{
    const QString &t = panel.type;
    if (t == QLatin1String("gauge") || t == QLatin1String("bargauge"))
        return std::make_shared<CcGaugeSlot>(panel);
    if (t == QLatin1String("stat")) {
        if (hasMappings(panel))
            return std::make_shared<CcStatusSlot>(panel);
        return std::make_shared<CcValueSlot>(panel);
    }
    if (t == QLatin1String("timeseries"))
        return std::make_shared<CcChartSlot>(panel);
    return std::make_shared<CcPassthroughSlot>(panel);
}

// The first "primary" wins when several members claim the role. An absent role compares unequal to
// "primary", so it needs no test of its own.
Panel representativeOf(const std::vector<CcSlotPtr> &members)
{
    if (members.empty())
        return {}; // composition never forms one; a hand-made empty composite has no panel to speak for it
    for (const CcSlotPtr &m : members) {
        const auto eq = equipmentOf(m->panel);
        if (eq && eq->role == QLatin1String("primary"))
            return m->panel;
    }
    return members.front()->panel;
}

// Holds the one open group (title, slots, equipment index) and the groups already closed.
class Composer {
public:
    // A group without slots is dropped, so a row with nothing under it leaves no trace in the
    // result.
    void flush()
    {
        if (!m_slots.empty()) {
            auto g = std::make_shared<CcGroup>();
            g->title = m_title;
            g->slotList = std::move(m_slots);
            m_groups.push_back(std::move(g));
        }
        m_slots.clear();
        // The indices point into the slots just moved out. Left in place, they would fold the next
        // group's panels into unrelated slots.
        m_equipment.clear();
    }
    void openRow(const QString &title)
    {
        // Has to run before the title changes, since flush() gives the closing group the title
        // held in m_title.
        flush();
        m_title = title;
    }
    void add(const Panel &panel)
    {
        CcSlotPtr slot = slotFor(panel);
        std::optional<EquipmentRef> equipment;
        // A chart keeps a slot of its own even when it is tagged; its tag is not even read here.
        if (slot->kind() != CcSlotKind::chart)
            equipment = equipmentOf(panel);
        if (!equipment) {
            m_slots.push_back(std::move(slot));
            return;
        }
        const auto it = m_equipment.find(equipment->id);
        if (it == m_equipment.end()) {
            // The size before the push is the index the composite is about to take: with two slots
            // present it is 2. The id is copied here before the next statement moves the tag away.
            m_equipment.emplace(equipment->id, m_slots.size());
            // A tagged panel becomes a composite even while it is the only member.
            m_slots.push_back(std::make_shared<CcCompositeSlot>(
                std::move(*equipment), std::vector<CcSlotPtr>{std::move(slot)}, m_title));
            return;
        }
        // The cast holds because m_equipment records only the positions of composites.
        const auto &composite = static_cast<const CcCompositeSlot &>(*m_slots[it->second]);
        // Replacing in place keeps the composite where its first member stood. The first member's
        // tag stays too, so a different name on a later member is ignored.
        m_slots[it->second] = composite.withMember(std::move(slot));
    }
    CcGroups finish()
    {
        flush();
        return std::move(m_groups);
    }

private:
    CcGroups m_groups;
    QString m_title;
    std::vector<CcSlotPtr> m_slots;
    // Equipment id to index in m_slots, for the open group only. Indices stay valid because slots
    // are appended or replaced, never removed one by one.
    std::unordered_map<QString, std::size_t> m_equipment;
};

} // namespace

// The base class is initialised first, so representativeOf() reads the members before they are
// moved into the field.
CcCompositeSlot::CcCompositeSlot(EquipmentRef equipment, std::vector<CcSlotPtr> members, QString rowTitle)
    : CcSlot(representativeOf(members)), equipment(std::move(equipment)), members(std::move(members)),
      rowTitle(std::move(rowTitle))
{}

QString CcCompositeSlot::displayName() const
{
    if (equipment.name && !equipment.name->isEmpty())
        return *equipment.name;
    if (!rowTitle.isEmpty())
        return rowTitle;
    return panel.title;
}

// The constructor picks the representative afresh, so a "primary" member that joins late takes
// over from the first one. Only pointers to the existing members are copied.
std::shared_ptr<const CcCompositeSlot> CcCompositeSlot::withMember(CcSlotPtr slot) const
{
    std::vector<CcSlotPtr> next = members;
    next.push_back(std::move(slot));
    return std::make_shared<CcCompositeSlot>(equipment, std::move(next), rowTitle);
}

std::vector<CcSlotPtr> CcGroup::tileSlots() const
{
    std::vector<CcSlotPtr> out;
    for (const CcSlotPtr &s : slotList)
        if (s->kind() != CcSlotKind::chart)
            out.push_back(s);
    return out;
}

// The tag in the options wins as a whole; the two places are never merged. The field config is
// consulted when the options hold no tag with a usable id.
std::optional<EquipmentRef> equipmentOf(const Panel &panel)
{
    if (auto fromOptions = parseEquipment(panel.options.if_contains("equipment")))
        return fromOptions;
    if (panel.fieldConfig && panel.fieldConfig->defaults.custom)
        return parseEquipment(panel.fieldConfig->defaults.custom->if_contains("equipment"));
    return std::nullopt;
}

// The pointers lead into the slot or its members, so they are valid only while the slot lives.
std::vector<const Panel *> panelsOf(const CcSlot &slot)
{
    if (slot.kind() != CcSlotKind::composite)
        return {&slot.panel};
    std::vector<const Panel *> out;
    for (const CcSlotPtr &m : static_cast<const CcCompositeSlot &>(slot).members)
        out.push_back(&m->panel);
    return out;
}

std::vector<const Panel *> equipmentPeersOf(const CcGroup &group, const Panel &panel)
{
    std::vector<const Panel *> out;
    const std::optional<EquipmentRef> equipment = equipmentOf(panel);
    if (!equipment)
        return out;
    for (const CcSlotPtr &slot : group.slotList) {
        if (slot->kind() == CcSlotKind::chart)
            continue;
        for (const Panel *p : panelsOf(*slot)) {
            // Compared by id and not by address, so the given panel may be a copy of the one in
            // the group.
            if (p->id == panel.id)
                continue;
            const std::optional<EquipmentRef> other = equipmentOf(*p);
            if (other && other->id == equipment->id)
                out.push_back(p);
        }
    }
    return out;
}

CcGroups composeOverview(const Dashboard &dashboard)
{
    std::vector<const Panel *> sorted;
    sorted.reserve(dashboard.panels.size());
    for (const Panel &p : dashboard.panels)
        sorted.push_back(&p);
    // Top to bottom, then left to right: panels at (x 12, y 0), (x 0, y 8) and (x 0, y 0) come out
    // third, first, second. Panels at the same position keep the dashboard's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Panel *a, const Panel *b) {
        return a->gridPos.y != b->gridPos.y ? a->gridPos.y < b->gridPos.y : a->gridPos.x < b->gridPos.x;
    });
    Composer c;
    for (const Panel *p : sorted) {
        if (p->type == QLatin1String("row")) {
            // Panels nested in the row are added in their listed order, without sorting. Top-level
            // panels that follow join the same group until the next row.
            c.openRow(p->title);
            if (p->panels)
                for (const Panel &member : *p->panels)
                    c.add(member);
        } else {
            c.add(*p);
        }
    }
    return c.finish();
}

namespace {

// The compositions of one container's dashboards, each kept while its
// dashboard lives. An entry is found by the dashboard object it was made for:
// those whose dashboard is gone are dropped first, so a new dashboard at a
// freed one's address never finds the old composition, and none outlives its
// dashboard past the next look-up. Used on the UI thread only.
class OverviewCompositions {
public:
    // The dashboard must not be null, as a miss dereferences it; both callers return earlier for
    // null.
    std::shared_ptr<const CcGroups> of(const std::shared_ptr<const Dashboard> &dashboard)
    {
        std::erase_if(m_entries, [](const Entry &e) { return e.dashboard.expired(); });
        for (const Entry &e : m_entries)
            if (e.dashboard.lock() == dashboard)
                return e.groups;
        auto groups = std::make_shared<const CcGroups>(composeOverview(*dashboard));
        m_entries.push_back(Entry{dashboard, groups});
        return groups;
    }

private:
    struct Entry {
        // Weak, so that the cache does not keep a dashboard alive. The groups need no dashboard,
        // since their slots hold panels by value.
        std::weak_ptr<const Dashboard> dashboard;
        std::shared_ptr<const CcGroups> groups;
    };
    std::vector<Entry> m_entries; // a few: the dashboards shown now
};

const reactive::Provider<std::shared_ptr<OverviewCompositions>> _overviewCompositionsProvider =
    reactive::Provider<std::shared_ptr<OverviewCompositions>>(
        QStringLiteral("_overviewCompositionsProvider"),
        [](reactive::Ref &) { return std::make_shared<OverviewCompositions>(); })
        .keepAlive();

} // namespace

std::shared_ptr<const CcGroups> composeOverviewCached(reactive::Container &container,
                                                      const std::shared_ptr<const Dashboard> &dashboard)
{
    // Each call without a dashboard returns a new empty list, so these results cannot be compared
    // by address.
    if (!dashboard)
        return std::make_shared<const CcGroups>();
    return container.read(_overviewCompositionsProvider)->of(dashboard);
}

std::shared_ptr<const CcGroups> composeOverviewCached(reactive::Ref &ref,
                                                      const std::shared_ptr<const Dashboard> &dashboard)
{
    if (!dashboard)
        return std::make_shared<const CcGroups>();
    return ref.read(_overviewCompositionsProvider)->of(dashboard);
}

} // namespace vo::overview
