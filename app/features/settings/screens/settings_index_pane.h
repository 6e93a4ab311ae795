#pragma once

// The left pane of the wide settings screen: every visible section by group,
// the shown one selected.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/registry/settings_section.h"

class QScrollArea;
class QVBoxLayout;

namespace vo {

class SettingsIndexPane final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsIndexPane(reactive::Container &container, const QString &shownId, QWidget *parent = nullptr);

private:
    void rebuild(const std::vector<SettingsSectionRef> &sections);

    reactive::Container &m_container;
    QString m_shownId;
    QScrollArea *m_scroll;
    QWidget *m_list = nullptr;
    std::vector<SettingsSectionRef> m_shown;
};

} // namespace vo
