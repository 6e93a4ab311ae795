// What the timeline says of each event, its rows, and where its axis and dots go.
#include "app/features/alert_screens/components/alert_timeline_card.h"

#include "app/design_system/components/paint/solvane_paint.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vo::alert_screens {

using alerts::AlertSeverity;
using alerts::AlertTimelineEvent;
using alerts::AlertTimelineKind;
using alerts::HistoryPreset;

namespace {

// An event without a severity gets the info tone: an empty optional compares unequal to any value,
// so both tests fail and control reaches the last return.
TimelineTone severityTone(const std::optional<AlertSeverity> &severity)
{
    if (severity == AlertSeverity::critical)
        return TimelineTone::critical;
    if (severity == AlertSeverity::warning)
        return TimelineTone::warning;
    return TimelineTone::info;
}

// The severity word is appended only when known; a missing one leaves the bare "FIRED" and must
// not be dereferenced.
QString firedLabel(const std::optional<AlertSeverity> &severity)
{
    if (!severity)
        return QStringLiteral("FIRED");
    return QStringLiteral("FIRED · ") + alerts::severityName(*severity).toUpper();
}

} // namespace

// With a clock text 51.3 wide and s = 4, the time column is 52 + 4 = 56 and the axis column 24.
// The gap is 8, or 6 when compact, so contentX() gives 96, or 92 when compact.
AxisGeometry axisGeometryFor(double clockTextWidth, double s, bool compact)
{
    return {std::ceil(clockTextWidth) + s, compact ? 1.5 * s : 2 * s, 6 * s};
}

QColor timelineLabelColor(TimelineTone tone, const VorantisColors &c)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added tone. The secondary tone breaks out to the final return.
    switch (tone) {
    case TimelineTone::critical:
        return c.alarmText;
    case TimelineTone::warning:
        return c.warningText;
    case TimelineTone::info:
        return c.info;
    case TimelineTone::grey:
        return c.inactive;
    case TimelineTone::tertiary:
        return c.textTertiary;
    case TimelineTone::surface:
        return c.surface;
    case TimelineTone::hairline:
        // The faint hairline is optional in the palette; the ordinary one stands in when it is not
        // set.
        return c.hairlineFaint.value_or(c.hairline);
    case TimelineTone::secondary:
        break;
    }
    return c.textSecondary;
}

// Only critical and warning have a dot colour apart from their text colour; every other tone
// shares the label's.
QColor timelineDotColor(TimelineTone tone, const VorantisColors &c)
{
    switch (tone) {
    case TimelineTone::critical:
        return c.alarm;
    case TimelineTone::warning:
        return c.warning;
    default:
        return timelineLabelColor(tone, c);
    }
}

// Coordinates are local to the row. A middle row's line runs the full height, so stacked rows join
// into one unbroken axis, and the dot is drawn after the line to lie on top of it.
void AxisPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double x = size.width() / 2;
    const double y0 = first ? dotCentre : 0;
    const double y1 = last ? dotCentre : size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A row that is both first and last has y0 equal to y1, so it shows its dot with no line.
    if (y0 < y1) {
        QPen pen(lineColor, lineWidth);
        // Qt's default square cap would run half a line width past each end, beyond the row's edge
        // or the dot's centre.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(x, y0), QPointF(x, y1));
    }
    if (dot) {
        const QPointF centre(x, dotCentre);
        const double r = dot->diameter / 2;
        // The line's pen may still be set and would outline the disc, making it larger than its
        // diameter.
        p.setPen(Qt::NoPen);
        if (!dot->hollow) {
            p.setBrush(dot->color);
            p.drawEllipse(centre, r, r);
        } else {
            // The filled disc hides the axis line, which would otherwise show through the middle
            // of the ring.
            p.setBrush(dot->fill);
            p.drawEllipse(centre, r, r);
            QPen ring(dot->color, ringWidth);
            p.setPen(ring);
            p.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so the radius shrinks by half the ring to keep the
            // outer edge at the dot's diameter. With diameter 12 and ring 2, the path radius is 5
            // and the stroke covers 4 to 6.
            const double rr = r - ringWidth / 2;
            p.drawEllipse(centre, rr, rr);
        }
    }
    p.restore();
}

// ---- wording

