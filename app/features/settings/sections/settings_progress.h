#pragma once

// Small helpers the notification rows share: the 16-pixel progress circle at
// the end of a row (from the design system), and the one-line inline error
// under a row.

#include "app/design_system/components/controls/row_progress_circle.h"

class QLabel;

namespace vo {

// A wrapped line of plain text in the alarm text colour, inset like a row's text.
QWidget *rowInlineError(const QString &text, const QString &key, QWidget *parent = nullptr);

} // namespace vo
