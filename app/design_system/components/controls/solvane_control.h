#pragma once

// The base of every tappable control: hover and press tracking, activation by
// click or keyboard (Enter, Return, Space), focus only while it can be
// activated, the focus ring, and an accessible role. Subclasses paint.

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPointer>

#include <functional>

namespace vo {

class SolvaneControl : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneControl(QWidget *parent = nullptr);
    ~SolvaneControl() override;

    // None makes the control inert: no focus, no ring, no hand cursor.
    void setOnActivate(std::function<void()> onActivate);
    bool isActivatable() const { return bool(m_onActivate); }
    // Calls the activation (as a click or a key would).
    void activate();

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // The ring is made when the control first takes focus: most controls
    // never do, and a screen holds hundreds of them.
    SolvaneFocusRing *focusRing() const { return m_ring; }
    bool focusRingShown() const { return m_ring && m_ring->isShown(); }

    void setRingRadius(double radius);
    void setRingOffset(double offset);
    // Shows the ring however the focus came, a click too: for the buttons
    // of a dialog, where Enter presses the one that has it.
    void setRingForEveryFocus(bool every);

protected:
    // Hover or press changed; repaints by default.
    virtual void interactionChanged() { update(); }
    // Whether activation is ignored at the moment (loading, busy).
    virtual bool activationBlocked() const { return false; }

    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    std::function<void()> m_onActivate;
    QPointer<SolvaneFocusRing> m_ring;
    double m_ringRadius = 0;
    double m_ringOffset = 2;
    bool m_ringForEveryFocus = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

// Width-driven controls: preferred width, a height that follows the width.
void useHeightForWidth(QWidget *widget);
// The size of a height-for-width control at that width.
QSize sizeAtWidth(const QWidget *widget, int width);
// The widget's height at that width, or its preferred height when its height
// does not follow its width.
int heightAtWidth(const QWidget *widget, int width);

// A child that marks where a painted part lies, keyed for tests; the owner paints it.
class KeyedPart : public QWidget {
    Q_OBJECT
public:
    KeyedPart(const QString &key, QWidget *parent);
    void place(const QRectF &rect);
};

} // namespace vo
