#include "app/features/alert_screens/components/alert_timeline_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vo::alert_screens {

using alerts::AlertSeverity;
using alerts::AlertTimelineEvent;
using alerts::AlertTimelineKind;
using alerts::HistoryPreset;

namespace {

constexpr char16_t kNoteGlyph = 0xE087;
constexpr char16_t kActorGlyph = 0xE06C;
const QString kWidestClock = QStringLiteral("12:59 PM");

TimelineTone severityTone(const std::optional<AlertSeverity> &severity)
{
    if (severity == AlertSeverity::critical)
        return TimelineTone::critical;
    if (severity == AlertSeverity::warning)
        return TimelineTone::warning;
    return TimelineTone::info;
}

QString firedLabel(const std::optional<AlertSeverity> &severity)
{
    if (!severity)
        return QStringLiteral("FIRED");
    return QStringLiteral("FIRED · ") + alerts::severityName(*severity).toUpper();
}

} // namespace

AxisGeometry axisGeometryFor(double clockTextWidth, double s, bool compact)
{
    return {std::ceil(clockTextWidth) + s, compact ? 1.5 * s : 2 * s, 6 * s};
}

QColor timelineLabelColor(TimelineTone tone, const VorantisColors &c)
{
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
        return c.hairlineFaint.value_or(c.hairline);
    case TimelineTone::secondary:
        break;
    }
    return c.textSecondary;
}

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

void AxisPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double x = size.width() / 2;
    const double y0 = first ? dotCentre : 0;
    const double y1 = last ? dotCentre : size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (y0 < y1) {
        QPen pen(lineColor, lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(x, y0), QPointF(x, y1));
    }
    if (dot) {
        const QPointF centre(x, dotCentre);
        const double r = dot->diameter / 2;
        p.setPen(Qt::NoPen);
        if (!dot->hollow) {
            p.setBrush(dot->color);
            p.drawEllipse(centre, r, r);
        } else {
            p.setBrush(dot->fill);
            p.drawEllipse(centre, r, r);
            QPen ring(dot->color, ringWidth);
            p.setPen(ring);
            p.setBrush(Qt::NoBrush);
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
        const bool acked = e.acknowledged.value_or(false);
        const bool cleared = e.matched.has_value() && !*e.matched;
        if (!acked && !cleared) {
            look.labelTone = severityTone(e.severity);
            const bool solid = e.severity == AlertSeverity::critical || e.severity == AlertSeverity::warning;
            look.hollowDot = !solid;
            look.dotTone = severityTone(e.severity);
        } else {
            look.labelTone = TimelineTone::secondary;
            look.hollowDot = true;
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

TimelineDetail timelineDetail(const AlertTimelineEvent &e, const QTimeZone &zone)
{
    TimelineDetail d;
    auto &out = d.pieces;
    switch (e.kind) {
    case AlertTimelineKind::fired: {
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
        if (e.actor)
            out.push_back({*e.actor, true});
        else if (e.reason == alerts::AlertResolveReason::autoClose)
            out.push_back({QStringLiteral("Closed automatically · unacknowledged for 7 days"), false});
        else if (e.reason == alerts::AlertResolveReason::integration)
            out.push_back({QStringLiteral("Cleared at the source"), false});
        if (e.clearedAfter) {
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
    if (d.actor) {
        label += QStringLiteral(", ") + *d.actor;
    } else if (!d.pieces.empty()) {
        label += QStringLiteral(", ");
        for (const TimelinePiece &piece : d.pieces)
            label += piece.text;
    }
    return label;
}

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
    rows.reserve(events.size() + 4);
    const QDateTime today = now.toTimeZone(zone);
    std::optional<QString> previous;
    const auto dayRow = [&](const QString &label) {
        TimelineRow r;
        r.kind = TimelineRowKind::day;
        r.dayLabel = label.toUpper();
        r.first = rows.empty();
        rows.push_back(std::move(r));
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::optional<QString> label = alerts::alertDayDivider(events[i].at.toTimeZone(zone), today);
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
    const QDateTime start = now.addSecs(-preset.duration.count());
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
        a.last = true;
        a.dot = TimelineDot{true, c.textTertiary, c.surface, 2 * s};
        break;
    case TimelineRowKind::event: {
        a.dotCentre = 3.75 * s;
        if (event) {
            const TimelineEventLook look = timelineEventLook(*event);
            a.dot = TimelineDot{look.hollowDot, timelineDotColor(look.dotTone, c),
                                look.hollowDot ? c.surface : QColor(), 3 * s};
        }
        break;
    }
    }
    return a;
}

// ---- the body

struct TimelineBody::Measures {
    double s = 4;
    double scale = 1;
    AxisGeometry geometry;
    double captionLine = 0;
    double metaLine = 0;
    double labelLine = 0; // a one-line label line: caption and the 13 px semibold name
    double bodyLine = 0;
};

TimelineBody::TimelineBody(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-timeline-body"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TimelineBody::~TimelineBody()
{
    if (m_watchedViewport)
        m_watchedViewport->removeEventFilter(this);
}

void TimelineBody::forget()
{
    m_measures.reset();
    m_offsetWidth = -1;
    m_natural.assign(m_rows.size(), {-1, -1});
}

bool TimelineBody::setContent(std::vector<AlertTimelineEvent> events, HistoryPreset preset, QDateTime now,
                              bool compact)
{
    // The rows read the instant to the minute (clock times, the day), and the
    // list gives a later instant at each rebuild.
    const bool sameMinute = now.isValid() == m_now.isValid() &&
                            (!now.isValid() || now.toSecsSinceEpoch() / 60 == m_now.toSecsSinceEpoch() / 60);
    if (events == m_events && preset == m_preset && sameMinute && compact == m_compact && !m_rows.empty())
        return false;
    m_events = std::move(events);
    m_preset = std::move(preset);
    m_now = std::move(now);
    m_compact = compact;
    // The zone is read once: each read asks the system, and the details'
    // clock times are laid out again at every width.
    const QTimeZone zone = SolvaneFormats::localZone();
    m_rows = timelineRowsFor(m_events, m_preset, m_now, zone);
    m_details.assign(m_rows.size(), {});
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == TimelineRowKind::event)
            m_details[i] = timelineDetail(m_events[m_rows[i].eventIndex], zone);
    m_painters.clear();
    forget();
    updateGeometry();
    update();
    scheduleNodes();
    return true;
}

AxisGeometry TimelineBody::geometry() const
{
    if (!m_measures) {
        auto m = std::make_unique<Measures>();
        const VorantisTypography &t = typography();
        m->s = spacing().xs;
        m->scale = TextScale::of(this);
        m->geometry = axisGeometryFor(textWidth(t.meta, kWidestClock, m->scale), m->s, m_compact);
        m->captionLine = textHeight(t.caption, m->scale);
        m->metaLine = textHeight(t.meta, m->scale);
        m->labelLine = std::max(m->captionLine, textHeight(t.titleSmall, m->scale));
        m->bodyLine = textHeight(t.body, m->scale);
        m_measures = std::move(m);
    }
    return m_measures->geometry;
}

namespace {

std::vector<StyledRun> labelRuns(const AlertTimelineEvent &e, const VorantisTypography &t,
                                 const VorantisColors &c)
{
    const TimelineEventLook look = timelineEventLook(e);
    std::vector<StyledRun> runs{
        {look.kindLabel + QStringLiteral("  "), t.caption, timelineLabelColor(look.labelTone, c)}};
    if (e.name)
        runs.push_back({*e.name, t.titleSmall, c.textPrimary});
    else
        runs.push_back({QStringLiteral("Last alert resolved"), t.titleSmall, c.textSecondary});
    return runs;
}

std::vector<StyledRun> detailRuns(const TimelineDetail &d, const VorantisTypography &t,
                                  const VorantisColors &c)
{
    std::vector<StyledRun> runs;
    if (d.actor) {
        runs.push_back({*d.actor, t.meta, c.textPrimary});
        return runs;
    }
    for (const TimelinePiece &piece : d.pieces)
        runs.push_back({piece.text, t.meta, piece.strong ? c.textPrimary : c.textSecondary});
    return runs;
}

double naturalWidthOf(const std::vector<StyledRun> &runs, double scale)
{
    double w = 0;
    for (const StyledRun &r : runs)
        w += textWidth(r.style, r.text, scale);
    return w;
}

} // namespace

double TimelineBody::emptyTextHeight(double width) const
{
    if (!m_events.empty())
        return 0;
    const auto [lead, rest] = timelineEmptyText(m_preset);
    const VorantisTypography &t = typography();
    StyledText text({{lead, t.body, colors().textPrimary}, {rest, t.body, colors().textSecondary}},
                    TextScale::of(this));
    const double s = spacing().xs;
    text.layout(std::max(0.0, width - 2 * s));
    return 2 * s + text.height() + 3 * s;
}

double TimelineBody::rowHeight(std::size_t i, double contentWidth) const
{
    const Measures &m = *m_measures;
    const double s = m.s;
    const TimelineRow &row = m_rows[i];
    const VorantisTypography &t = typography();
    switch (row.kind) {
    case TimelineRowKind::day:
        return std::max(9 * s, 2 * s + m.captionLine + 2 * s);
    case TimelineRowKind::end: {
        double h = m.metaLine;
        if (textWidth(t.meta, row.endText, m.scale) > contentWidth)
            h = textBlockSize(t.meta, row.endText, contentWidth, 0, false, m.scale).height;
        return std::max(11 * s, 2.75 * s + h + 2.75 * s);
    }
    case TimelineRowKind::event:
        break;
    }
    const AlertTimelineEvent &e = m_events[row.eventIndex];
    const VorantisColors &c = colors();
    auto &natural = m_natural[i];
    const TimelineDetail &detail = m_details[i];
    const double actorIndent = detail.actor ? 3.5 * s + 1.5 * s : 0;
    if (natural.first < 0) {
        natural.first = naturalWidthOf(labelRuns(e, t, c), m.scale);
        natural.second = detail.empty() ? 0 : naturalWidthOf(detailRuns(detail, t, c), m.scale);
    }
    double label = m.labelLine;
    if (natural.first > contentWidth) {
        StyledText text(labelRuns(e, t, c), m.scale);
        text.layout(contentWidth);
        label = text.height();
    }
    double h = 2.25 * s + label + 2.75 * s;
    if (!detail.empty()) {
        double dh = detail.actor ? std::max(3.5 * s, m.metaLine) : m.metaLine;
        if (natural.second > contentWidth - actorIndent) {
            StyledText text(detailRuns(detail, t, c), m.scale);
            text.layout(std::max(0.0, contentWidth - actorIndent));
            dh = std::max(dh, text.height());
        }
        h += s / 2 + dh;
    }
    return std::max(13 * s, h);
}

const std::vector<double> &TimelineBody::offsetsAt(int width) const
{
    if (m_offsetWidth == width && !m_offsets.empty())
        return m_offsets;
    const AxisGeometry g = geometry();
    const double content = std::max(0.0, width - g.contentX());
    if (m_natural.size() != m_rows.size())
        m_natural.assign(m_rows.size(), {-1, -1});
    m_offsets.assign(m_rows.size() + 1, 0);
    double y = emptyTextHeight(width);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_offsets[i] = y;
        y += rowHeight(i, content);
    }
    m_offsets[m_rows.size()] = y;
    m_offsetWidth = width;
    return m_offsets;
}

int TimelineBody::heightForWidth(int width) const
{
    return int(std::ceil(offsetsAt(width).back()));
}

QSize TimelineBody::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void TimelineBody::paintRow(QPainter &p, std::size_t i, const QRectF &box) const
{
    const Measures &m = *m_measures;
    const double s = m.s;
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const TimelineRow &row = m_rows[i];
    const AxisGeometry g = m.geometry;
    const AlertTimelineEvent *event =
        row.kind == TimelineRowKind::event ? &m_events[row.eventIndex] : nullptr;

    if (row.timeLabel)
        paintTextLine(p, QRectF(box.left(), box.top() + 2.75 * s, g.timeColumn, m.metaLine), t.meta,
                      *row.timeLabel, c.textSecondary, Qt::AlignRight | Qt::AlignTop, m.scale);
    p.save();
    p.translate(box.left() + g.timeColumn + g.gap, box.top());
    axisPainterFor(row, event, s, c).paint(p, QSizeF(g.axisColumn, box.height()));
    p.restore();

    const double x = box.left() + g.contentX();
    const double w = std::max(0.0, box.right() - x);
    switch (row.kind) {
    case TimelineRowKind::day:
        paintTextLine(p, QRectF(x, box.top(), w, box.height()), t.caption, row.dayLabel, c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, m.scale);
        return;
    case TimelineRowKind::end: {
        PaintedText text(t.meta, row.endText, PaintedText::Options{0, m.scale});
        text.layout(w);
        text.paint(p, QPointF(x, box.top() + 2.75 * s), c.textSecondary);
        return;
    }
    case TimelineRowKind::event:
        break;
    }
    p.fillRect(QRectF(x, box.bottom() - 1, w, 1), timelineLabelColor(TimelineTone::hairline, c));
    StyledText label(labelRuns(*event, t, c), m.scale);
    label.layout(w);
    double y = box.top() + 2.25 * s;
    label.paint(p, QPointF(x, y));
    y += std::max(m.labelLine, label.height());
    const TimelineDetail &detail = m_details[i];
    if (detail.empty())
        return;
    y += s / 2;
    double dx = x;
    if (detail.actor) {
        const double glyph = 3.5 * s;
        icons::paintIcon(p, QRectF(x, y + (m.metaLine - glyph) / 2, glyph, glyph), kActorGlyph, glyph,
                         c.textSecondary);
        dx += glyph + 1.5 * s;
    }
    StyledText text(detailRuns(detail, t, c), m.scale);
    text.layout(std::max(0.0, box.right() - dx));
    text.paint(p, QPointF(dx, y));
}

void TimelineBody::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<double> &top = offsetsAt(width());
    if (m_events.empty()) {
        const auto [lead, rest] = timelineEmptyText(m_preset);
        const VorantisTypography &t = typography();
        StyledText text({{lead, t.body, colors().textPrimary}, {rest, t.body, colors().textSecondary}},
                        TextScale::of(this));
        const double s = spacing().xs;
        text.layout(std::max(0.0, width() - 2 * s));
        text.paint(p, QPointF(2 * s, 2 * s));
    }
    const QRect dirty = e->rect();
    // The rows that meet the dirty band, found by bisection.
    const auto firstIt = std::upper_bound(top.begin(), top.end() - 1, double(dirty.top()));
    std::size_t first = firstIt == top.begin() ? 0 : std::size_t(firstIt - top.begin()) - 1;
    for (std::size_t i = first; i < m_rows.size() && top[i] <= dirty.bottom() + 1; ++i)
        paintRow(p, i, QRectF(0, top[i], width(), top[i + 1] - top[i]));
    scheduleNodes();
}

void TimelineBody::resizeEvent(QResizeEvent *)
{
    scheduleNodes();
}

void TimelineBody::moveEvent(QMoveEvent *)
{
    scheduleNodes();
}

void TimelineBody::appearanceChanged()
{
    forget();
    ThemedWidget::appearanceChanged();
}

bool TimelineBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedViewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        scheduleNodes();
    return ThemedWidget::eventFilter(watched, event);
}

void TimelineBody::scheduleNodes()
{
    if (m_nodesPending)
        return;
    m_nodesPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_nodesPending = false;
            syncNodes();
        },
        Qt::QueuedConnection);
}

