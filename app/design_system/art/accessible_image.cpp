#include "app/design_system/art/accessible_image.h"

#include "app/design_system/components/controls/solvane_accessible.h"

#include <QWidget>

namespace vo::art {

// The controls' interface, so that a picture tells where it is and whether
// it shows as they do.
void markAsImage(QWidget *widget, const QString &label)
{
    setAccessibleRole(widget, QAccessible::Graphic);
    widget->setAccessibleName(label);
}

} // namespace vo::art
