/*
 * Picks a palette entry by exact name comparison; orange and yellow share the warning colour, and
 * callers must handle the nullopt of an unlisted name.
 */
#include "app/design_system/color/brand_color.h"

namespace vo {

std::optional<QColor> vorantisBrandColor(const QString &name, const VorantisColors &colors)
{
    if (name == u"green")
        return colors.ok;
    if (name == u"red")
        return colors.alarm;
    if (name == u"orange" || name == u"yellow")
        return colors.warning;
    if (name == u"blue")
        return colors.accent;
    if (name == u"dark-red")
        return colors.alarmDeep;
    return std::nullopt;
}

} // namespace vo
