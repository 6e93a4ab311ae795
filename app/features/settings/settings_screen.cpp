#include "app/features/settings/settings_screen.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/account_section.h"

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
    auto *account = new AccountSection(container, page);
    account->setMaximumWidth(int(voSpacing(page).readableMaxWidth));
    layout->addWidget(account, 1);
    return page;
}

} // namespace vo
