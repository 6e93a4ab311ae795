#pragma once

// Decorations: the selection chrome behind a selected row or header (a tint
// and a bar along the leading edge) and the thin light edge along the top of
// cards in the dark appearance.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/vorantis_theme.h"

#include <QPainterPath>

#include <optional>

class QPainter;

namespace vo {

struct SelectionChromeLook {
    std::optional<QColor> fill;
    QColor edge;
    double edgeWidth = 3;
};
SelectionChromeLook selectionChromeLook(const VorantisTheme &theme);
// Tint (when any) and leading bar, clipped to the row radius.
void paintSelectionChrome(QPainter &p, const QRectF &rect, const VorantisTheme &theme, bool rightToLeft = false);

// The keyed tint and bar of a selectable row or header (keys: the prefix and
// "-selection-tint" / "-selection-bar"), placed over the owner while it is
// selected so tests can find them; the owner paints the chrome itself.
class SelectionChromeParts {
public:
    SelectionChromeParts(QWidget *owner, const QString &keyPrefix);
    void sync(bool selected);

private:
    QWidget *m_owner;
    QString m_keyPrefix;
    KeyedPart *m_tint = nullptr; // made when first shown
    KeyedPart *m_bar = nullptr;
};

// The top edge line: empty when the box is 2 or less in either direction.
QPainterPath topHighlightPath(const QSizeF &size, double radiusLeft, double radiusRight);
// Strokes the line when the appearance has a top-highlight colour.
void paintTopHighlight(QPainter &p, const QSizeF &size, double radius, const VorantisEffects &effects);

} // namespace vo
