#pragma once

// The screen shown while the saved session is restored: the brand mark and
// the heartbeat line drawn once from left to right. No text, no buttons; the
// router leaves it as soon as the session is known.

#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPixmap>

namespace vo {

// The brand heartbeat line, shown up to a fraction of its width from the left.
// The line is painted once into a pixmap; a reveal only changes the clip.
class HeartbeatLine final : public ThemedWidget {
    Q_OBJECT
public:
    using Look = std::function<KardelLinePainter(const QWidget *)>;
    HeartbeatLine(const QString &key, QSize size, Look look, QWidget *parent = nullptr);

    void setReveal(double fraction);
    double reveal() const { return m_reveal; }
    // The clip width in pixels the fraction gives.
    int revealedWidth() const;
    KardelLinePainter painter() const { return m_look(this); }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    QSize m_size;
    Look m_look;
    double m_reveal = 1;
    QPixmap m_cache;
};

class SplashScreen final : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRevealDuration{400};

    explicit SplashScreen(QWidget *parent = nullptr);

    HeartbeatLine *line() const { return m_line; }
    const ControlAnimation &draw() const { return m_draw; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void appearanceChanged() override;

private:
    // The reveal after a change of what the screen depends on (appearance,
    // reduced motion): whole at once without animations, else once forward.
    void dependenciesChanged();

    HeartbeatLine *m_line = nullptr;
    ControlAnimation m_draw;
};

} // namespace vo
