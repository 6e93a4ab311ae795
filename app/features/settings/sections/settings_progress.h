#pragma once

// Small helpers the notification rows share: the 16-pixel progress circle at
// the end of a row, and the one-line inline error under a row.

#include "app/design_system/theme/themed_widget.h"

class QLabel;

namespace vo {

class RowProgressCircle final : public ThemedWidget {
    Q_OBJECT
public:
    explicit RowProgressCircle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(16, 16); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A wrapped line of plain text in the alarm text colour, inset like a row's text.
QWidget *rowInlineError(const QString &text, const QString &key, QWidget *parent = nullptr);

} // namespace vo
