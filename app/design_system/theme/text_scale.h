#pragma once

// A subtree can scale its text (the wall-mount board reads from across a room).
// Measuring and painting both take the scale from here, so measured layouts
// match what is painted.

class QWidget;

namespace vo {

class TextScale {
public:
    // Scales the text of everything inside `scope`, 1 included: a scale of 1
    // inside a scaled subtree shuts the enclosing scale out. A scale that is
    // not a positive finite number removes the scope's own scale.
    static void provide(QWidget *scope, double scale);
    // Removes the scope's own scale, so the enclosing one applies again.
    static void remove(QWidget *scope);
    // The nearest scale above the widget (nested scales do not multiply), else 1.
    static double of(const QWidget *widget);
};

} // namespace vo
