#pragma once

// Marks a subtree drawn on another card-like surface (the two-pane settings
// page, the overview's group cards), so rows, cards and panel chrome inside it
// draw themselves flatter and hover with surfaceOverlay instead of surfaceVariant.

class QWidget;

namespace vo {

class NestedSurfaceScope {
public:
    // Everything inside `scope` (the scope widget included) counts as nested.
    static void mark(QWidget *scope, bool nested = true);
    static bool isNested(const QWidget *widget);
};

} // namespace vo
