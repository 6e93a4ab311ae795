#pragma once

#include "lib/platform/channels.h"

class QMainWindow;

namespace host {

// A facility this platform lacks: every method answers "not implemented".
class UnavailablePlugin : public platform::Channel {
public:
    explicit UnavailablePlugin(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    QFuture<platform::ChannelReply> invoke(const QString &method, const QVariantList &) override
    {
        return ready(platform::ChannelReply::notImplemented(method));
    }

private:
    QString m_name;
};

// The Linux plug-in for a name, or nullptr when Linux has none (yet).
std::shared_ptr<platform::Channel> makePlugin(const QString &name, QMainWindow &window,
                                              const QStringList &arguments);

} // namespace host
