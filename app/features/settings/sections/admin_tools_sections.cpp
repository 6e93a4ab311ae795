/*
 * Describes four admin sections: viewing as a user, beta access, phone number import and demo
 * scenarios. Each is built once and shared, and pairs a provider for the section's visibility with
 * blocks that may have conditions of their own. A block stores a builder that makes its card from
 * the context it is given, so the shared description holds no widget. The two helpers keep the
 * cards and blocks uniform across the sections.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/admin/beta_access_section.h"
#include "app/features/admin/import_phones_section.h"
#include "app/features/admin/view_as_section.h"
#include "app/features/scenarios/demo_scenarios_section.h"

namespace vo {

namespace {

// Wraps a body in a titled card. The body arrives without a parent from the callers here and is
// handed to the card as its row. The key becomes the object name, by which the card can be found,
// so it should stay unique and stable.
QWidget *card(const SettingsContext &ctx, const QString &title, const QString &key, const QString &caption,
              QWidget *body)
{
    auto *c = new SolvaneSettingCard(title, ctx.widget);
    c->setObjectName(key);
    // Without a caption the description is not set at all. The demo scenario cards rely on this by
    // passing an empty one.
    if (!caption.isEmpty())
        c->setDescription(caption);
    c->addRow(body);
    return c;
}

// A null visibility sets no condition, and the block then depends on the section's visibility
// alone. The start column is fixed here; a block for the other column has to be written out in
// full.
SettingsBlock block(SettingsVisibility visible, SettingsBuilder builder)
{
    // The builder is taken by value and moved on, so the block owns it and the caller's temporary
    // may end.
    return {visible, SettingsColumn::start, SettingsCustomBlock{std::move(builder)}};
}

} // namespace

SettingsSectionRef viewAsSection()
{
    // The lambda runs once, on the first call. Providers are stored by address and must therefore
    // have static lifetime, as the section itself does.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("view-as");
        s.title = QStringLiteral("View as a user");
        s.icon = u'\uE0BA';
        s.description =
            QStringLiteral("See Solvane as another person sees it \u2014 read-only unless you allow actions.");
        s.group = SettingsGroup::adminTools;
        // The sections that use the admin tools group have distinct orders: -1 here, 0 for demo
        // scenarios, 1 for developer, 2 for phone import and 3 for beta access. A new one needs a
        // free number to have a definite place.
        s.order = -1;
        // This asks about the real user and not the one being viewed as. Otherwise the section
        // could vanish while viewing as someone without admin rights, taking the way to stop with
        // it.
        s.visible = &realSuperAdminProvider;
        s.summary = &viewAsSummaryProvider;
        // The builders capture nothing and take all they need from the context, which lets one
        // shared section serve more than one container.
        s.blocks.push_back(block(&isActingProvider, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Viewing as"), QStringLiteral("view-as-viewing-card"),
                        QStringLiteral("Tap someone below to switch, or stop viewing."),
                        new ViewAsViewingBody(ctx.container));
        }));
        // Resuming has its own condition, separate from the one for acting, so the two cards are
        // decided independently.
        s.blocks.push_back(block(&viewAsResumeVisibleProvider, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Resume"), QStringLiteral("view-as-resume-card"),
                        QStringLiteral("You were viewing as someone when the app reloaded."),
                        new ViewAsResumeBody(ctx.container));
        }));
        // The picker has no condition, so it remains available during viewing and a switch needs
        // no stop first.
        s.blocks.push_back(block(nullptr, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Pick a person"), QStringLiteral("view-as-picker-card"),
                        QStringLiteral("Search everyone, then tap a person to view as."),
                        new ViewAsPickerBody(ctx.container));
        }));
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

SettingsSectionRef betaAccessSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("beta-access");
        s.title = QStringLiteral("Beta access");
        s.icon = u'\uE1A4';
        s.description = QStringLiteral("Choose who can use the Vorantis Solvane beta.");
        s.group = SettingsGroup::adminTools;
        s.order = 3;
        s.visible = &betaAccessVisibleProvider;
        // The condition sits on the section, so its only block needs none.
        s.blocks.push_back(block(nullptr, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("People"), QStringLiteral("beta-access-card"),
                        QStringLiteral("People with beta access can sign in to the Vorantis Solvane beta. Super "
                                       "admins always can."),
                        new BetaAccessPeopleBody(ctx.container));
        }));
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

SettingsSectionRef importPhonesSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("import-phones");
        s.title = QStringLiteral("On-call phone numbers");
        s.icon = u'\uE163';
        s.description = QStringLiteral("Use people's verified on-call text numbers for verification codes.");
        s.group = SettingsGroup::adminTools;
        s.order = 2;
        // The same rule as the beta-access list.
        s.visible = &betaAccessVisibleProvider;
        // The body comes from a function instead of a constructor, but it is handed over in the
        // same way: the card receives it as its row.
        s.blocks.push_back(block(nullptr, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Import"), QStringLiteral("import-phones-card"),
                        QStringLiteral("Copies each verified on-call text number in as that person's backup for "
                                       "verification codes. A number someone already has is never replaced."),
                        importPhonesRow(ctx.container));
        }));
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

SettingsSectionRef demoScenariosSection()
{
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("demo-scenarios");
        s.title = QStringLiteral("Demo scenarios");
        s.icon = u'\uE1F5';
        s.description = QStringLiteral("Simulated faults on the demo plant. One scenario runs at a time.");
        s.group = SettingsGroup::adminTools;
        s.order = 0;
        s.visible = &canControlDemoScenariosProvider;
        // The five blocks are listed in the order load state, running, available, cooling, stale.
        // Each follows its own provider, so a change on the board can show or hide one card
        // without the section being built again.
        s.blocks.push_back(block(&scenarioBoardMissingProvider, [](const SettingsContext &ctx) {
            // Title and caption are both empty, so the load state stands alone in the card.
            return card(ctx, QString(), QStringLiteral("demo-scenarios-load-card"), QString(),
                        demoScenariosLoadState(ctx.container));
        }));
        s.blocks.push_back(block(&scenarioRunningCardProvider, [](const SettingsContext &ctx) {
            // The running, available and cooling cards are one class told apart by the kind. The
            // kind here has to match the provider that decides the block's visibility.
            return card(ctx, QStringLiteral("Running"), QStringLiteral("demo-scenarios-running-card"), QString(),
                        new DemoScenariosCard(ctx.container, ScenarioCardKind::running));
        }));
        s.blocks.push_back(block(&scenarioBoardLoadedProvider, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Available"), QStringLiteral("demo-scenarios-available-card"), QString(),
                        new DemoScenariosCard(ctx.container, ScenarioCardKind::available));
        }));
        s.blocks.push_back(block(&scenarioCoolingCardProvider, [](const SettingsContext &ctx) {
            return card(ctx, QStringLiteral("Cooling down"), QStringLiteral("demo-scenarios-cooling-card"), QString(),
                        new DemoScenariosCard(ctx.container, ScenarioCardKind::cooling));
        }));
        // Staleness is a block of its own and not a replacement for the lists, so its row can
        // appear below cards that still show the last board.
        s.blocks.push_back(block(&scenarioBoardStaleProvider, [](const SettingsContext &ctx) {
            return card(ctx, QString(), QStringLiteral("demo-scenarios-stale-card"), QString(),
                        demoScenariosStaleRow(ctx.container));
        }));
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
