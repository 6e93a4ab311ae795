#pragma once

// Parts made only once they are first shown: most rows never show most of
// their parts, and every part made is a widget to lay out and destroy.

#include <QRectF>
#include <QString>

class QWidget;

namespace vo {

class KeyedPart;

// Shows the part in `slot` at `rect`, making it under `owner` the first time;
// hides it when not `shown` (a part never shown stays null).
KeyedPart *syncKeyedPart(KeyedPart *&slot, QWidget *owner, const QString &key, bool shown, const QRectF &rect);

} // namespace vo
