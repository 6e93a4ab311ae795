#include "app/design_system/art/accessible_image.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vo::art {

namespace {

constexpr auto kImageProperty = "voAccessibleImage";

QAccessibleInterface *imageFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w || !w->property(kImageProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(w, QAccessible::Graphic);
}

} // namespace

void markAsImage(QWidget *widget, const QString &label)
{
    static const bool installed = (QAccessible::installFactory(imageFactory), true);
    Q_UNUSED(installed);
    widget->setProperty(kImageProperty, true);
    widget->setAccessibleName(label);
}

} // namespace vo::art
