#pragma once

// The card beside or below the alert zones: the site's alert timeline over a
// chosen history range as a vertical axis, one row per event, a row per
// earlier calendar day and a closing row at the start of the range, with the
// range selector in its header. The events come built (buildAlertTimeline);
// the card lays them out and words them. Long histories (up to 2,000 events)
// are painted rather than built row by row: only rows in view are drawn.

#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_timeline.h"

#include <QColor>
#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vo {
class TimeRangeControl;
class SolvaneTextLabel;
} // namespace vo

namespace vo::alert_screens {

// The three columns left of a row's content.
struct AxisGeometry {
    double timeColumn = 0; // "12:59 PM" in the clock style, raised to a whole pixel, plus s
    double gap = 0;        // on either side of the axis
    double axisColumn = 0;
    double contentX() const { return timeColumn + 2 * gap + axisColumn; }
    bool operator==(const AxisGeometry &) const = default;
};
AxisGeometry axisGeometryFor(double clockTextWidth, double s, bool compact);

// A colour of the timeline by its meaning; painting looks the token up.
enum class TimelineTone { critical, warning, info, secondary, grey, tertiary, surface, hairline };
QColor timelineLabelColor(TimelineTone tone, const VorantisColors &c);
QColor timelineDotColor(TimelineTone tone, const VorantisColors &c);

struct TimelineDot {
    bool hollow = false;
    QColor color;
    QColor fill; // hollow dots only
    double diameter = 0;
    bool operator==(const TimelineDot &) const = default;
};

// The axis of one row: a line through the axis column's middle, from the
// row's top (or the dot, on the first row) to its bottom (or the dot, on the
// last), and the row's dot.
struct AxisPainter {
    QColor lineColor;
    double lineWidth = 2;
    double dotCentre = 0; // from the row's top
    bool first = false;
    bool last = false;
    std::optional<TimelineDot> dot;
    double ringWidth = 2;

    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const AxisPainter &old) const { return !(*this == old); }
    bool operator==(const AxisPainter &) const = default;
};

// ---- wording

struct TimelinePiece {
    QString text;
    bool strong = false;
    bool operator==(const TimelinePiece &) const = default;
};

struct TimelineEventLook {
    QString kindLabel; // "FIRED · CRITICAL", "ACKNOWLEDGED", …
    TimelineTone labelTone = TimelineTone::secondary;
    bool hollowDot = false;
    TimelineTone dotTone = TimelineTone::info;
    bool operator==(const TimelineEventLook &) const = default;
};
TimelineEventLook timelineEventLook(const alerts::AlertTimelineEvent &event);

struct TimelineDetail {
    std::vector<TimelinePiece> pieces;
    std::optional<QString> actor; // an acknowledgement's: drawn after the check glyph
    bool empty() const { return pieces.empty() && !actor; }
    bool operator==(const TimelineDetail &) const = default;
};
TimelineDetail timelineDetail(const alerts::AlertTimelineEvent &event,
                              const QTimeZone &zone = SolvaneFormats::localZone());

// "FIRED · CRITICAL, Tank 2 level high, 9:41 AM, Still standing · unacknowledged"
QString timelineSpokenLabel(const alerts::AlertTimelineEvent &event,
                            const QTimeZone &zone = SolvaneFormats::localZone());

// "No events in this range. " and "No alarm fired, … in the last 7 days."
std::pair<QString, QString> timelineEmptyText(const alerts::HistoryPreset &preset);

// ---- rows

enum class TimelineRowKind { day, event, end };

struct TimelineRow {
    TimelineRowKind kind = TimelineRowKind::event;
    bool first = false;
    std::optional<QString> timeLabel;
    QString dayLabel;           // day rows, upper case
    std::size_t eventIndex = 0; // event rows
    QString endText;            // the end row's
    bool operator==(const TimelineRow &) const = default;
};

