/*
 * Stores a text scale per scope widget in the UI context and looks up the one that applies to a
 * widget. Real changes are announced as appearance changes; setting an equal scale or removing an
 * absent one stays silent.
 */
#include "app/design_system/theme/text_scale.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"

#include <cmath>

namespace vo {

namespace {

const ScopeKey<double> kTextScale{"text scale"};

WidgetScope<double> &scaleScopes()
{
    return UiContext::current().scope(kTextScale);
}

} // namespace

void TextScale::provide(QWidget *scope, double scale)
{
    if (!scope)
        return;
    if (!std::isfinite(scale) || scale <= 0) {
        remove(scope);
        return;
    }
    // Compares with the scope's own entry, not the inherited scale, so a first 1.0 is still stored
    // and announced.
    const double *current = scaleScopes().at(scope);
    if (current && *current == scale)
        return;
    scaleScopes().set(scope, scale);
    // Text sizes changed: the same repaint-and-relayout as an appearance change.
    UiContext::current().notifyAppearanceChanged();
}

void TextScale::remove(QWidget *scope)
{
    if (!scope || !scaleScopes().at(scope))
        return;
    scaleScopes().clear(scope);
    UiContext::current().notifyAppearanceChanged();
}

double TextScale::of(const QWidget *widget)
{
    const double *scale = scaleScopes().nearest(widget);
    return scale ? *scale : 1.0;
}

} // namespace vo
