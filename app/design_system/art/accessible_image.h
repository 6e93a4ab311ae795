#pragma once

// Pictures (glyphs, art, the brand mark) are announced to assistive technology
// as images with a label, not as empty panes.

class QWidget;
class QString;

namespace vo::art {

void markAsImage(QWidget *widget, const QString &label);

} // namespace vo::art
