#pragma once

// "Now" for a subtree: the shell feeds its freshness clock in here so that every
// time-dependent text below it (ages, the rail's minute clock) follows one
// injectable clock; tests install a fake one.

#include "lib/async/clock.h"

#include <QDateTime>

#include <memory>
#include <optional>

class QWidget;

namespace vo {

class SolvaneClock {
public:
    // Gives the subtree under `scope` this clock (empty: remove it). Dependants
    // hear the UI context's clockChanged() only when the clock is really replaced.
    static void provide(QWidget *scope, std::shared_ptr<const async::Clock> clock);

    // The time of the nearest clock above the widget, or none without one
    // (callers then use the system clock).
    static std::optional<QDateTime> nowOf(const QWidget *widget);
    // The nearest clock, else the system clock.
    static const async::Clock &clockOf(const QWidget *widget);
};

} // namespace vo
