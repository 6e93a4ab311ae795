/*
 * Shared steps for building, replacing and watching settings views. Builders run behind a catch,
 * so callers get a null widget instead of an exception and have to check for it. The watch
 * functions reduce a list of items or blocks to its distinct visibility providers and listen to
 * those on behalf of an owner.
 */
#include "app/features/settings/screens/settings_view_support.h"

#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/settings/screens/settings_item_view.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <set>

namespace vo {

QWidget *buildSettingsView(const SettingsBuilder &builder, const SettingsContext &ctx)
{
    if (!builder)
        return nullptr;
    try {
        return builder(ctx);
    } catch (...) {
        async::reportUnhandled(std::current_exception(), QStringLiteral("settings view"));
        return nullptr;
    }
}

QWidget *buildSettingsBlock(const SettingsBlock &block, const SettingsContext &ctx)
{
    // A block without a card is taken to be custom, so custom() must then be set.
    if (const SettingsCardBlock *card = block.card())
        return new SettingsCardBlockView(ctx.container, *card, ctx.widget);
    return buildSettingsView(block.custom()->builder, ctx);
}

void discardSettingsWidget(QWidget *widget)
{
    if (!widget)
        return;
    // Hidden before it loses its parent, since a widget without one is a window of its own.
    // Detaching also takes it out of the layout, leaving the room to its replacement.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void goToSettings(reactive::Container &container, const QString &location)
{
    // The location comes without a leading slash: "appearance" leads to "/settings/appearance".
    container.read(appRouterProvider)->go(QStringLiteral("/settings/") + location);
}

std::vector<const SettingsBlock *> visibleSettingsBlocks(reactive::Container &container,
                                                         const std::vector<SettingsBlock> &blocks)
{
    // The pointers refer into `blocks`, whose order they keep; they are valid as long as that
    // vector is neither changed nor destroyed.
    std::vector<const SettingsBlock *> visible;
    for (const SettingsBlock &block : blocks) {
        if (container.read(visibilityOf(block.visible)))
            visible.push_back(&block);
    }
    return visible;
}

void watchSettingsVisibility(reactive::Container &container, const std::vector<SettingsVisibility> &providers,
                             QObject *owner, const std::function<void()> &changed)
{
    std::set<const reactive::Provider<bool> *> seen;
    for (SettingsVisibility visible : providers) {
        const reactive::Provider<bool> *p = &visibilityOf(visible);
        // Items often share a rule. Providers are told apart by address, so three items of which
        // two share one get two listeners, and a change of the shared one calls `changed` once.
        if (!seen.insert(p).second)
            continue;
        // The callback is copied into the listener, so the caller's may be a temporary. Callers do
        // their first build themselves.
        reactive::listen(
            container, *p, owner, [changed](bool) { changed(); }, false);
    }
}

void watchSettingsBlocks(reactive::Container &container, const std::vector<SettingsBlock> &blocks,
                         QObject *owner, const std::function<void()> &changed)
{
    std::vector<SettingsVisibility> visibility;
    for (const SettingsBlock &block : blocks)
        visibility.push_back(block.visible);
    watchSettingsVisibility(container, visibility, owner, changed);
}

QLabel *settingsLabel(const QString &text, TextStyle VorantisTypography::*style,
                      QColor VorantisColors::*color, const QString &key, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(key);
    // Otherwise QLabel guesses the format and would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Holds which style and colour to use, not their values, so each run looks them up in the
    // theme of the moment.
    const auto applyTheme = [label, style, color] {
        label->setFont((voType(label).*style).font(TextScale::of(label)));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, voColors(label).*color);
        label->setPalette(pal);
    };
    applyTheme();
    onAppearanceChanged(label, applyTheme);
    return label;
}

QWidget *settingsChildContent(reactive::Container &container, const SettingsChild &child, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("settings-child-content"));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // When the builder yields nothing the holder is still returned, empty, so callers need no null
    // check.
    if (QWidget *content = buildSettingsView(child.builder, SettingsContext{container, holder})) {
        content->setParent(holder);
        holderLayout->addWidget(content, 0, Qt::AlignTop);
    }
    holderLayout->addStretch(1);
    return holder;
}

} // namespace vo
