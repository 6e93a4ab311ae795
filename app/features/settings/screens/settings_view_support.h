#pragma once

// Small helpers the settings views share: building a block or a free-form view
// without letting a faulty builder take the screen down, replacing a view that
// is rebuilt, and going to a settings location.

#include "app/features/settings/registry/settings_section.h"

class QLabel;

namespace vo {

struct TextStyle;
struct VorantisColors;
struct VorantisTypography;

// The builder's view, or none when it builds nothing or fails (reported).
QWidget *buildSettingsView(const SettingsBuilder &builder, const SettingsContext &ctx);

// A custom block through its builder, a card block as a SettingsCardBlockView.
QWidget *buildSettingsBlock(const SettingsBlock &block, const SettingsContext &ctx);

// Takes the widget out of the tree at once and deletes it once the event that
// replaced it is over (it may be the one being handled).
void discardSettingsWidget(QWidget *widget);

// Goes to "/settings/" + location through the application's router.
void goToSettings(reactive::Container &container, const QString &location);

// The blocks whose visibility reads true now.
std::vector<const SettingsBlock *> visibleSettingsBlocks(reactive::Container &container,
                                                         const std::vector<SettingsBlock> &blocks);

// Calls `changed` whenever one of the providers changes, for as long as owner lives.
void watchSettingsVisibility(reactive::Container &container, const std::vector<SettingsVisibility> &providers,
                             QObject *owner, const std::function<void()> &changed);

// Calls `changed` whenever the visibility of one of the blocks changes, for as
// long as owner lives.
void watchSettingsBlocks(reactive::Container &container, const std::vector<SettingsBlock> &blocks,
                         QObject *owner, const std::function<void()> &changed);

// A wrapping plain-text label in a type style and a text colour of the theme,
// keyed `key`; it takes them again when the appearance changes.
QLabel *settingsLabel(const QString &text, TextStyle VorantisTypography::*style,
                      QColor VorantisColors::*color, const QString &key, QWidget *parent);

// A child page's content ("settings-child-content"), aligned to the top of the
// height it is given.
QWidget *settingsChildContent(reactive::Container &container, const SettingsChild &child, QWidget *parent);

} // namespace vo