// Day rows before the first event of each earlier day, the event rows, a day
// row for the range's start when it falls on yet another day, and the end row.
std::vector<TimelineRow> timelineRowsFor(const std::vector<alerts::AlertTimelineEvent> &events,
                                         const alerts::HistoryPreset &preset, const QDateTime &now,
                                         const QTimeZone &zone = SolvaneFormats::localZone());

// The painter of a row as the card draws it (subtle hairline, s/2 wide lines).
AxisPainter axisPainterFor(const TimelineRow &row, const alerts::AlertTimelineEvent *event, double s,
                           const VorantisColors &c);

// ---- the card

struct AlertTimelineCardProps {
    bool historyFailed = false;
    std::vector<alerts::AlertTimelineEvent> events; // newest first
    alerts::HistoryPreset preset;
    std::function<void(const QString &presetId)> onPreset;
    QDateTime now;
    bool compact = false;
};

// The rows under the header, painted; the rows in view carry accessible
// nodes ("alerts-timeline-row-<index>") labelled as the row reads.
class TimelineBody : public ThemedWidget {
    Q_OBJECT
public:
    explicit TimelineBody(QWidget *parent = nullptr);
    ~TimelineBody() override;

    // Whether anything changed.
    bool setContent(std::vector<alerts::AlertTimelineEvent> events, alerts::HistoryPreset preset,
                    QDateTime now, bool compact);
    const std::vector<TimelineRow> &rows() const { return m_rows; }
    const std::vector<alerts::AlertTimelineEvent> &events() const { return m_events; }
    // Where each row starts at `width` (one more entry: the bottom).
    const std::vector<double> &offsetsAt(int width) const;
    AxisGeometry geometry() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void appearanceChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Measures;
    double emptyTextHeight(double width) const;
    double rowHeight(std::size_t i, double contentWidth) const;
    void paintRow(QPainter &p, std::size_t i, const QRectF &box) const;
    void scheduleNodes();
    void syncNodes();
    void forget();

    std::vector<alerts::AlertTimelineEvent> m_events;
    alerts::HistoryPreset m_preset;
    QDateTime m_now;
    bool m_compact = false;
    std::vector<TimelineRow> m_rows;
    std::vector<TimelineDetail> m_details; // per row; empty but for events
    std::vector<AxisPainter> m_painters;
    // Per row, the one-line widths of its label line and detail (-1: not measured).
    mutable std::vector<std::pair<double, double>> m_natural;
    mutable int m_offsetWidth = -1;
    mutable std::vector<double> m_offsets;
    mutable std::unique_ptr<Measures> m_measures;
    std::vector<QWidget *> m_nodes;
    bool m_nodesPending = false;
    QWidget *m_watchedViewport = nullptr;
};

class AlertTimelineCard : public ThemedWidget {
    Q_OBJECT
public:
    explicit AlertTimelineCard(AlertTimelineCardProps props, QWidget *parent = nullptr);
    ~AlertTimelineCard() override;

    void setProps(AlertTimelineCardProps props);
    const AlertTimelineCardProps &props() const { return m_props; }
    TimelineBody *body() const { return m_body; }
    TimeRangeControl *rangeControl() const { return m_range; }
    // The rows as laid out now.
    const std::vector<TimelineRow> &rows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    double arrange(double width, bool apply) const;

    AlertTimelineCardProps m_props;
    SolvaneTextLabel *m_heading;
    SolvaneTextLabel *m_count;
    QWidget *m_range_wrap;
    SolvaneTextLabel *m_historyWord;
    TimeRangeControl *m_range;
    QWidget *m_note;
    SolvaneTextLabel *m_unavailable;
    TimelineBody *m_body;
    // Heights at the last two widths asked, newest first, until something in the card changes.
    mutable std::array<std::pair<int, int>, 2> m_heights{{{-1, 0}, {-1, 0}}};
    std::optional<QString> m_activeRange; // the selector's, once given
};

} // namespace vo::alert_screens
