#pragma once

// A subtree can scale its text (the wall-mount board reads from across a room).
// Measuring and painting both take the scale from here, so measured layouts
// match what is painted.

class QWidget;

namespace vo {

class TextScale {
public:
    // Scales the text of everything inside `scope`; 1 removes the scaling.
    static void provide(QWidget *scope, double scale);
    // The nearest scale above the widget (nested scales do not multiply), else 1.
    static double of(const QWidget *widget);
};

} // namespace vo
