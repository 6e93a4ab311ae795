#include "app/features/settings/sections/settings_sections.h"

#include "app/features/settings/account_section.h"

namespace vo {

SettingsSectionRef accountSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("account");
        s.title = QStringLiteral("Account");
        s.icon = u'\uE462';
        s.description = QStringLiteral("Who you are signed in as, and how to leave.");
        s.group = SettingsGroup::identity;
        s.order = 0;
        s.blocks.push_back(
            {nullptr, SettingsColumn::start, SettingsCustomBlock{[](const SettingsContext &ctx) -> QWidget * {
                 return new AccountSection(ctx.container, ctx.widget);
             }}});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
