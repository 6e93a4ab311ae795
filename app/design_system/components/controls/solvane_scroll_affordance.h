#pragma once

// Shows that a scrolling child has more beyond an edge: the content fades over
// the last 16 pixels at each edge behind which something is hidden, and, when
// asked, a thin scrollbar that is always visible. Scrolling itself is untouched.

#include "app/design_system/theme/themed_widget.h"

#include <QGradientStops>

class QAbstractScrollArea;
class QGraphicsEffect;
class QScrollBar;

namespace vo {

struct ScrollFadeFlags {
    bool before = false;
    bool after = false;
    bool operator==(const ScrollFadeFlags &) const = default;
};
// Hidden content before or after: more than 0.5 of scroll past either end.
ScrollFadeFlags scrollFadeFlags(double position, double minExtent, double maxExtent);
// f = 16 / extent, clamped to 0 … 0.5 (0 for a non-positive extent).
double scrollFadeFraction(double extent);
QGradientStops scrollFadeStops(const ScrollFadeFlags &flags, double extent);

// Gives the bar the design system's look: thin, always shown, a thumb in the
// tertiary text colour with round ends, no arrows, on no track.
void styleSolvaneScrollBar(QScrollBar *bar, const VorantisColors &colors, int thickness = 3);

class SolvaneScrollAffordance : public ThemedWidget {
    Q_OBJECT
public:
    SolvaneScrollAffordance(QAbstractScrollArea *child, Qt::Orientation axis, QWidget *parent = nullptr);

    void setShowScrollbar(bool show);
    void setScrollbarGutter(bool gutter);
    ScrollFadeFlags flags() const { return m_flags; }
    QAbstractScrollArea *child() const { return m_child; }
    // The always-shown bar (hidden unless asked for).
    QScrollBar *scrollbar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void refresh();
    void applyMask();
    void applyScrollbar();

    QAbstractScrollArea *m_child;
    Qt::Orientation m_axis;
    bool m_showScrollbar = false;
    bool m_gutter = false;
    ScrollFadeFlags m_flags;
    QGraphicsEffect *m_mask = nullptr; // the edge fade, enabled while an edge hides content
    QScrollBar *m_bar = nullptr;
};

} // namespace vo
