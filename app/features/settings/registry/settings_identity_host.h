#pragma once

// Carries where an identity block is shown (the wide index, the narrow hub or
// the section's own page), its tap action and whether it is the selected
// entry, down to the identity content built inside it.

#include <QWidget>

#include <functional>

namespace vo {

enum class SettingsIdentityPlacement { inIndex, onHub, onPage };

class SettingsIdentityHost final : public QWidget {
    Q_OBJECT
public:
    SettingsIdentityHost(SettingsIdentityPlacement placement, std::function<void()> onTap, bool selected,
                         QWidget *parent = nullptr);

    // The nearest host at or above `widget`, or none (content then assumes `onPage`).
    static SettingsIdentityHost *maybeOf(const QWidget *widget);

    SettingsIdentityPlacement placement() const { return m_placement; }
    const std::function<void()> &onTap() const { return m_onTap; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    // Takes ownership; the content fills the host.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

signals:
    // The selected flag changed.
    void changed();

private:
    SettingsIdentityPlacement m_placement;
    std::function<void()> m_onTap;
    bool m_selected;
    QWidget *m_content = nullptr;
};

} // namespace vo
