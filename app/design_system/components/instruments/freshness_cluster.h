#pragma once

// How fresh the data on screen is, in one short line: the connection mark and
// "Live · 2m ago", "Delayed · 4m ago", "Cached · 9:05 AM", "Offline" or
// "Loading…". When the room is short the label falls back to a tighter form
// ("2m ago", "Delayed", "Cached"); the accessible label always carries the
// full one.

#include "app/design_system/theme/themed_widget.h"
#include "app/domain/entities/connection_status.h"
#include "lib/async/animation_clock.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace async {
class TimerHandle;
class TimerSource;
} // namespace async

namespace vo {

class ConnectionIndicator;

struct FreshnessLabels {
    QString full;
    std::optional<QString> tight;
    bool operator==(const FreshnessLabels &) const = default;
};
FreshnessLabels freshnessLabelsFor(ConnectionStatus status, const std::optional<QDateTime> &lastUpdated,
                                   const QDateTime &now);

// Which label a width shows: the full one when it fits, else the tight one
// (when there is one; the full one is cut with an ellipsis otherwise).
enum class FreshnessLabelForm { full, tight };
FreshnessLabelForm freshnessLabelFormFor(double fullWidth, bool hasTight, double available);

class FreshnessCluster : public ThemedWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRefreshInterval{10};
    using NowFn = std::function<QDateTime()>;

    explicit FreshnessCluster(QWidget *parent = nullptr);
    ~FreshnessCluster() override;

    void setStatus(ConnectionStatus status, std::optional<QDateTime> lastUpdated);
    // Asks for the room of the widest label it can show, whatever it shows
    // now, so that what stands beside it does not move when the text changes.
    void setStableWidth(bool stable);
    void setNow(NowFn now);
    // The timers of the age refresh (the system's by default).
    void setTimers(async::TimerSource *timers);

    ConnectionStatus status() const { return m_status; }
    // The labels as of the last refresh (a new status, clock or tick): what
    // is laid out and what is painted read the same age.
    const FreshnessLabels &labels() const { return m_labels; }
    // The label shown at the current width.
    QString shownLabel() const;
    bool isTicking() const { return bool(m_timer); }
    ConnectionIndicator *indicator() const { return m_indicator; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void syncTimer();
    void refresh();
    double labelX() const;
    double labelWidth(const QString &label) const;

    ConnectionStatus m_status = ConnectionStatus::loading;
    std::optional<QDateTime> m_lastUpdated;
    FreshnessLabels m_labels;
    NowFn m_now;
    async::TimerSource *m_timers;
    std::shared_ptr<async::TimerHandle> m_timer;
    async::AnimationClock::Subscription m_clockSwitch;
    ConnectionIndicator *m_indicator;
    QString m_accessibleName;
    bool m_stableWidth = false;
};

} // namespace vo
