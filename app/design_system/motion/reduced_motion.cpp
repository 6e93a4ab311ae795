/*
 * Holds one process-wide switch for animations and signals listeners only when its value really
 * changes.
 */
#include "app/design_system/motion/reduced_motion.h"

namespace vo {

ReducedMotion &ReducedMotion::instance()
{
    static ReducedMotion motion;
    return motion;
}

void ReducedMotion::setAnimationsDisabled(bool disabled)
{
    ReducedMotion &m = instance();
    if (m.m_disabled == disabled)
        return;
    m.m_disabled = disabled;
    emit m.changed(disabled);
}

} // namespace vo
