#pragma once

// The small status mark of the freshness line: a green, amber or red dot, a
// flat grey line for cached data, or a hollow ring while loading. The live dot
// breathes gently while the ambient-motion budget allows it.

#include "app/design_system/theme/themed_widget.h"
#include "app/domain/entities/connection_status.h"
#include "lib/async/animation_clock.h"

#include <memory>

namespace vo {

// "Connection live", "Connection delayed", … "Loading data".
QString connectionLabelFor(ConnectionStatus status);

struct ConnectionMarkPaint {
    ThemePtr theme;
    ConnectionStatus status = ConnectionStatus::loading;
    double opacity = 1; // the live dot's breathing
};
// Paints the 8 px mark at (0, 0).
void paintConnectionMark(QPainter &p, const ConnectionMarkPaint &ctx);
double connectionMarkSize(const VorantisSpacing &spacing);

class ConnectionIndicator : public ThemedWidget {
    Q_OBJECT
public:
    explicit ConnectionIndicator(ConnectionStatus status, QWidget *parent = nullptr);
    ~ConnectionIndicator() override;

    void setStatus(ConnectionStatus status);
    ConnectionStatus status() const { return m_status; }

    bool holdsAmbientHandle() const { return bool(m_handle); }
    bool isBreathing() const { return m_ticks.isActive(); }
    double markOpacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    bool shouldAnimate() const;
    void syncAmbient();
    void syncController();
    void tick(std::chrono::milliseconds now);

    ConnectionStatus m_status;
    std::unique_ptr<AmbientHandle> m_handle;
    bool m_wantedAmbient = false;
    async::AnimationClock::Subscription m_ticks;
    async::AnimationClock::Subscription m_clockSwitch;
    std::chrono::milliseconds m_start{0};
    double m_opacity = 1;
    double m_shownOpacity = 1; // the opacity of the last frame asked for
};

} // namespace vo
