#pragma once

// How dense the instruments of one dashboard panel draw, and whether the grid
// stacks single-value panels. The dashboard grid attaches it to each panel
// tile; instrument panels read it from their parent chain, and draw their
// plain versions when there is none.

#include "app/design_system/components/instruments/instrument_reading.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace vo {

struct InstrumentPresentation {
    InstrumentDensity density = InstrumentDensity::compact;
    bool stacked = false;
    bool operator==(const InstrumentPresentation &) const = default;
};

class InstrumentPresentationScope {
public:
    // Attaches the presentation to `scope`; dependants inside it hear of it
    // only when the density or the stacked flag differs from before.
    static void provide(QWidget *scope, InstrumentPresentation presentation);
    static void remove(QWidget *scope);

    // The nearest presentation at or above the widget, or none.
    static std::optional<InstrumentPresentation> maybeOf(const QWidget *widget);

    // Calls fn whenever the presentation that `dependant` reads may have
    // changed (a scope at or above it was set, changed or removed), for as
    // long as the dependant lives.
    static QMetaObject::Connection onChanged(QWidget *dependant, std::function<void()> fn);
};

// The UI context's relay for scope changes; one per context.
class InstrumentPresentationNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed(const QWidget *scope);
};

} // namespace vo
