#pragma once

// Every settings page is data: a section names itself, says where it stands
// (group and order), what it shows (blocks of free-form views or cards of
// typed rows), when it is visible, the one-line summary it offers the hub,
// whether the hub shows it inline, and the sub-pages it owns. The settings
// screens render whatever the registry and the visibility rules yield, and the
// settings routes are derived from it.
//
// Providers named here are globals (declared once, never destroyed), so the
// sections keep plain pointers to them; a null visibility pointer means
// "always shown".

#include "app/features/settings/settings_summary.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace vo {

// In this order on every settings screen.
enum class SettingsGroup { identity, display, alerts, device, support, adminTools };

// The label above a group (none for identity) and the caption under it.
std::optional<QString> settingsGroupLabel(SettingsGroup group);
std::optional<QString> settingsGroupCaption(SettingsGroup group);

// The column of the two-column section body a block is placed in.
enum class SettingsColumn { start, end };

using SettingsVisibility = const reactive::Provider<bool> *;

// What a builder or an action gets: the container and the widget it acts
// from (the parent of the view being built, or the tapped row).
struct SettingsContext {
    reactive::Container &container;
    QWidget *widget = nullptr;
};

// Builds a free-form view; the caller takes ownership.
using SettingsBuilder = std::function<QWidget *(const SettingsContext &)>;

struct SettingsToggle {
    QString subtitle;
    std::optional<char16_t> icon;
    const reactive::Provider<bool> *value = nullptr;
    std::function<void(reactive::Container &, bool)> onChanged;
};

struct SettingsValue {
    const reactive::Provider<std::optional<QString>> *value = nullptr;
};

struct SettingsAction {
    QString subtitle;
    std::optional<char16_t> icon;
    bool destructive = false; // shows the fixed destructive glyph instead of `icon`
    // Run only while the tapped row is still shown; may wait.
    std::function<QCoro::Task<>(SettingsContext)> onTap;
};

struct SettingsLink {
    char16_t icon = 0;
    const reactive::Provider<QUrl> *uri = nullptr; // read when tapped
};

struct SettingsNavigate {
    std::optional<char16_t> icon;
    QString location; // relative to "/settings/", e.g. "developer/logs"
    const reactive::Provider<SettingsSummary> *summary = nullptr;
};

struct SettingsCustomItem {
    SettingsBuilder builder; // no label of its own is shown
};

struct SettingsItem {
    QString label;
    SettingsVisibility visible = nullptr;
    std::variant<SettingsToggle, SettingsValue, SettingsAction, SettingsLink, SettingsNavigate,
                 SettingsCustomItem>
        kind;
};

struct SettingsCustomBlock {
    SettingsBuilder builder;
};

struct SettingsCardBlock {
    QString title;
    std::vector<SettingsItem> items;
};

struct SettingsBlock {
    SettingsVisibility visible = nullptr;
    SettingsColumn column = SettingsColumn::start;
    std::variant<SettingsCustomBlock, SettingsCardBlock> kind;

    const SettingsCardBlock *card() const { return std::get_if<SettingsCardBlock>(&kind); }
    const SettingsCustomBlock *custom() const { return std::get_if<SettingsCustomBlock>(&kind); }
};

// A sub-page of a section, at "/settings/<section>/<child>".
struct SettingsChild {
    QString id;
    QString title;
    QString subtitle; // the page description
    char16_t icon = 0;
    SettingsBuilder builder;
    SettingsVisibility visible = nullptr; // none: follows the section only
};

struct SettingsSection {
    QString id; // the path segment under "/settings/" and the registry key
    QString title;
    char16_t icon = 0;
    QString description;
    SettingsGroup group = SettingsGroup::display;
    int order = 0;
    std::vector<SettingsBlock> blocks;
    SettingsVisibility visible = nullptr;                         // none: always visible
    const reactive::Provider<SettingsSummary> *summary = nullptr; // none: the empty summary
    bool quick = false;                                           // the hub shows its first block inline
    std::vector<SettingsChild> children;
};

using SettingsSectionRef = std::shared_ptr<const SettingsSection>;

// The shared visibility provider that always yields true.
extern const reactive::Provider<bool> alwaysVisible;

// The provider a visibility pointer stands for.
inline const reactive::Provider<bool> &visibilityOf(SettingsVisibility visible)
{
    return visible ? *visible : alwaysVisible;
}

// The label of the page a section page's back link returns to, when the page
// was opened from elsewhere than the settings hub (the navigation's extra).
// Declared with the route table: SettingsBackTo in app/routing/app_screens.h.

} // namespace vo
