#include "app/features/settings/screens/settings_view_support.h"

#include "app/features/settings/screens/settings_item_view.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"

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
    if (const SettingsCardBlock *card = block.card())
        return new SettingsCardBlockView(ctx.container, *card, ctx.widget);
    return buildSettingsView(block.custom()->builder, ctx);
}

void discardSettingsWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void goToSettings(reactive::Container &container, const QString &location)
{
    container.read(appRouterProvider)->go(QStringLiteral("/settings/") + location);
}

std::vector<const SettingsBlock *> visibleSettingsBlocks(reactive::Container &container,
                                                         const std::vector<SettingsBlock> &blocks)
{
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
        if (!seen.insert(p).second)
            continue;
        reactive::listen(
            container, *p, owner, [changed](bool) { changed(); }, false);
    }
}

} // namespace vo
