/*
 * Keeps a mark per scope widget in the UI context and tells whether one covers a given widget.
 */
#include "app/design_system/motion/nested_surface.h"

#include "app/design_system/theme/ui_context.h"

namespace vo {

namespace {

const ScopeKey<bool> kNestedSurface{"nested surface"};

WidgetScope<bool> &nestedScopes()
{
    return UiContext::current().scope(kNestedSurface);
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
    // Only the presence of an entry counts, which is why unmarking clears it instead of storing
    // false.
    return nestedScopes().nearest(widget) != nullptr;
}

} // namespace vo
