#pragma once

// The rows of a settings card: one view per item kind, and the card that holds
// a block's visible items.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/registry/settings_section.h"

#include <QPointer>

class QVBoxLayout;

namespace vo {

class SolvaneSettingCard;
class SolvaneSettingRow;

class SettingsItemView final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsItemView(reactive::Container &container, const SettingsItem &item, QWidget *parent = nullptr);

    // The row shown (none for a custom item).
    SolvaneSettingRow *row() const { return m_row; }

private:
    void buildToggle(const SettingsToggle &toggle);
    void buildNavigate(const SettingsNavigate &navigate);
    void buildAction(const SettingsAction &action);
    void buildValue(const SettingsValue &value);
    void buildLink(const SettingsLink &link);
    void place(QWidget *view);

    reactive::Container &m_container;
    const SettingsItem &m_item;
    QVBoxLayout *m_layout;
    SolvaneSettingRow *m_row = nullptr;
};

struct SettingsCardBlockOptions {
    // One more row after the items, when given.
    std::function<QWidget *(QWidget *parent)> extraRow;
    // Only the rows, without the card's title and frame.
    bool bare = false;
};

// The card of a card block: its visible items separated by dividers. Rebuilt
// when an item's visibility changes; a card with no visible item keeps its title.
class SettingsCardBlockView final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsCardBlockView(reactive::Container &container, const SettingsCardBlock &block,
                          QWidget *parent = nullptr, SettingsCardBlockOptions options = {});

    // The card shown (none when bare).
    SolvaneSettingCard *card() const { return m_card; }

private:
    void rebuild();

    reactive::Container &m_container;
    const SettingsCardBlock &m_block;
    SettingsCardBlockOptions m_options;
    QVBoxLayout *m_layout;
    QWidget *m_shown = nullptr;
    SolvaneSettingCard *m_card = nullptr;
};

} // namespace vo
