#pragma once

// The parts of a section page: the pane surface of the two-pane layout, the
// section header (back link, icon, title, description, report slot) and the
// section body (blocks in one column, or two where there is room).

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/registry/settings_section.h"

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace vo {

class SettingsBackLink;
class SettingsIconTile;

// One view on the raised pane surface.
class SettingsPane final : public ThemedWidget {
    Q_OBJECT
public:
    explicit SettingsPane(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_child;
};

class ReportAction;

class SettingsSectionHeader final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsSectionHeader(reactive::Container &container, const QString &title, char16_t icon,
                          const QString &description, const std::optional<QString> &backLabel,
                          QWidget *parent = nullptr);

    // Where the report action goes: after the back link, else at the end of the title row.
    QWidget *reportSlot() const { return m_reportSlot; }
    // The header starts with the report action; another replaces it.
    void setReportAction(QWidget *action);
    ReportAction *reportAction() const { return m_report; }
    SettingsBackLink *backLink() const { return m_backLink; }
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyCompact(bool compact);

    SettingsBackLink *m_backLink = nullptr;
    QWidget *m_reportSlot;
    ReportAction *m_report = nullptr; // a child of the report slot
    SettingsIconTile *m_tile;
    QSpacerItem *m_titleGap;
    QSpacerItem *m_dividerAbove;
    QSpacerItem *m_dividerBelow;
    bool m_compact = false;
};

// The visible blocks of a section: one column, or two equal columns when
// allowed, at least 720 wide and both columns hold blocks.
class SettingsSectionBody final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsSectionBody(reactive::Container &container, const SettingsSection &section,
                        bool twoColumnsAllowed, QWidget *parent = nullptr);

    int columnCount() const { return m_twoColumns ? 2 : 1; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildOnce();
    bool wantsTwoColumns(double width) const;

    reactive::Container &m_container;
    const SettingsSection &m_section;
    bool m_allowed;
    bool m_twoColumns = false;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    // A block's views may change what is visible while they are built (they
    // read the providers the visibility rules follow): the rebuild asked for
    // meanwhile runs once the current one is done.
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
};

} // namespace vo
