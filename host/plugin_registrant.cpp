/*
 * Fills the registry with one channel per name in kPluginNames, in that order, putting an
 * UnavailablePlugin wherever makePlugin returns null so that no name goes missing.
 */
#include "host/plugin_registrant.h"

#include "host/plugins/basic_plugins.h"

#include <QMainWindow>

namespace host {

void registerGeneratedPlugins(platform::ChannelRegistry &registry, QMainWindow &window,
                              const QStringList &arguments)
{
    for (const QString &name : kPluginNames) {
        std::shared_ptr<platform::Channel> ch = makePlugin(name, window, arguments);
        if (!ch)
            ch = std::make_shared<UnavailablePlugin>(name);
        registry.registerChannel(std::move(ch));
    }
}

} // namespace host
