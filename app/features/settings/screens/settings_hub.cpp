/*
 * Turns the list of visible sections into the widgets of the settings hub, and supplies the
 * grouping, identity blocks and select rows that the wide index uses as well. The hub listens to
 * the visible sections and builds its whole column anew when that list changes. Inside it, the
 * quick and identity blocks watch the visibility of their own blocks and rebuild just themselves,
 * while each row follows its section's summary without any rebuild. Taps all end in goToSettings()
 * with the section's id.
 */
#include "app/features/settings/screens/settings_hub.h"

#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/screens/settings_icon_tile.h"
#include "app/features/settings/screens/settings_item_view.h"
#include "app/features/settings/screens/settings_metrics.h"
#include "app/features/settings/screens/settings_view_support.h"

#include <QVBoxLayout>

namespace vo {

namespace {

// Wider than the 28 unit row tile by 6, and shared by hub and index rows so that their titles line
// up alike.
constexpr double kRowLeadingWidth = 34;

// Shows the section's summary on the row and keeps it current.
void showSummary(reactive::Container &container, const SettingsSection &section, SolvaneSettingRow *row)
{
    // The summary is optional; without one the row keeps the value and attention state it was
    // built with.
    if (!section.summary)
        return;
    reactive::listen(
        container, *section.summary, row,
        [row](const SettingsSummary &summary) {
            row->setValue(summary.text);
            row->setAttention(summary.attention);
        },
        true);
}

// Takes the rows out of a setting card built by someone else, dividers
// included, into a frameless column; the card itself is dropped.
QWidget *rowsOfCard(SolvaneSettingCard *card, QWidget *parent)
{
    // The widgets have to leave the card before it is discarded, since a widget still parented to
    // it would be destroyed along with it.
    auto *rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("settings-card-rows"));
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QLayout *body = card->cardBody()->layout();
    // takeAt(0) shortens the layout each time, so the loop runs until it returns null. The caller
    // owns the item taken; deleting it frees the layout's wrapper and leaves the widget alive.
    // Items without a widget, such as spacers, are dropped here.
    while (QLayoutItem *item = body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setParent(rows);
            list->addWidget(w);
        }
        delete item;
    }
    discardSettingsWidget(card);
    return rows;
}

} // namespace

// The keys end up in object names, so changing one renames the hub's group card and the index
// heading built from it. The empty string after the switch is reached only by a value outside the
// enumerators.
QString settingsGroupKey(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::identity:
        return QStringLiteral("identity");
    case SettingsGroup::display:
        return QStringLiteral("display");
    case SettingsGroup::alerts:
        return QStringLiteral("alerts");
    case SettingsGroup::device:
        return QStringLiteral("device");
    case SettingsGroup::support:
        return QStringLiteral("support");
    case SettingsGroup::adminTools:
        return QStringLiteral("admin-tools");
    }
    return QString();
}

// Walks the groups in screen order and picks each one's sections out of the sorted list, so the
// order inside a group is the sorted one. Two display sections and one support section give two
// entries, display with 2 and support with 1. A group added to the enum must be added to this list
// too, or its sections would show up on neither the hub nor the index.
std::vector<SettingsGroupEntries> settingsGroupsOf(const std::vector<SettingsSectionRef> &sections)
{
    std::vector<SettingsGroupEntries> groups;
    for (const SettingsGroup group :
         {SettingsGroup::identity, SettingsGroup::display, SettingsGroup::alerts, SettingsGroup::device,
          SettingsGroup::support, SettingsGroup::adminTools}) {
        SettingsGroupEntries entries{group, {}};
        for (const SettingsSectionRef &section : sortedSettingsSections(sections)) {
            if (section->group == group)
                entries.sections.push_back(section);
        }
        if (!entries.sections.empty())
            groups.push_back(std::move(entries));
    }
    return groups;
}

// ---- rows ------------------------------------------------------------------

SettingsHubRow::SettingsHubRow(reactive::Container &container, SettingsSectionRef section, QWidget *parent)
    : SolvaneSettingRow(section->title, parent)
{
    setObjectName(QStringLiteral("settings-hub-row-") + section->id);
    setKind(SolvaneRowKind::navigate);
    setLeading(new SettingsIconTile(section->icon, false, SettingsIconTileSize::row));
    setLeadingWidth(kRowLeadingWidth);
    reactive::Container *c = &container;
    // The id is copied into the callback, so a tap doesn't depend on the section object; the
    // container is kept by address and must outlive the row.
    setOnTap([c, id = section->id] { goToSettings(*c, id); });
    showSummary(container, *section, this);
}