// Accessible nodes for the event rows in view (and a view's worth around
// them): a history can hold two thousand events, a view shows a dozen.
void TimelineBody::syncNodes()
{
    if (!isVisible() || width() <= 0) {
        for (QWidget *n : m_nodes)
            n->hide();
        return;
    }
    const std::vector<double> &top = offsetsAt(width());
    QRect view = visibleRegion().boundingRect();
    if (view.isEmpty())
        view = QRect(0, 0, width(), std::min(height(), 800));
    const int margin = view.height();
    const double from = view.top() - margin;
    const double to = view.bottom() + margin;
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == TimelineRowKind::event && top[i + 1] >= from && top[i] <= to)
            wanted.push_back(i);
    while (m_nodes.size() < wanted.size()) {
        auto *node = new QWidget(this);
        node->setAttribute(Qt::WA_TransparentForMouseEvents);
        node->setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleRole(node, QAccessible::StaticText);
        m_nodes.push_back(node);
    }
    for (std::size_t k = 0; k < m_nodes.size(); ++k) {
        QWidget *node = m_nodes[k];
        if (k >= wanted.size()) {
            node->hide();
            continue;
        }
        const std::size_t i = wanted[k];
        node->setObjectName(QStringLiteral("alerts-timeline-row-%1").arg(i));
        node->setAccessibleName(timelineSpokenLabel(m_events[m_rows[i].eventIndex]));
        node->setGeometry(QRectF(0, top[i], width(), top[i + 1] - top[i]).toAlignedRect());
        node->show();
    }
    // Scrolling moves the viewport's content, not this body: follow the viewport.
    if (!m_watchedViewport)
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                m_watchedViewport = area->widget();
                if (m_watchedViewport)
                    m_watchedViewport->installEventFilter(this);
                break;
            }
}