TimelineEventLook timelineEventLook(const AlertTimelineEvent &e)
{
    TimelineEventLook look;
    switch (e.kind) {
    case AlertTimelineKind::fired: {
        look.kindLabel = firedLabel(e.severity);
        // An unset acknowledgement counts as not acknowledged.
        const bool acked = e.acknowledged.value_or(false);
        // Only an explicit false means cleared. An unset match is unknown, and an unacknowledged
        // event in that state keeps its severity colours.
        const bool cleared = e.matched.has_value() && !*e.matched;
        if (!acked && !cleared) {
            look.labelTone = severityTone(e.severity);
            const bool solid = e.severity == AlertSeverity::critical || e.severity == AlertSeverity::warning;
            look.hollowDot = !solid;
            look.dotTone = severityTone(e.severity);
        } else {
            look.labelTone = TimelineTone::secondary;
            look.hollowDot = true;
            // An acknowledged alert that still matches keeps its severity colour as a ring; one
            // that has cleared, or whose match is unknown, turns grey.
            look.dotTone = e.matched.value_or(false) ? severityTone(e.severity) : TimelineTone::grey;
        }
        break;
    }
    case AlertTimelineKind::acknowledged:
        look = {QStringLiteral("ACKNOWLEDGED"), TimelineTone::secondary, true, severityTone(e.severity)};
        break;
    case AlertTimelineKind::shelved:
        look = {QStringLiteral("SHELVED"), TimelineTone::secondary, true, TimelineTone::grey};
        break;
    case AlertTimelineKind::unshelved:
        look = {QStringLiteral("UNSHELVED"), TimelineTone::secondary, true, TimelineTone::grey};
        break;
    case AlertTimelineKind::resolved:
    case AlertTimelineKind::lastResolved:
        look = {QStringLiteral("RESOLVED"), TimelineTone::info, false, TimelineTone::info};
        break;
    }
    return look;
}

// Pieces are run together as they stand, so each carries its own spaces and separators. The strong
// flag marks the variable parts, such as times, names and durations, apart from the fixed wording.
TimelineDetail timelineDetail(const AlertTimelineEvent &e, const QTimeZone &zone)
{
    TimelineDetail d;
    auto &out = d.pieces;
    switch (e.kind) {
    case AlertTimelineKind::fired: {
        // Without a known match nothing can be said about standing or resolved, so the detail
        // stays empty.
        if (!e.matched)
            break;
        const bool standing = *e.matched;
        if (standing)
            out.push_back({e.acknowledged.value_or(false) ? QStringLiteral("Still standing · acknowledged")
                                                          : QStringLiteral("Still standing · unacknowledged"),
                           false});
        else if (!e.fromHistory)
            out.push_back({QStringLiteral("Resolved · resolve time not recorded"), false});
        if (e.until) {
            out.push_back(
                {standing ? QStringLiteral(" · shelved until ") : QStringLiteral("Shelved until "), false});
            out.push_back({SolvaneFormats::clockTime(*e.until, zone), true});
        }
        break;
    }
    case AlertTimelineKind::acknowledged:
        if (e.actor)
            d.actor = e.actor;
        break;
    case AlertTimelineKind::shelved:
        if (e.until) {
            out.push_back({QStringLiteral("Until "), false});
            out.push_back({SolvaneFormats::clockTime(*e.until, zone), true});
            if (e.actor) {
                out.push_back({SolvaneFormats::separator(), false});
                out.push_back({*e.actor, true});
            }
        }
        break;
    case AlertTimelineKind::unshelved:
        if (e.actor)
            out.push_back({*e.actor, true});
        break;
    case AlertTimelineKind::resolved:
        // A named actor takes precedence over the reason, so at most one of these three pieces is
        // added.
        if (e.actor)
            out.push_back({*e.actor, true});
        else if (e.reason == alerts::AlertResolveReason::autoClose)
            out.push_back({QStringLiteral("Closed automatically · unacknowledged for 7 days"), false});
        else if (e.reason == alerts::AlertResolveReason::integration)
            out.push_back({QStringLiteral("Cleared at the source"), false});
        if (e.clearedAfter) {
            // The separator is needed only after an actor or reason; otherwise the line would open
            // with one.
            if (!out.empty())
                out.push_back({SolvaneFormats::separator(), false});
            out.push_back({QStringLiteral("cleared after "), false});
            out.push_back({SolvaneFormats::durationWord(*e.clearedAfter), true});
        }
        break;
    case AlertTimelineKind::lastResolved:
        break;
    }
    return d;
}

