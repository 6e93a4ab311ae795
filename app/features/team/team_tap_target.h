#pragma once

// A summary piece of the team pages (a stat tile, a headline) made tappable:
// a hover highlight inside its rounded corners, a click or the keyboard runs
// the action, and the focus ring stands 2 px outside it. Without an action
// the piece is left as it is: no hover, no focus, no cursor.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <functional>

namespace vo {

class TeamTapTarget final : public SolvaneControl {
    Q_OBJECT
public:
    TeamTapTarget(QWidget *child, std::function<void()> onTap, double radius, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    double radius() const { return m_radius; }
    // The hover highlight's strength, 0 to 1.
    double highlight() const { return m_hover.value(); }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void interactionChanged() override;

private:
    QWidget *m_child;
    double m_radius;
    ControlAnimation m_hover;
};

// The child itself without an action, else the child in a TeamTapTarget.
QWidget *teamTapTarget(QWidget *child, std::function<void()> onTap, double radius);

} // namespace vo
