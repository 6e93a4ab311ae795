#include "app/design_system/tokens/appearance.h"

#include <QWidget>

namespace vo {

SolvaneFormFactor formFactorFor(double width)
{
    // Comparisons with NaN are false, so a non-number falls through to compact.
    if (width >= kLargeFormFactorWidth)
        return SolvaneFormFactor::large;
    if (width >= kMediumFormFactorWidth)
        return SolvaneFormFactor::medium;
    return SolvaneFormFactor::compact;
}

SolvaneFormFactor formFactorOf(const QWidget *widget)
{
    if (!widget)
        return SolvaneFormFactor::compact;
    const QWidget *window = widget->window();
    return formFactorFor(window ? window->width() : widget->width());
}

} // namespace vo