// The selected state goes to both the row and its tile, which have to agree: the tile switches to
// its emphasised look with it.
SettingsIndexRow::SettingsIndexRow(reactive::Container &container, SettingsSectionRef section, bool selected,
                                   QWidget *parent)
    : SolvaneSettingRow(section->title, parent)
{
    setObjectName(QStringLiteral("settings-index-row-") + section->id);
    setKind(SolvaneRowKind::select);
    setSelected(selected);
    setLeading(new SettingsIconTile(section->icon, selected, SettingsIconTileSize::row));
    setLeadingWidth(kRowLeadingWidth);
    reactive::Container *c = &container;
    setOnTap([c, id = section->id] { goToSettings(*c, id); });
    showSummary(container, *section, this);
}

// ---- quick block -----------------------------------------------------------

SettingsQuickBlock::SettingsQuickBlock(reactive::Container &container, const SettingsSection &section,
                                       QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_section(section), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-quick-block-") + section.id);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The watch covers later visibility changes; the direct call after it makes the first content.
    // The section is held by reference, so it must outlive this widget.
    watchSettingsBlocks(container, section.blocks, this, [this] { rebuild(); });
    rebuild();
}

// Makes a new row on each call, because every rebuild discards the previous one together with the
// content it sat in.
QWidget *SettingsQuickBlock::allSettingsRow(QWidget *parent) const
{
    auto *row = new SolvaneSettingRow(settingsQuickAllLabel(m_section.title), parent);
    row->setObjectName(QStringLiteral("settings-quick-all-") + m_section.id);
    row->setKind(SolvaneRowKind::navigate);
    reactive::Container *c = &m_container;
    row->setOnTap([c, id = m_section.id] { goToSettings(*c, id); });
    return row;
}

// Shows the first visible block and adds the row to the full page only if something is left out:
// one visible block gives no row, two or more give one. The first block is chosen among the
// visible ones, so hiding block 1 of 3 moves block 2 up and keeps the row.
void SettingsQuickBlock::rebuild()
{
    discardSettingsWidget(m_content);
    // Cleared before the early return below, or the next rebuild would discard the same widget a
    // second time.
    m_content = nullptr;
    const std::vector<const SettingsBlock *> blocks = visibleSettingsBlocks(m_container, m_section.blocks);
    if (blocks.empty())
        return;
    const SettingsBlock &first = *blocks.front();
    const bool withRow = blocks.size() > 1;
    if (const SettingsCardBlock *card = first.card()) {
        SettingsCardBlockOptions options;
        // The card view is handed a factory and not a finished row, so the row is created with the
        // parent the view passes in.
        if (withRow)
            options.extraRow = [this](QWidget *parent) { return allSettingsRow(parent); };
        m_content = new SettingsCardBlockView(m_container, *card, this, std::move(options));
    } else {
        QWidget *view = buildSettingsView(first.custom()->builder, SettingsContext{m_container, this});
        if (view && withRow) {
            // A custom builder may return any widget, so the cast decides: a setting card can take
            // the row itself, anything else gives null here.
            if (auto *card = qobject_cast<SolvaneSettingCard *>(view)) {
                // The same card, the row appended to its own rows.
                card->addRow(new SolvaneRowDivider(card->cardBody()));
                card->addRow(allSettingsRow(card->cardBody()));
            } else {
                // This view has no rows to append to, so the row goes into an untitled card of its
                // own, stacked below the view.
                auto *stack = new QWidget(this);
                auto *column = new QVBoxLayout(stack);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(int(spacing().lg));
                view->setParent(stack);
                column->addWidget(view);
                auto *rowCard = new SolvaneSettingCard(QString(), stack);
                rowCard->addRow(allSettingsRow(rowCard->cardBody()));
                column->addWidget(rowCard);
                view = stack;
            }
        } else if (!view && withRow) {
            // The builder gave no view, but further blocks exist, so the row alone still leads to
            // them. With no view and no further blocks the content stays null and nothing is
            // added.
            auto *rowCard = new SolvaneSettingCard(QString(), this);
            rowCard->addRow(allSettingsRow(rowCard->cardBody()));
            view = rowCard;
        }
        m_content = view;
    }
    if (m_content) {
        m_content->setParent(this);
        m_layout->addWidget(m_content);
    }
}

