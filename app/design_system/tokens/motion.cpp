/*
 * Builds the easing curve and hands out the one motion set, created on first use.
 */
#include "app/design_system/tokens/motion.h"

namespace vo {

QEasingCurve VorantisMotion::curve() const
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    // A Qt easing spline starts at (0, 0) implicitly and has to end at (1, 1).
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return c;
}

std::shared_ptr<const VorantisMotion> VorantisMotion::shared()
{
    static const auto instance = std::make_shared<const VorantisMotion>();
    return instance;
}

const VorantisMotion &VorantisMotion::standardSet()
{
    return *shared();
}

} // namespace vo
