#include "app/design_system/motion/nested_surface.h"

#include "app/design_system/theme/widget_scope.h"

namespace vo {

namespace {

WidgetScope<bool> &nestedScopes()
{
    static WidgetScope<bool> scopes;
    return scopes;
}

} // namespace

void NestedSurfaceScope::mark(QWidget *scope, bool nested)
{
    if (nested)
        nestedScopes().set(scope, true);
    else
        nestedScopes().clear(scope);
}

bool NestedSurfaceScope::isNested(const QWidget *widget)
{
    return nestedScopes().nearest(widget) != nullptr;
}

} // namespace vo
