/*
 * Keeps clocks by widget scope in the current UiContext and looks up the nearest one for a widget.
 * The two lookups differ only when none is found: one returns nothing, the other the system clock.
 */
#include "app/design_system/formats/solvane_clock.h"

#include "app/design_system/theme/ui_context.h"

namespace vo {

namespace {

const ScopeKey<std::shared_ptr<const async::Clock>> kClockScope{"clock"};

WidgetScope<std::shared_ptr<const async::Clock>> &clockScopes()
{
    return UiContext::current().scope(kClockScope);
}

} // namespace

void SolvaneClock::provide(QWidget *scope, std::shared_ptr<const async::Clock> clock)
{
    if (!scope)
        return;
    const auto *current = clockScopes().at(scope);
    // Clocks are compared by pointer. Clearing a scope that has none also counts as no change and
    // sends no signal.
    if ((current ? current->get() : nullptr) == clock.get())
        return;
    if (clock)
        clockScopes().set(scope, std::move(clock));
    else
        clockScopes().clear(scope);
    emit UiContext::current().clockChanged();
}

std::optional<QDateTime> SolvaneClock::nowOf(const QWidget *widget)
{
    if (const auto *clock = clockScopes().nearest(widget))
        return (*clock)->now();
    return std::nullopt;
}

const async::Clock &SolvaneClock::clockOf(const QWidget *widget)
{
    if (const auto *clock = clockScopes().nearest(widget))
        return **clock;
    return async::systemClock();
}

} // namespace vo