// ---- identity block --------------------------------------------------------

SettingsIdentityBlock::SettingsIdentityBlock(reactive::Container &container, const SettingsSection &section,
                                             SettingsIdentityPlacement placement, std::function<void()> onTap,
                                             bool selected, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_section(section), m_placement(placement),
      m_onTap(std::move(onTap)), m_selected(selected), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-identity-block-") + section.id);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    watchSettingsBlocks(container, section.blocks, this, [this] { rebuild(); });
    rebuild();
}

// Builds a new host for the first visible block each time. m_onTap is passed on as a copy because
// the next rebuild needs it again. With no visible block there is no host and host() returns null,
// so a pointer obtained from it must not be kept across rebuilds.
void SettingsIdentityBlock::rebuild()
{
    discardSettingsWidget(m_host);
    m_host = nullptr;
    const std::vector<const SettingsBlock *> blocks = visibleSettingsBlocks(m_container, m_section.blocks);
    if (blocks.empty())
        return;
    const SettingsBlock &first = *blocks.front();
    const bool inIndex = m_placement == SettingsIdentityPlacement::inIndex;
    // The host exists before the content is built, so the content can ask it where it is.
    m_host = new SettingsIdentityHost(m_placement, m_onTap, m_selected, this);
    QWidget *view = nullptr;
    if (const SettingsCardBlock *card = first.card()) {
        SettingsCardBlockOptions options;
        // Covers cards described as data; a card that comes out of a custom builder is stripped by
        // rowsOfCard() below.
        options.bare = inIndex;
        view = new SettingsCardBlockView(m_container, *card, m_host, std::move(options));
    } else {
        view = buildSettingsView(first.custom()->builder, SettingsContext{m_container, m_host});
        if (auto *card = qobject_cast<SolvaneSettingCard *>(view); card && inIndex)
            view = rowsOfCard(card, m_host);
    }
    m_host->setContent(view);
    m_layout->addWidget(m_host);
}

// ---- hub -------------------------------------------------------------------

SettingsHub::SettingsHub(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-hub"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The constructor makes no rebuild call of its own, so even the first content comes through
    // this listener.
    reactive::listen(
        container, visibleSettingsSectionsProvider, this,
        [this](const std::vector<SettingsSectionRef> &sections) { rebuild(sections); }, true);
}

void SettingsHub::rebuild(const std::vector<SettingsSectionRef> &sections)
{
    // The lists hold shared pointers, so this compares section identity and order, not contents:
    // equal pointers in the same order leave the widgets and their state alone. m_content is
    // tested too, so that the first call builds even when the list is empty and equals the initial
    // m_shown.
    if (m_content && sections == m_shown)
        return;
    m_shown = sections;
    discardSettingsWidget(m_content);
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing().lg));
    reactive::Container *c = &m_container;
    for (const SettingsGroupEntries &group : settingsGroupsOf(sections)) {
        if (group.group == SettingsGroup::identity) {
            for (const SettingsSectionRef &section : group.sections) {
                column->addWidget(new SettingsIdentityBlock(
                    m_container, *section, SettingsIdentityPlacement::onHub,
                    [c, id = section->id] { goToSettings(*c, id); }, false, m_content));
            }
            continue;
        }
        QList<QWidget *> rows;
        SolvaneSettingCard *card = nullptr;
        for (const SettingsSectionRef &section : group.sections) {
            // A quick block enters the column at once, while the group's card is added after the
            // loop. With sections A, B and C of which B is quick, the screen shows B first and
            // then a card with A and C.
            if (section->quick) {
                column->addWidget(new SettingsQuickBlock(m_container, *section, m_content));
                continue;
            }
            // The card is made on the first ordinary row, so a group holding just quick sections
            // leaves no empty titled card behind.
            if (!card) {
                card = new SolvaneSettingCard(settingsGroupLabel(group.group).value_or(QString()), m_content);
                card->setObjectName(QStringLiteral("settings-hub-group-") + settingsGroupKey(group.group));
                if (const auto caption = settingsGroupCaption(group.group))
                    card->setDescription(*caption);
            }
            rows.append(new SettingsHubRow(m_container, section, card->cardBody()));
        }
        if (card) {
            card->addRows(rows);
            column->addWidget(card);
        }
    }
    m_layout->addWidget(m_content);
}

} // namespace vo

#include "moc_settings_hub.cpp"
