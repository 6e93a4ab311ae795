#pragma once

// A glyph of the icon font in one colour of the theme, at a fixed size; the
// administration screens lead rows and lines with it.

#include "app/design_system/theme/themed_widget.h"

namespace vo {

class AdminGlyph final : public ThemedWidget {
public:
    AdminGlyph(char16_t glyph, double px, QColor VorantisColors::*color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    char16_t m_glyph;
    double m_px;
    QColor VorantisColors::*m_color;
};

} // namespace vo
