#pragma once

// The narrow settings hub and the entries it and the wide index are made of:
// a navigation row per section, the quick section's first block inline, and
// the identity sections' first block under a SettingsIdentityHost.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/settings/registry/settings_identity_host.h"
#include "app/features/settings/registry/settings_section.h"

class QVBoxLayout;

namespace vo {

// "display", "admin-tools", …: the key part naming a group's widgets.
QString settingsGroupKey(SettingsGroup group);

// A section as a navigation row: plain icon tile, title, the summary as value.
class SettingsHubRow final : public SolvaneSettingRow {
    Q_OBJECT
public:
    SettingsHubRow(reactive::Container &container, SettingsSectionRef section, QWidget *parent = nullptr);
};

// A section as a select row of the wide index; selected while it is shown.
class SettingsIndexRow final : public SolvaneSettingRow {
    Q_OBJECT
public:
    SettingsIndexRow(reactive::Container &container, SettingsSectionRef section, bool selected,
                     QWidget *parent = nullptr);
};

// The quick section's first visible block, inline on the hub; when the section
// has more visible blocks, a row leading to its page ends it.
class SettingsQuickBlock final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsQuickBlock(reactive::Container &container, const SettingsSection &section,
                       QWidget *parent = nullptr);

private:
    void rebuild();
    QWidget *allSettingsRow(QWidget *parent) const;

    reactive::Container &m_container;
    const SettingsSection &m_section;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

// An identity section's first visible block, told where it is shown; in the
// index a card gives up its frame and only its rows are shown.
class SettingsIdentityBlock final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsIdentityBlock(reactive::Container &container, const SettingsSection &section,
                          SettingsIdentityPlacement placement, std::function<void()> onTap, bool selected,
                          QWidget *parent = nullptr);

    SettingsIdentityHost *host() const { return m_host; }

private:
    void rebuild();

    reactive::Container &m_container;
    const SettingsSection &m_section;
    SettingsIdentityPlacement m_placement;
    std::function<void()> m_onTap;
    bool m_selected;
    QVBoxLayout *m_layout;
    SettingsIdentityHost *m_host = nullptr;
};

// Every visible section by group: identity blocks, the quick block, then one
// card of rows per group.
class SettingsHub final : public ThemedWidget {
    Q_OBJECT
public:
    explicit SettingsHub(reactive::Container &container, QWidget *parent = nullptr);

private:
    void rebuild(const std::vector<SettingsSectionRef> &sections);

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    std::vector<SettingsSectionRef> m_shown;
};

// The sections of the visible registry grouped as they are shown: identity
// first, empty groups left out, each group in screen order.
struct SettingsGroupEntries {
    SettingsGroup group;
    std::vector<SettingsSectionRef> sections;
};
std::vector<SettingsGroupEntries> settingsGroupsOf(const std::vector<SettingsSectionRef> &sections);

} // namespace vo
