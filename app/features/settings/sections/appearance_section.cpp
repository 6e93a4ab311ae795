/*
 * Describes the appearance section, whose single block builds a card around the body that holds
 * all the controls. The section itself keeps no preference values; its summary comes from a
 * provider and the body follows the rest.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/settings/sections/appearance_card_body.h"
#include "app/features/settings/sections/device_preference_summaries.h"

namespace vo {

namespace {

QWidget *appearanceCard(const SettingsContext &ctx)
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Appearance"), ctx.widget);
    card->setObjectName(QStringLiteral("solvane-appearance-card"));
    // The body is parented to the card's inner body from the start, so it is owned even before it
    // is added as a row.
    card->addRow(new AppearanceCardBody(ctx.container, card->cardBody()));
    return card;
}

} // namespace

SettingsSectionRef appearanceSection()
{
    // Built once and shared as const; the card is made anew from the context each time the stored
    // function is called.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("appearance");
        s.title = QStringLiteral("Appearance");
        s.icon = u'\uE11E';
        s.description = QStringLiteral("Theme, the wall-mount board and motion — for this device only.");
        s.group = SettingsGroup::display;
        s.order = 0;
        s.quick = true;
        s.summary = &appearanceSummaryProvider;
        s.blocks.push_back({nullptr, SettingsColumn::start, SettingsCustomBlock{appearanceCard}});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
