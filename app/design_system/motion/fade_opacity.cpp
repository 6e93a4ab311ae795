/*
 * Adds, updates or removes a widget's opacity effect to suit the requested opacity, reusing one
 * that is already there.
 */
#include "app/design_system/motion/fade_opacity.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace vo {

QGraphicsOpacityEffect *setFadeOpacity(QWidget *widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (opacity >= 1) {
        // The widget deletes its effect here, so pointers returned by earlier calls become
        // invalid.
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return nullptr;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, opacity));
    return effect;
}

} // namespace vo
