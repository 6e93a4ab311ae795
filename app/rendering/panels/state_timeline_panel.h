#pragma once

// A Grafana "state-timeline" panel: one lane per state field, each a row of
// coloured bars over the dashboard's time range. Where several states crowd
// into one physical pixel, the most severe one shows.

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/rendering/readings/safety_family.h"

#include <boost/json/object.hpp>

#include <QColor>
#include <QFont>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vo {

struct DataFrame;
struct Panel;
struct TimeRange;
class SolvaneGrafanaTheme;

struct StateSegment {
    double start = 0; // milliseconds since the epoch
    double end = 0;   // never before start
    QColor color;     // transparent when the value has no usable colour
    QString text;
    SafetyFamily family = SafetyFamily::neutral;
    std::optional<QColor> textColor;
    bool operator==(const StateSegment &) const = default;
};

struct StateLane {
    QString label;
    std::vector<StateSegment> segments;
    bool operator==(const StateLane &) const = default;
};

// Readers of the panel's options.
double stateTimelineRowHeight(const boost::json::object &options);
bool stateTimelineShowValue(const boost::json::object &options);
bool stateTimelineMergeValues(const boost::json::object &options);

// The fill and text colour of a state in instrument presentation; a neutral
// state advances `neutralCount` so neighbouring neutral states alternate.
std::pair<QColor, std::optional<QColor>>
instrumentStatePaint(SafetyFamily family, const VorantisColors &palette, int &neutralCount);
QColor neutralRampDarkRung(const VorantisColors &palette);

// `palette` is set in instrument presentation only.
std::vector<StateLane> stateTimelineLanesFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                             const SolvaneGrafanaTheme &theme, double rangeEndMs,
                                             const VorantisColors *instrumentPalette);

struct StateTimelinePaintContext {
    const std::vector<StateLane> *lanes = nullptr;
    double rangeStartMs = 0;
    double rangeEndMs = 0;
    QFont labelFont;
    QColor labelColor;
    QFont valueFont;
    // A value's colour on a light fill and on a dark one, unless its segment sets one.
    QColor textOnLight;
    QColor textOnDark;
    bool showValue = true;
    double rowHeight = 0.8;
    double devicePixelRatio = 1;
    // The part to paint (the painter's coordinates); lanes wholly outside it
    // are skipped. Empty: all of it.
    QRectF exposed;
};

void paintStateTimeline(QPainter &p, const QSizeF &size, const StateTimelinePaintContext &context);

class StateTimelinePanel : public PanelChrome {
    Q_OBJECT
public:
    StateTimelinePanel(const std::vector<DataFrame> &frames, const Panel &panel,
                       const SolvaneGrafanaTheme &theme, const TimeRange &range, bool isStale = false,
                       std::optional<QDateTime> staleTimestamp = std::nullopt, QWidget *parent = nullptr);
    ~StateTimelinePanel() override;

    // New frames, range or staleness for the same panel, taken in place; false
    // when the panel itself differs.
    bool updateInput(const std::vector<DataFrame> &frames, const Panel &panel,
                     const SolvaneGrafanaTheme &theme, const TimeRange &range, bool isStale,
                     std::optional<QDateTime> staleTimestamp);

protected:
    void appearanceChanged() override;

private:
    struct Input;
    void build();
    std::unique_ptr<Input> m_input;
};

} // namespace vo
