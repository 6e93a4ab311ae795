/*
 * Takes replaced views out of use at once but leaves their destruction to the event loop.
 */
#include "app/design_system/components/controls/retire_view.h"

#include <QLayout>
#include <QWidget>

namespace vo {

void retireView(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    if (QWidget *parent = view->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(view);
    view->setObjectName(QString());
    for (QObject *child : view->findChildren<QObject *>())
        child->setObjectName(QString());
    view->deleteLater();
}

void retireLayoutItems(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt passes on ownership of the item, so it is deleted here; an item without a widget
    // yields null, which retireView ignores.
    while (QLayoutItem *item = layout->takeAt(0)) {
        retireView(item->widget());
        delete item;
    }
}

} // namespace vo
