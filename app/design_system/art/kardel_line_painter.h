#pragma once

// The decorative heartbeat line of the splash, sign-in and beta-access screens
// and the theme-picker scenes: a flat trace with a P wave, a QRS spike and a T
// wave once per cycle.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include <memory>

class QPainter;

namespace vo {

struct KardelLinePainter {
    double amplitude = 0.6; // fraction of half the height
    double cycles = 1;      // heartbeats across the width
    QColor color;
    double glow = 0;  // blur sigma of an underglow; 0 for none
    double phase = 0; // offset in cycles

    bool operator==(const KardelLinePainter &) const = default;
    bool shouldRepaint(const KardelLinePainter &old) const { return !(*this == old); }

    // 4t(1 − t) for t clamped to 0..1.
    static double bump(double t);
    // The beat's height at a fraction f (0..1) of one cycle, baseline 0, peak 1.
    static double ecg(double f);

    // One point per pixel of width, 2 to 2000 segments.
    QPainterPath path(const QSizeF &size) const;
    static int segmentCount(double width);

    void paint(QPainter &painter, const QSizeF &size) const;
};

// A moving line drawn from one picture: a new phase only shifts the same
// pixels, so the glow's blur runs once per size and look instead of once per
// frame. The pictures are shared: the loading lines of a dashboard's panels
// come in a few sizes. Draws what KardelLinePainter::paint draws. A strip
// keeps the picture it last drew from while it lives, so however many sizes
// are on screen at once, each is drawn once.
class KardelLineStrip {
public:
    void paint(QPainter &painter, const KardelLinePainter &line, const QSizeF &size);
    // How many pictures this strip had to draw (for tests).
    int renders() const { return m_renders; }
    // Lets go of the recent pictures that no strip shows any more (those of
    // closed screens); a strip that shows one keeps it.
    static void forgetUnheldPictures();

    struct Picture;

private:
    int m_renders = 0;
    std::shared_ptr<const Picture> m_held;
};

} // namespace vo
