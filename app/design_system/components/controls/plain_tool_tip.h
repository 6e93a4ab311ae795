#pragma once

// Tool tips interpret text that looks like markup as rich text. Titles, status
// words and messages come from outside, so they are escaped and shown as typed.

#include <QString>

namespace vo {

// The text as a tool tip that shows it literally (empty stays empty: no tip).
// Assistive technology, which reads a tip as the widget's description, is
// given the text itself, not its markup.
QString plainToolTip(const QString &text);

} // namespace vo
