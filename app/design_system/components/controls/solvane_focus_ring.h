#pragma once

// The keyboard focus ring: drawn `offset` outside its target's outline with
// the focus border of the effects, only while the target has focus and the
// user navigates by keyboard (a mouse click gives no ring, unless the ring
// is shown for every focus). It is an overlay on
// the target's parent, so it neither clips nor moves the target; where the
// parent hugs the target, on the nearest ancestor that holds the whole ring,
// so that no edge of it is cut off. It only climbs into containers laid out
// by a layout, or that accept rings (below): one that places its children by
// hand (a router's page host, a wrap of chips) may take every child it has
// for one of its own. Scrolled content keeps its ring inside the scroll
// area's viewport.

#include "app/design_system/theme/themed_widget.h"

#include <QPointer>

namespace vo {

struct FocusRingPaint {
    QRectF childRect;  // the target's outline
    double radius = 0; // the target's corner radius
    double offset = 2;
    BorderSide border;
};
// The ring's outline: the child grown by offset, the radius grown by offset.
QRectF focusRingRect(const FocusRingPaint &ctx);
void paintFocusRing(QPainter &p, const FocusRingPaint &ctx);

// Lets the rings of controls below lie on a container that places its
// children by hand and leaves the others alone.
void acceptFocusRings(QWidget *container);

class SolvaneFocusRing : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneFocusRing(QWidget *target);

    void setRadius(double radius);
    void setOffset(double offset);
    // A disabled ring never shows.
    void setRingEnabled(bool enabled);
    // Shown while the target has focus, however it came.
    void setShownForEveryFocus(bool every);
    double radius() const { return m_radius; }
    double offset() const { return m_offset; }
    bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    void place();
    // Follows moves of the widgets between the target and the ring's host.
    void watchChain();

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_chain;
    double m_radius = 0;
    double m_offset = 2;
    bool m_enabled = true;
    bool m_everyFocus = false;
    bool m_shown = false;
};

} // namespace vo
