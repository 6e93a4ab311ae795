/*
 * Describes the help and feedback settings section and holds the handlers of its actions.
 * helpSection() builds the description once; its items point to providers that decide later, per
 * container, whether an item is offered and where the support link leads, and to coroutines that
 * open the report form or the list of reports.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/features/field_report/field_report_composer.h"
#include "app/features/field_report/my_reports.h"
#include "app/features/field_report/report_capture.h"

namespace vo {

namespace {

// The maker's support page.
const reactive::Provider<QUrl>
    helpSupportUrlProvider(QStringLiteral("helpSupportUrlProvider"), [](reactive::Ref &ref) {
        // Watches only the support address, so the link does not depend on the rest of the
        // configuration.
        return ref.watch(appConfigProvider.select(
            [](const std::shared_ptr<const AppConfig> &config) { return config->supportUrl(); }));
    });

// "Report a problem" stands while reports can be filed (not in the shared demo account).
const reactive::Provider<bool>
    helpReportingOfferedProvider(QStringLiteral("helpReportingOfferedProvider"),
                                 [](reactive::Ref &ref) { return !ref.watch(reportingSuppressedProvider); });

// The context is taken by value: the coroutine is suspended while showFieldReport() runs, and its
// own copy has to last that long.
QCoro::Task<> helpReportProblem(SettingsContext ctx)
{
    // Left empty: a report started from here names no panel.
    std::optional<qint64> noPanel;
    co_await showFieldReport(ctx.widget, ctx.container, noPanel);
}

QCoro::Task<> helpShowMyReports(SettingsContext ctx)
{
    co_await showMyReports(ctx.widget, ctx.container);
}

// Diagnostics are not offered in this build.
const reactive::Provider<bool> diagnosticsAvailableProvider(QStringLiteral("diagnosticsAvailableProvider"),
                                                            [](reactive::Ref &) { return false; });

} // namespace

SettingsSectionRef helpSection()
{
    // The items keep addresses of providers and functions, not values. Both live for the whole
    // program, so the static section can hold them.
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
            {QStringLiteral("Report a problem"), &helpReportingOfferedProvider,
             SettingsAction{
                 QStringLiteral(
                     "We attach everything about the screen automatically — you do not have to explain it"),
                 u'\uE0CC', false, helpReportProblem}});
        // No condition here: past reports stay reachable even while new ones are suppressed and
        // the item above is withheld.
        help.items.push_back(
            {QStringLiteral("Your reports"), nullptr,
             SettingsAction{QStringLiteral("What happened to the ones you have already sent"), u'\uE1F5',
                            false, helpShowMyReports}});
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
