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

// Takes a replaced view out of sight and deletes it once the event that
// replaced it (possibly its own tap) has been handled; its keys are cleared
// at once so lookups find only the new view.
void retireStepUpView(QWidget *view);

} // namespace vo
