#pragma once

// A painted piece's last layout, kept until the width, the theme or the text
// scale it was made for change: box layouts ask for it many times a pass.

#include <optional>
#include <utility>

namespace vo {

struct VorantisTheme;

template <typename Layout> class KeptLayout {
public:
    // The kept layout, or `make()`'s when it was made for something else.
    template <typename Make>
    const Layout &at(int width, const VorantisTheme *theme, double textScale, Make &&make)
    {
        if (!m_layout || m_width != width || m_theme != theme || m_scale != textScale) {
            m_layout = std::forward<Make>(make)();
            m_width = width;
            m_theme = theme;
            m_scale = textScale;
        }
        return *m_layout;
    }
    void reset() { m_layout.reset(); }

private:
    std::optional<Layout> m_layout;
    int m_width = -1;
    const VorantisTheme *m_theme = nullptr;
    double m_scale = 0;
};

} // namespace vo
