#include "app/design_system/components/controls/plain_tool_tip.h"

namespace vo {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Always rich text, so the escaped characters come out as themselves and
    // line breaks and spaces are kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace vo
