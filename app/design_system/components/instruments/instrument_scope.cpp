/*
 * Keeps a presentation per scoped widget in the current UI context and tells the widgets that read
 * it when it changes. Writers store or clear first and then emit through one shared notifier, so a
 * listener that looks its presentation up at once sees the new state. The signal reaches every
 * subscriber, and each subscription filters it by walking up its own parent chain.
 */
#include "app/design_system/components/instruments/instrument_scope.h"

#include "app/design_system/theme/ui_context.h"

#include <QWidget>

namespace vo {

namespace {

const ScopeKey<InstrumentPresentation> kPresentationScope{"instrument presentation"};

WidgetScope<InstrumentPresentation> &presentationScopes()
{
    return UiContext::current().scope(kPresentationScope);
}

InstrumentPresentationNotifier &notifier()
{
    UiContext &ui = UiContext::current();
    auto *n = ui.findChild<InstrumentPresentationNotifier *>(QString(), Qt::FindDirectChildrenOnly);
    if (!n)
        n = new InstrumentPresentationNotifier(&ui);
    return *n;
}

// Whether the widget reads its presentation from `scope`: it lies at or inside
// it, and no closer scope stands between them.
bool readsFrom(const QWidget *widget, const QWidget *scope)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Tested before the lookup below, since after provide() the scope holds a presentation
        // itself. With scopes on a grid and on a tile inside it, a panel in the tile ignores
        // changes to the grid's.
        if (w == scope)
            return true;
        if (presentationScopes().at(w))
            return false;
    }
    return false;
}

} // namespace

void InstrumentPresentationScope::provide(QWidget *scope, InstrumentPresentation presentation)
{
    if (!scope)
        return;
    const InstrumentPresentation *current = presentationScopes().at(scope);
    if (current && *current == presentation)
        return;
    presentationScopes().set(scope, presentation);
    emit notifier().changed(scope);
}

void InstrumentPresentationScope::remove(QWidget *scope)
{
    if (!scope || !presentationScopes().at(scope))
        return;
    presentationScopes().clear(scope);
    emit notifier().changed(scope);
}

std::optional<InstrumentPresentation> InstrumentPresentationScope::maybeOf(const QWidget *widget)
{
    if (const InstrumentPresentation *p = presentationScopes().nearest(widget))
        return *p;
    return std::nullopt;
}

QMetaObject::Connection InstrumentPresentationScope::onChanged(QWidget *dependant, std::function<void()> fn)
{
    if (!dependant || !fn)
        return {};
    // The dependant is the connection's context object, so Qt drops the connection when it is
    // destroyed and the captured pointer is not used afterwards.
    return QObject::connect(&notifier(), &InstrumentPresentationNotifier::changed, dependant,
                            [dependant, fn = std::move(fn)](const QWidget *scope) {
                                if (readsFrom(dependant, scope))
                                    fn();
                            });
}

} // namespace vo

#include "moc_instrument_scope.cpp"
