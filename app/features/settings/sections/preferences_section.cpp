/*
 * Describes the Preferences section once and returns the same shared description on later calls.
 * Values, summaries and visibility are stored as pointers to providers, and the toggle's callback
 * is handed its container, so the shared object is tied to no container.
 */
#include "app/features/settings/sections/settings_sections.h"

#include "app/features/settings/sections/device_preference_summaries.h"

namespace vo {

namespace {

// The readout rows hold no value yet.
const reactive::Provider<std::optional<QString>>
    readoutValueProvider(QStringLiteral("readoutValueProvider"),
                         [](reactive::Ref &) -> std::optional<QString> { return std::nullopt; });

// Its one setting, haptic feedback, has nothing to drive on a desktop: the
// section is left out of the settings of this build.
const reactive::Provider<bool> hapticsAvailableProvider(QStringLiteral("hapticsAvailableProvider"),
                                                        [](reactive::Ref &) { return false; });

} // namespace

SettingsSectionRef preferencesSection()
{
    // The lambda runs on the first call only. The section is const from then on, so what it shows
    // can change through its providers alone.
    static const SettingsSectionRef section = [] {
        SettingsSection s;
        s.id = QStringLiteral("preferences");
        s.title = QStringLiteral("Preferences");
        s.icon = u'\uE154';
        s.description = QStringLiteral("Haptic feedback on this device.");
        s.group = SettingsGroup::device;
        s.order = 0;
        s.summary = &preferencesSummaryProvider;
        // The address is stored, not the value, so the provider must live as long as the static
        // section; namespace scope gives it that.
        s.visible = &hapticsAvailableProvider;

        SettingsCardBlock feedback{QStringLiteral("Feedback"), {}};
        feedback.items.push_back(
            {QStringLiteral("Haptics"), nullptr,
             SettingsToggle{QStringLiteral("Vibration on alerts and key actions"), u'\uE223',
                            &hapticsToggleValueProvider, [](reactive::Container &container, bool enabled) {
                                container.notifier(hapticsEnabledProvider).setEnabled(enabled);
                            }}});
        s.blocks.push_back({nullptr, SettingsColumn::start, std::move(feedback)});

        SettingsCardBlock readouts{QStringLiteral("Readouts"), {}};
        // The three rows differ only in their label and share one provider. A row that is to show
        // a value needs a provider of its own.
        for (const QString &label :
             {QStringLiteral("Instrument tags"), QStringLiteral("Units"), QStringLiteral("Language")})
            readouts.items.push_back({label, nullptr, SettingsValue{&readoutValueProvider}});
        s.blocks.push_back({&readoutsAvailableProvider, SettingsColumn::end, std::move(readouts)});
        return std::make_shared<const SettingsSection>(std::move(s));
    }();
    return section;
}

} // namespace vo
