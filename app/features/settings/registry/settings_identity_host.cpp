/*
 * Wraps identity content in a widget that the content finds by walking up its parents, and emits
 * changed() when its selected state flips. Placement and tap action are fixed at construction.
 */
#include "app/features/settings/registry/settings_identity_host.h"

#include <QVBoxLayout>

namespace vo {

SettingsIdentityHost::SettingsIdentityHost(SettingsIdentityPlacement placement, std::function<void()> onTap,
                                           bool selected, QWidget *parent)
    : QWidget(parent), m_placement(placement), m_onTap(std::move(onTap)), m_selected(selected)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

SettingsIdentityHost *SettingsIdentityHost::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<SettingsIdentityHost *>(const_cast<QWidget *>(w)))
            return host;
    }
    return nullptr;
}

void SettingsIdentityHost::setSelected(bool selected)
{
    // Setting the same value again emits nothing, so listeners don't update for no reason.
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit changed();
}

void SettingsIdentityHost::setContent(QWidget *content)
{
    // Without this test, passing the current content again would delete the very widget being set.
    // Null removes the old content and leaves the host empty.
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

} // namespace vo

#include "moc_settings_identity_host.cpp"
