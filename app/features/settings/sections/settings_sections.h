/*
 * Declares one accessor per settings section, each returning a SettingsSectionRef, so code that
 * gathers the sections needs this header alone and not the cards or bodies behind them.
 */
#pragma once

// The registered settings sections, each created once on first use.

#include "app/features/settings/registry/settings_section.h"

namespace vo {

SettingsSectionRef accountSection();
SettingsSectionRef securitySection();
SettingsSectionRef appearanceSection();
SettingsSectionRef notificationsSection();
SettingsSectionRef devicesSection();
SettingsSectionRef preferencesSection();
SettingsSectionRef helpSection();
SettingsSectionRef aboutSection();
SettingsSectionRef developerSection();
SettingsSectionRef viewAsSection();
SettingsSectionRef betaAccessSection();
SettingsSectionRef importPhonesSection();
SettingsSectionRef demoScenariosSection();

} // namespace vo
