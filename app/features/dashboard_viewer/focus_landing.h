#pragma once

// Marks the panel a jump landed on: an outline over the tile that fades out
// over 2 s while it throbs twice; with animations off, a steady outline for
// 2 s. The tile stays interactive underneath.

#include "app/design_system/theme/themed_widget.h"

#include <QPointer>

class QVariantAnimation;

namespace vo {

// The ring's opacity at animation value t in [0, 1].
double focusLandingOpacity(double t);

class FocusLandingRing : public ThemedWidget {
    Q_OBJECT
public:
    explicit FocusLandingRing(QWidget *tile, QWidget *parent = nullptr);
    ~FocusLandingRing() override;

    bool isDone() const { return m_done; }
    QWidget *overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void finish();

    QWidget *m_overlay;
    QPointer<QVariantAnimation> m_animation;
    bool m_done = false;
};

} // namespace vo
