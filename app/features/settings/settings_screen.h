#pragma once

// The one screen of the settings branch: the hub, a section page or a child
// page. Wide windows show an index of every visible section beside the shown
// section (the quick section when none is given); narrow ones show one page.

#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

namespace vo {

struct SettingsSection;
struct SettingsChild;
class SettingsIndexPane;
class SettingsPane;
enum class SettingsLayout;

class SettingsScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // An id the registry does not hold shows the hub (or the section without the child).
    SettingsScreen(reactive::Container &container, const std::optional<QString> &sectionId,
                   const std::optional<QString> &backLabel, const std::optional<QString> &childId,
                   QWidget *parent = nullptr);
    // The same for a section already resolved; `child` is one of its children or none.
    SettingsScreen(reactive::Container &container, std::shared_ptr<const SettingsSection> section,
                   const std::optional<QString> &backLabel, const SettingsChild *child,
                   QWidget *parent = nullptr);

    SettingsLayout currentLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void placeTwoPane();
    QWidget *buildTwoPane();
    QWidget *buildHubPage();
    QWidget *buildSectionPage();
    QWidget *buildChildPage();
    QWidget *detailContent(const SettingsSection &section, double padding);

    reactive::Container &m_container;
    std::shared_ptr<const SettingsSection> m_section;
    const SettingsChild *m_child = nullptr;
    std::optional<QString> m_backLabel;
    SettingsLayout m_layout;
    QWidget *m_content = nullptr;
    SettingsIndexPane *m_index = nullptr;
    SettingsPane *m_detail = nullptr;
    QWidget *m_detailInner = nullptr;
};

} // namespace vo
