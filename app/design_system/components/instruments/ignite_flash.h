#pragma once

// Marks the moment a display enters alarm: a 2 px alarm-red outline over the
// wrapped display that fades out within one flash step. Nothing while the flag
// stays on, when first built already in alarm, with animations off, or where
// the alarm emphasis is flat (high contrast shows alarms with plain borders).

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPointer>

namespace vo {

// The outline at strength 0 to 1 (drawn only above 0).
void paintIgniteFlash(QPainter &p, const QSizeF &size, double radius, const QColor &alarm, double strength);

class IgniteFlashOverlay;

class IgniteFlash : public ThemedWidget {
    Q_OBJECT
public:
    // Built with `active` already on, it does not flash.
    IgniteFlash(QWidget *child, bool active, double borderRadius, QWidget *parent = nullptr);
    ~IgniteFlash() override;

    void setActive(bool active);
    void setBorderRadius(double radius);
    bool isActive() const { return m_active; }
    QWidget *child() const { return m_child; }

    // 1 at the start of a flash down to 0; 0 when idle.
    double strength() const;
    bool isFlashing() const { return m_flash.isRunning(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    bool flatNow() const;

    QPointer<QWidget> m_child;
    IgniteFlashOverlay *m_overlay;
    ControlAnimation m_flash;
    bool m_active;
    bool m_flat = false;
    double m_radius;
};

} // namespace vo
