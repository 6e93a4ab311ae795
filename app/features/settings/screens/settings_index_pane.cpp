/*
 * Builds the scrollable list of sections for the wide settings layout, marking the one whose id
 * equals the shown id. The pane and its scroll area are made once, and each change of the visible
 * sections replaces the list inside them. Grouping, rows and identity blocks come from the hub's
 * code. Quick sections get no special treatment here: they appear as ordinary select rows.
 */
#include "app/features/settings/screens/settings_index_pane.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/screens/settings_hub.h"
#include "app/features/settings/screens/settings_section_views.h"
#include "app/features/settings/screens/settings_view_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

QLabel *groupText(const QString &text, TextStyle VorantisTypography::*style, QColor VorantisColors::*color,
                  const QString &key, QWidget *parent)
{
    QLabel *label = settingsLabel(text, style, color, key, parent);
    // Added to the list's own side margin: if sm is 8, heading text starts 16 from the edge.
    const int inset = int(voSpacing(parent).sm);
    label->setContentsMargins(inset, 0, inset, 0);
    return label;
}

} // namespace

SettingsIndexPane::SettingsIndexPane(reactive::Container &container, const QString &shownId, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_shownId(shownId), m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("settings-index"));
    m_scroll->setObjectName(QStringLiteral("settings-index-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the list follow the viewport's width, which matters because the horizontal scroll bar
    // is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsPane(m_scroll, this));
    reactive::listen(
        container, visibleSettingsSectionsProvider, this,
        [this](const std::vector<SettingsSectionRef> &sections) { rebuild(sections); }, true);
}

void SettingsIndexPane::rebuild(const std::vector<SettingsSectionRef> &sections)
{
    // Skips the work when the same section objects arrive in the same order, which also keeps the
    // current list widgets in place.
    if (m_list && sections == m_shown)
        return;
    m_shown = sections;
    const auto &s = spacing();
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("settings-index-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(int(s.sm), int(s.md), int(s.sm), int(s.md));
    column->setSpacing(0);
    reactive::Container *c = &m_container;
    for (const SettingsGroupEntries &group : settingsGroupsOf(sections)) {
        if (group.group == SettingsGroup::identity) {
            for (const SettingsSectionRef &section : group.sections) {
                column->addWidget(new SettingsIdentityBlock(
                    m_container, *section, SettingsIdentityPlacement::inIndex,
                    [c, id = section->id] { goToSettings(*c, id); }, section->id == m_shownId, list));
            }
            continue;
        }
        column->addSpacing(int(s.md));
        const QString key = settingsGroupKey(group.group);
        const QString label = settingsGroupLabel(group.group).value_or(QString());
        QLabel *heading =
            groupText(label.toUpper(), &VorantisTypography::overline, &VorantisColors::textSecondary,
                      QStringLiteral("settings-index-group-") + key, list);
        // The visible text is in capitals, so the accessible name carries the label as written:
        // "Display" is shown as "DISPLAY" but announced in its normal form.
        heading->setAccessibleName(label);
        setAccessibleRole(heading, QAccessible::Heading);
        column->addWidget(heading);
        if (const auto caption = settingsGroupCaption(group.group))
            column->addWidget(groupText(*caption, &VorantisTypography::caption, &VorantisColors::textTertiary,
                                        QStringLiteral("settings-index-group-caption"), list));
        column->addSpacing(int(s.xs));
        bool firstRow = true;
        for (const SettingsSectionRef &section : group.sections) {
            // The gap goes between rows only, so three rows get two gaps. The cast drops
            // fractions: an xs of 5 gives 2.
            if (!firstRow)
                column->addSpacing(int(s.xs / 2));
            firstRow = false;
            column->addWidget(new SettingsIndexRow(m_container, section, section->id == m_shownId, list));
        }
    }
    // Takes up the spare height when the list is shorter than the viewport, so the rows stay
    // together at the top.
    column->addStretch(1);
    // QScrollArea::setWidget() deletes the widget it replaces, so the old list is taken out first
    // and goes through discardSettingsWidget() instead. On the first build there is none and
    // takeWidget() returns null.
    QWidget *old = m_scroll->takeWidget();
    discardSettingsWidget(old);
    m_scroll->setWidget(list);
    // Has to follow setWidget(), which turns the widget's background filling on.
    list->setAutoFillBackground(false); // the pane shows through
    m_list = list;
}

} // namespace vo

#include "moc_settings_index_pane.cpp"
