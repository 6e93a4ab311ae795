#include "app/features/settings/settings_screen.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/components/solvane_setting_row.h"
#include "app/features/settings/sections/settings_sections.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

QWidget *settingsScreen(reactive::Container &container, const std::optional<QString> &section,
                        const std::optional<QString> &child)
{
    // The account section is the one settings page built so far.
    if ((section && *section != QLatin1String("account")) || child)
        return nullptr;
    auto *page = new ThemedWidget;
    page->setObjectName(QStringLiteral("solvane-settings-account"));
    auto *layout = new QVBoxLayout(page);
    const double gutter = voSpacing(page).lg;
    layout->setContentsMargins(int(gutter), int(gutter), int(gutter), int(gutter));
    auto *title = new QLabel(QStringLiteral("Settings"), page);
    title->setTextFormat(Qt::PlainText);
    title->setFont(voType(page).title.font());
    layout->addWidget(title);
    // The account section's blocks, its identity card and its action rows.
    for (const SettingsBlock &block : accountSection()->blocks) {
        QWidget *view = nullptr;
        if (const SettingsCustomBlock *custom = block.custom()) {
            view = custom->builder(SettingsContext{container, page});
        } else if (const SettingsCardBlock *card = block.card()) {
            auto *cardView = new SolvaneSettingCard(card->title, page);
            QList<QWidget *> rows;
            for (const SettingsItem &item : card->items) {
                const auto *action = std::get_if<SettingsAction>(&item.kind);
                if (!action)
                    continue;
                auto *row = new SolvaneSettingRow(item.label, cardView);
                row->setSubtitle(action->subtitle);
                row->setKind(SolvaneRowKind::action);
                row->setLeadingGlyph(action->destructive ? std::optional<char16_t>(u'\uE18E') : action->icon);
                row->setOnTap([&container, row, onTap = action->onTap] {
                    async::spawn(onTap(SettingsContext{container, row}), QStringLiteral("settings action"));
                });
                rows << row;
            }
            cardView->addRows(rows);
            view = cardView;
        }
        if (!view)
            continue;
        view->setMaximumWidth(int(voSpacing(page).readableMaxWidth));
        layout->addWidget(view);
    }
    layout->addStretch(1);
    return page;
}

} // namespace vo
