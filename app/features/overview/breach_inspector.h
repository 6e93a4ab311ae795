#pragma once

// The sheet that explains one threshold breach no alert rule watches: the
// equipment, its reading against the limit, where it sits among the panel's
// threshold bands, its recent history, and a way to open the panel. It reads
// the panel from the overview dashboard and follows the snapshot while open.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/overview/panel_reading.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}

namespace vo::overview {

// The sheet's heights, as shares of the room above the window's bottom.
inline constexpr double kInspectorInitialExtent = 0.66;
inline constexpr double kInspectorMinExtent = 0.4;
inline constexpr double kInspectorMaxExtent = 0.92;
inline constexpr std::size_t kInspectorHistorySamples = 200;

// The history's figures over the last 200 samples; none with fewer than 2.
struct BreachHistoryStats {
    std::size_t count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    bool operator==(const BreachHistoryStats &) const = default;
};
std::vector<double> inspectorHistorySamples(const std::vector<double> &samples);
std::optional<BreachHistoryStats> breachHistoryStats(const std::vector<double> &samples);

// "2.5 below the amber limit", "At the red limit"; none without a numeric
// value or a boundary.
std::optional<QString> breachDistanceText(const PanelReading &reading,
                                          const std::optional<BreachInfo> &boundary, bool critical);
// "▲ " / "▼ " (none at the limit) and "limit 10 bar" / "at limit".
struct BreachLimitLine {
    QString arrow;
    QString text;
    bool operator==(const BreachLimitLine &) const = default;
};
BreachLimitLine breachLimitLine(const PanelReading &reading, const BreachInfo &boundary);

// When the reading returned inside its limits: cleared while breached, set to
// now on the first healthy build, kept through unknown levels.
std::optional<QDateTime> nextBackInsideTime(std::optional<QDateTime> previous, HealthLevel level,
                                            const QDateTime &now);
// "Back inside limits · 3:42 PM".
QString backInsideLine(const QDateTime &at);

// The panel title, else the last title shown, else "Equipment".
QString inspectorTitle(const std::optional<QString> &panelTitle, const std::optional<QString> &lastTitle);

// "/dashboards/d/<uid>?focusPanel=<id>", the uid one encoded path segment.
QString focusPanelLocation(const QString &dashboardUid, qint64 panelId);

class BreachInspector : public ThemedWidget {
    Q_OBJECT
public:
    // `close` closes the sheet that holds the inspector.
    BreachInspector(reactive::Container &container, qint64 panelId, std::function<void(const QString &)> go,
                    std::function<void()> close, QWidget *parent = nullptr);
    ~BreachInspector() override;

    qint64 panelId() const { return m_panelId; }
    QString title() const;
    const std::optional<QDateTime> &backInsideTime() const;
    // How often the inspector has built its page (tests).
    int rebuilds() const { return m_rebuilds; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void appearanceChanged() override;

private:
    struct State;
    void rebuild();
    void followBackInside(HealthLevel level);
    void openPanel();

    reactive::Container &m_container;
    qint64 m_panelId;
    std::function<void(const QString &)> m_go;
    std::function<void()> m_close;
    std::unique_ptr<State> m_state;
    int m_rebuilds = 0;
};

// Opens the inspector on a bottom sheet over the anchor's window; completes
// when the sheet has closed. "Open panel" closes the sheet and then goes to
// the panel on the overview dashboard with `go`.
QCoro::Task<void> showBreachInspector(QWidget *anchor, reactive::Container &container, qint64 panelId,
                                      std::function<void(const QString &)> go = {});

} // namespace vo::overview
