#pragma once

// Small pieces the step-up sheet and the approval screen share.

#include "app/design_system/theme/themed_widget.h"

#include <QString>

class QLabel;

namespace reactive {
class Container;
}

namespace vo {

struct TextStyle;

// "Use Touch ID", or the web wording where there is no Touch ID.
QString passkeyPromptLabel(reactive::Container &container);

// A wrapped line of plain text in a style and colour.
QLabel *stepUpLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent);

// A still three-quarter arc: it says "working" without asking for motion.
class StepUpProgressCircle final : public ThemedWidget {
    Q_OBJECT
public:
    explicit StepUpProgressCircle(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vo