QString timelineSpokenLabel(const AlertTimelineEvent &e, const QTimeZone &zone)
{
    QString label = timelineEventLook(e).kindLabel + QStringLiteral(", ") +
                    e.name.value_or(QStringLiteral("Last alert resolved")) + QStringLiteral(", ") +
                    SolvaneFormats::clockTime(e.at, zone);
    const TimelineDetail d = timelineDetail(e, zone);
    // timelineDetail fills either the actor or the pieces, never both, so one branch covers
    // whatever there is to say.
    if (d.actor) {
        label += QStringLiteral(", ") + *d.actor;
    } else if (!d.pieces.empty()) {
        label += QStringLiteral(", ");
        for (const TimelinePiece &piece : d.pieces)
            label += piece.text;
    }
    return label;
}

// The preset's label is lowered to sit inside the sentence: "Last 7 days" ends it as "in the last
// 7 days."
std::pair<QString, QString> timelineEmptyText(const HistoryPreset &preset)
{
    return {QStringLiteral("No events in this range. "),
            QStringLiteral("No alarm fired, was acknowledged, shelved or resolved in the ") +
                preset.label.toLower() + u'.'};
}

// ---- rows

std::vector<TimelineRow> timelineRowsFor(const std::vector<AlertTimelineEvent> &events,
                                         const HistoryPreset &preset, const QDateTime &now,
                                         const QTimeZone &zone)
{
    std::vector<TimelineRow> rows;
    // The extra four is only a hint for day rows and the end row; a range with more days simply
    // makes the vector grow.
    rows.reserve(events.size() + 4);
    const QDateTime today = now.toTimeZone(zone);
    std::optional<QString> previous;
    const auto dayRow = [&](const QString &label) {
        TimelineRow r;
        r.kind = TimelineRowKind::day;
        r.dayLabel = label.toUpper();
        // Read before the push, so only the very first row, whichever kind it is, starts the axis.
        r.first = rows.empty();
        rows.push_back(std::move(r));
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::optional<QString> label = alerts::alertDayDivider(events[i].at.toTimeZone(zone), today);
        // Each label is compared only with the event just before, so events must arrive sorted by
        // time or a day would get several rows. Labels none, "Yesterday", "Yesterday" give one day
        // row, ahead of the second event.
        if (label && label != previous)
            dayRow(*label);
        TimelineRow r;
        r.kind = TimelineRowKind::event;
        r.first = rows.empty();
        r.eventIndex = i;
        r.timeLabel = SolvaneFormats::clockTime(events[i].at, zone);
        rows.push_back(std::move(r));
        previous = label;
    }
    // addSecs takes the count as seconds, so the preset's duration must be held in that unit.
    const QDateTime start = now.addSecs(-preset.duration.count());
    // Here previous holds the oldest event's label, so a range that starts on that same day adds
    // no second day row.
    if (const auto label = alerts::alertDayDivider(start.toTimeZone(zone), today); label && label != previous)
        dayRow(*label);
    TimelineRow end;
    end.kind = TimelineRowKind::end;
    end.first = rows.empty();
    end.timeLabel = SolvaneFormats::clockTime(start, zone);
    end.endText = QStringLiteral("Start of range · ") + preset.id + QStringLiteral(" ago");
    rows.push_back(std::move(end));
    return rows;
}

// Day rows get no dot, and neither does an event row passed a null event; the line still runs
// through them.
AxisPainter axisPainterFor(const TimelineRow &row, const AlertTimelineEvent *event, double s,
                           const VorantisColors &c)
{
    AxisPainter a;
    a.lineColor = timelineLabelColor(TimelineTone::hairline, c);
    a.lineWidth = s / 2;
    a.first = row.first;
    a.ringWidth = s / 2;
    switch (row.kind) {
    case TimelineRowKind::day:
        a.dotCentre = 4.5 * s;
        break;
    case TimelineRowKind::end:
        a.dotCentre = 3.75 * s;
        // Only the end row closes the axis, so it must stay last in the list.
        a.last = true;
        a.dot = TimelineDot{true, c.textTertiary, c.surface, 2 * s};
        break;
    case TimelineRowKind::event: {
        a.dotCentre = 3.75 * s;
        if (event) {
            const TimelineEventLook look = timelineEventLook(*event);
            // The fill stays an invalid colour for solid dots, since paint() reads it only for
            // hollow ones.
            a.dot = TimelineDot{look.hollowDot, timelineDotColor(look.dotTone, c),
                                look.hollowDot ? c.surface : QColor(), 3 * s};
        }
        break;
    }
    }
    return a;
}

} // namespace vo::alert_screens
