#pragma once

// The 16-pixel progress circle at the end of a row whose content is still on
// its way (a list loading, a write running).

#include "app/design_system/theme/themed_widget.h"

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

} // namespace vo
