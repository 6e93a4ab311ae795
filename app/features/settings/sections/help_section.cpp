#include "app/features/settings/sections/settings_sections.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"

namespace vo {

namespace {

// The maker's support page.
const reactive::Provider<QUrl>
    helpSupportUrlProvider(QStringLiteral("helpSupportUrlProvider"), [](reactive::Ref &ref) {
        return ref.watch(appConfigProvider.select(
            [](const std::shared_ptr<const AppConfig> &config) { return config->supportUrl(); }));
    });

// Diagnostics are not offered in this build.
const reactive::Provider<bool> diagnosticsAvailableProvider(QStringLiteral("diagnosticsAvailableProvider"),
                                                            [](reactive::Ref &) { return false; });

} // namespace

SettingsSectionRef helpSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("help");
        s.title = QStringLiteral("Help & feedback");
        s.icon = u'\uE0CC';
        s.description = QStringLiteral(
            "Get help from our team, and see what happened to the problems you have reported.");
        s.group = SettingsGroup::support;
        s.order = 0;

        SettingsCardBlock help{QStringLiteral("Help"), {}};
        help.items.push_back(
            {QStringLiteral("Contact support"), nullptr, SettingsLink{u'\uE10F', &helpSupportUrlProvider}});
        help.items.push_back({QStringLiteral("Diagnostics"), &diagnosticsAvailableProvider,
                              SettingsNavigate{std::nullopt, QStringLiteral("help/diagnostics"), nullptr}});
        s.blocks.push_back({nullptr, SettingsColumn::start, std::move(help)});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
