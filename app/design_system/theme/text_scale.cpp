#include "app/design_system/theme/text_scale.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/widget_scope.h"

#include <cmath>

namespace vo {

namespace {

WidgetScope<double> &scaleScopes()
{
    static WidgetScope<double> scopes;
    return scopes;
}

} // namespace

void TextScale::provide(QWidget *scope, double scale)
{
    if (!scope)
        return;
    if (!std::isfinite(scale) || scale <= 0 || scale == 1.0)
        scaleScopes().clear(scope);
    else
        scaleScopes().set(scope, scale);
    // Text sizes changed: the same repaint-and-relayout as an appearance change.
    emit ThemeHub::instance().appearanceChanged();
}

double TextScale::of(const QWidget *widget)
{
    const double *scale = scaleScopes().nearest(widget);
    return scale ? *scale : 1.0;
}

} // namespace vo
