/*
 * Describes the developer section: a card with links to its tools, and a child page that shows the
 * log. The section's visibility follows the kind of configuration in use. The log page stays in
 * place while the view inside it is exchanged whenever the logger changes.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/observability/logger_providers.h"
#include "app/features/settings/dev_logs_view.h"

#include <QVBoxLayout>

namespace vo {

namespace {

// Developer tools are for every build but the production one.
const reactive::Provider<bool> developerSectionVisibleProvider(
    QStringLiteral("developerSectionVisibleProvider"), [](reactive::Ref &ref) {
        // Selecting the bool means dependants care only about the answer, not about other changes
        // in the configuration.
        return ref.watch(appConfigProvider.select([](const std::shared_ptr<const AppConfig> &config) {
            // The cast yields null unless the object is a ProdConfig or derives from it, so a new
            // kind of configuration counts as non-production by default.
            return dynamic_cast<const ProdConfig *>(config.get()) == nullptr;
        }));
    });

// Diagnostics are not offered in this build.
const reactive::Provider<bool>
    developerDiagnosticsAvailableProvider(QStringLiteral("developerDiagnosticsAvailableProvider"),
                                          [](reactive::Ref &) { return false; });

// The log of the application's one logger, rebuilt should that logger be replaced.
QWidget *logsPage(const SettingsContext &ctx)
{
    auto *page = new QWidget(ctx.widget);
    page->setObjectName(QStringLiteral("dev-logs-page"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is empty until this listener adds the view. The listener is registered with the
    // page, whose pointer and layout it captures.
    reactive::listen(ctx.container, loggerProvider, page,
                     [page, layout](const std::shared_ptr<AppLogger> &logger) {
                         // The old view goes before the new one is added, so the page holds one at
                         // most. On the first call nothing is found, and deleting null does
                         // nothing. Qt takes a deleted widget out of its layout. The search stays
                         // with direct children, so nothing nested deeper is hit.
                         delete page->findChild<DevLogsView *>(QString(), Qt::FindDirectChildrenOnly);
                         layout->addWidget(new DevLogsView(logger, page));
                     });
    return page;
}

} // namespace

SettingsSectionRef developerSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("developer");
        s.title = QStringLiteral("Developer");
        s.icon = u'\uE58A';
        s.description = QStringLiteral("Beta build tools on this device.");
        s.group = SettingsGroup::adminTools;
        s.order = 1;
        s.visible = &developerSectionVisibleProvider;

        SettingsCardBlock developer{QStringLiteral("Developer"), {}};
        // The path joins the section's id and the id of the child page added below, developer and
        // logs. Renaming either means changing it here too.
        developer.items.push_back({QStringLiteral("View logs"), nullptr,
                                   SettingsNavigate{u'\uE0CC', QStringLiteral("developer/logs"), nullptr}});
        // Its provider is constantly false, so the row's condition is not met in this build.
        developer.items.push_back(
            {QStringLiteral("Diagnostics"), &developerDiagnosticsAvailableProvider,
             SettingsNavigate{std::nullopt, QStringLiteral("developer/diagnostics"), nullptr}});
        s.blocks.push_back({nullptr, SettingsColumn::start, std::move(developer)});

        // The child stores the page's builder, not a page, so the log view is made only when the
        // builder is called.
        s.children.push_back({QStringLiteral("logs"), QStringLiteral("Logs"),
                              QStringLiteral("The app's own log for this session."), u'\uE0CC', logsPage});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
