/*
 * Keeps the mark as a dynamic property and looks for it up the parent chain, so marking a
 * container also covers children added later.
 */
#include "app/design_system/components/paint/capture_privacy.h"

#include <QVariant>
#include <QWidget>

namespace vo {

namespace {
constexpr auto kProperty = "voCaptureSensitive";
}

void markCaptureSensitive(QWidget *widget)
{
    if (widget)
        widget->setProperty(kProperty, true);
}

bool isCaptureSensitive(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(kProperty).toBool())
            return true;
    return false;
}

} // namespace vo