// ---- the card

namespace {

// "History" and the range selector, wrapping when narrow.
class TimelineRangeWrap final : public ThemedWidget {
public:
    TimelineRangeWrap(QWidget *word, QWidget *control, QWidget *parent)
        : ThemedWidget(parent), m_word(word), m_control(control)
    {
        setObjectName(QStringLiteral("alerts-history-range"));
        word->setParent(this);
        control->setParent(this);
        // The segments' rings stand out of the strip, which this hugs.
        acceptFocusRings(this);
    }

    QSizeF sizeAt(double maxWidth) const { return wrap(maxWidth).size; }
    QSize sizeHint() const override { return sizeAt(1e9).toSize(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const WrapLayout w = wrap(width());
        m_word->setGeometry(w.rects[0].toAlignedRect());
        m_control->setGeometry(w.rects[1].toAlignedRect());
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest && parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
        return ThemedWidget::event(e);
    }

private:
    WrapLayout wrap(double maxWidth) const
    {
        const double s = spacing().xs;
        const QSize word = m_word->sizeHint();
        QSize control = m_control->sizeHint();
        control.setWidth(std::min<int>(control.width(), int(maxWidth)));
        control.setHeight(std::max(control.height(), m_control->minimumHeight()));
        return wrapLayout({QSizeF(word), QSizeF(control)}, maxWidth, 2 * s, s, false);
    }

    QWidget *m_word;
    QWidget *m_control;
};

QList<TimeRangePreset> rangePresets()
{
    QList<TimeRangePreset> out;
    for (const HistoryPreset &p : alerts::historyPresets())
        out.push_back({p.id, p.label, p.id, p.duration});
    return out;
}

} // namespace

AlertTimelineCard::AlertTimelineCard(AlertTimelineCardProps props, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("alerts-timeline"));
    acceptFocusRings(this);
    m_heading = new SolvaneTextLabel(QStringLiteral("TIMELINE"), QStringLiteral("alerts-timeline-heading"),
                                     &VorantisTypography::overline, &VorantisColors::textPrimary, this);
    setAccessibleRole(m_heading, QAccessible::Heading);
    m_count = new SolvaneTextLabel(QString(), QStringLiteral("alerts-timeline-count"),
                                   &VorantisTypography::meta, &VorantisColors::textSecondary, this);
    m_historyWord = new SolvaneTextLabel(QStringLiteral("History"), QStringLiteral("alerts-history-word"),
                                         &VorantisTypography::meta, &VorantisColors::textSecondary);
    m_range = new TimeRangeControl(TimeRangeControlVariant::segments);
    m_range->setObjectName(QStringLiteral("alerts-history-presets"));
    m_range->setPresets(rangePresets());
    m_range_wrap = new TimelineRangeWrap(m_historyWord, m_range, this);
    m_note = new SolvaneTextLabel(
        QStringLiteral("Range scopes this timeline only — everything standing stays in Now."),
        QStringLiteral("alerts-timeline-note"), &VorantisTypography::meta, &VorantisColors::textSecondary,
        this);
    static_cast<SolvaneTextLabel *>(m_note)->setWordWrap(true);
    m_unavailable = new SolvaneTextLabel(
        QStringLiteral("History couldn't be loaded — only what is standing now is shown."),
        QStringLiteral("alerts-history-unavailable"), &VorantisTypography::meta,
        &VorantisColors::textSecondary, this);
    m_unavailable->setWordWrap(true);
    m_body = new TimelineBody(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProps(std::move(props));
}

AlertTimelineCard::~AlertTimelineCard() = default;

const std::vector<TimelineRow> &AlertTimelineCard::rows() const
{
    return m_body->rows();
}

void AlertTimelineCard::setProps(AlertTimelineCardProps props)
{
    const bool newRange = props.preset.id != m_activeRange;
    const bool newFailure = props.historyFailed != m_props.historyFailed;
    m_props = std::move(props);
    const std::size_t n = m_props.events.size();
    m_count->setText(n == 1 ? QStringLiteral("1 event") : QString::number(n) + QStringLiteral(" events"));
    m_count->setVisible(n > 0);
    // The selector builds its segments again for each new active range.
    if (newRange) {
        m_activeRange = m_props.preset.id;
        m_range->setActiveId(m_props.preset.id);
    }
    m_range->setOnSelected([this](const TimeRangePreset &p) {
        if (m_props.onPreset)
            m_props.onPreset(p.id);
    });
    m_unavailable->setVisible(m_props.historyFailed);
    const bool newRows = m_body->setContent(m_props.events, m_props.preset, m_props.now, m_props.compact);
    // The same rows, range and notes keep the card's heights: the list around
    // it is laid out again for every change of an alert.
    if (!newRows && !newRange && !newFailure)
        return;
    m_heights.fill({-1, 0});
    updateGeometry();
    // Not yet placed, the card has no width of its own: laying 2,000 rows out
    // at a made-up one would measure every row wrapped. Showing it resizes it.
    if (isVisible())
        arrange(width(), true);
}

double AlertTimelineCard::arrange(double width, bool apply) const
{
    const double s = spacing().xs;
    const double inset = spacing().cardPadding;
    const double inner = std::max(0.0, width - 2 * inset);
    const double x = inset;
    double y = inset;

    // The header: heading, count and the range, wrapped.
    QList<QSizeF> sizes{QSizeF(m_heading->sizeHint())};
    const bool counted = !m_props.events.empty();
    if (counted)
        sizes.push_back(QSizeF(m_count->sizeHint()));
    const QSizeF rangeOneLine = static_cast<TimelineRangeWrap *>(m_range_wrap)->sizeAt(1e9);
    const QSizeF range = rangeOneLine.width() <= inner
                             ? rangeOneLine
                             : static_cast<TimelineRangeWrap *>(m_range_wrap)->sizeAt(inner);
    sizes.push_back(range);
    const WrapLayout header = wrapLayout(sizes, inner, 3 * s, 2 * s, false);
    if (apply) {
        m_heading->setGeometry(header.rects[0].translated(x, y).toAlignedRect());
        if (counted)
            m_count->setGeometry(header.rects[1].translated(x, y).toAlignedRect());
        m_range_wrap->setGeometry(header.rects.last().translated(x, y).toAlignedRect());
    }
    y += header.size.height();

    y += 2 * s;
    const double glyph = 3.5 * s;
    const double noteX = x + glyph + 1.5 * s;
    const double noteW = std::max(0.0, inner - glyph - 1.5 * s);
    const double noteH = std::max<double>(glyph, m_note->heightForWidth(int(noteW)));
    if (apply)
        m_note->setGeometry(QRectF(noteX, y, noteW, noteH).toAlignedRect());
    y += noteH;

    if (m_props.historyFailed) {
        y += s;
        const double h = m_unavailable->heightForWidth(int(inner));
        if (apply)
            m_unavailable->setGeometry(QRectF(x, y, inner, h).toAlignedRect());
        y += h;
    }
    y += 2 * s;
    const double bodyH = m_body->heightForWidth(int(inner));
    if (apply)
        m_body->setGeometry(QRectF(x, y, inner, bodyH).toAlignedRect());
    y += bodyH + inset;
    return std::ceil(y);
}

int AlertTimelineCard::heightForWidth(int width) const
{
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = int(arrange(width, false));
    m_heights[1] = m_heights[0];
    m_heights[0] = {width, h};
    return h;
}

QSize AlertTimelineCard::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

QSize AlertTimelineCard::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool AlertTimelineCard::event(QEvent *e)
{
    // The range selector grew a line (it wraps when narrow): measure again.
    if (e->type() == QEvent::LayoutRequest) {
        m_heights.fill({-1, 0});
        updateGeometry();
        arrange(width(), true);
    }
    return ThemedWidget::event(e);
}

void AlertTimelineCard::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

void AlertTimelineCard::appearanceChanged()
{
    m_heights.fill({-1, 0});
    ThemedWidget::appearanceChanged();
    arrange(width(), true);
}

void AlertTimelineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const double radius = elevation().radiusCard;
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, c.surface, c.border, 1);
    paintTopHighlight(p, size(), radius, effects());
    const double s = spacing().xs;
    const double glyph = 3.5 * s;
    const QRect note = m_note->geometry();
    icons::paintIcon(p, QRectF(spacing().cardPadding, note.top() + 1, glyph, glyph), kNoteGlyph, glyph,
                     c.textSecondary);
}

} // namespace vo::alert_screens
