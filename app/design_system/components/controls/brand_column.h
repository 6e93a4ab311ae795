#pragma once

// The frame of a page that stands alone, without the shell: one column at
// most the brand column's width, centred both ways while it fits, scrolled
// when the window is short.

#include <QString>

class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vo {

struct TextStyle;

// Fills `page` (the whole of it) and gives the layout of the column, named `columnKey`.
QVBoxLayout *centredBrandColumn(QWidget *page, const QString &columnKey);

// Plain text in a token style and colour, wrapped and centred.
QLabel *centredTextLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent);

} // namespace vo
