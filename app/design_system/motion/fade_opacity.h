#pragma once

// Fades a widget: below 1 it paints through an opacity effect, which is
// removed again at 1 so that a fully shown widget paints directly (cheaper,
// and it renders where it stands).

class QGraphicsOpacityEffect;
class QWidget;

namespace vo {

// Returns the widget's opacity effect, or null at 1 (clamped to 0..1).
QGraphicsOpacityEffect *setFadeOpacity(QWidget *widget, double opacity);

} // namespace vo
