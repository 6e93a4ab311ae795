// The timeline's events on their axis, laid out and painted row by row.
#include "app/features/alert_screens/components/alert_timeline_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/styled_text.h"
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

using alerts::AlertTimelineEvent;
using alerts::HistoryPreset;

namespace {

// Drawn before the actor's name in a detail line, in a square 3.5 spacing units wide.
constexpr char16_t kActorGlyph = 0xE06C;
// Measured once in the meta style to size the time column, so the axis stays at the same x
// whichever clock times the rows hold.
const QString kWidestClock = QStringLiteral("12:59 PM");

} // namespace

// Font and spacing figures shared by measuring and painting. geometry() fills them on demand and
// forget() drops them. rowHeight() and paintRow() dereference them unchecked, so geometry() has to
// run first; offsetsAt() sees to that whenever it computes.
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

// syncNodes() installs this filter on an ancestor's content widget, which can outlive the body.
TimelineBody::~TimelineBody()
{
    if (m_watchedViewport)
        m_watchedViewport->removeEventFilter(this);
}

// Marks every cached measurement stale after a change of rows or of look. The offsets stay in
// memory, but a cached width of -1 matches no real width, so the next offsetsAt() rebuilds them; a
// natural width of -1 means not measured yet.
void TimelineBody::forget()
{
    m_measures.reset();
    m_offsetWidth = -1;
    m_natural.assign(m_rows.size(), {-1, -1});
}

// Returns true when the rows were rebuilt and false when the old ones still hold, which lets the
// card skip its own layout. Minutes are compared by whole division: seconds 60 and 119 both give 1
// and keep the rows, while 120 gives 2 and rebuilds them.
bool TimelineBody::setContent(std::vector<AlertTimelineEvent> events, HistoryPreset preset, QDateTime now,
                              bool compact)
{
    // The rows read the instant to the minute (clock times, the day), and the
    // list gives a later instant at each rebuild.
    const bool sameMinute = now.isValid() == m_now.isValid() &&
                            (!now.isValid() || now.toSecsSinceEpoch() / 60 == m_now.toSecsSinceEpoch() / 60);
    // With no rows yet the call goes through even if its arguments equal the members' initial
    // values, so an empty history still gets its rows built.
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
    // Runs parallel to m_rows, index for index; day and end rows keep an empty detail.
    m_details.assign(m_rows.size(), {});
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == TimelineRowKind::event)
            m_details[i] = timelineDetail(m_events[m_rows[i].eventIndex], zone);
    m_painters.clear();
    // Has to follow the assignment of m_rows, whose size it gives to m_natural.
    forget();
    updateGeometry();
    update();
    scheduleNodes();
    return true;
}

// Filling m_measures is as much its purpose as the returned columns: the first call after forget()
// measures the fonts at the current text scale, and later calls only read the result.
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
        // A label line mixes both styles, so the taller one sets its height.
        m->labelLine = std::max(m->captionLine, textHeight(t.titleSmall, m->scale));
        m->bodyLine = textHeight(t.body, m->scale);
        m_measures = std::move(m);
    }
    return m_measures->geometry;
}

namespace {

// rowHeight() and paintRow() both build the label here, so the text that was measured is the text
// that is painted. Changing a style in only one of them would make rows overlap or leave gaps.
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

// An actor takes the whole detail line: when one is set, the pieces are not shown.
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

// Width of the runs set end to end on one line. Comparing it with the room available tells whether
// a full text layout is needed.
double naturalWidthOf(const std::vector<StyledRun> &runs, double scale)
{
    double w = 0;
    for (const StyledRun &r : runs)
        w += textWidth(r.style, r.text, scale);
    return w;
}

} // namespace

// Height of the message shown in place of events, and 0 once there are any. With a unit of 4 px
// and text 20 px high it is 8 + 20 + 12 = 40. The wrapping width must stay the one paintEvent()
// uses.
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

// Height of one row at the given content width. Its paddings mirror the offsets in paintRow(), so
// the two have to change together. The caller must have filled m_measures and sized m_natural to
// the rows.
double TimelineBody::rowHeight(std::size_t i, double contentWidth) const
{
    const Measures &m = *m_measures;
    const double s = m.s;
    const TimelineRow &row = m_rows[i];
    const VorantisTypography &t = typography();
    switch (row.kind) {
    case TimelineRowKind::day:
        // The minimum governs at ordinary sizes: with a 4 px unit and a 14 px caption, 8 + 14 + 8
        // = 30 gives way to 36. Only a large text scale makes the row grow.
        return std::max(9 * s, 2 * s + m.captionLine + 2 * s);
    case TimelineRowKind::end: {
        double h = m.metaLine;
        // The text is laid out in lines only when it is too wide for one.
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
    // Glyph plus gap, 5 units in all (20 px at a 4 px unit); paintRow() shifts the text by the
    // same amount.
    const double actorIndent = detail.actor ? 3.5 * s + 1.5 * s : 0;
    // Natural widths do not depend on the row's width, so they survive a resize. A row that fits
    // then costs a comparison instead of a text layout, which counts with thousands of rows.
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
    // With a 4 px unit and an 18 px label this is 9 + 18 + 11 = 38, raised to 52 by the minimum
    // below. A 16 px detail adds 2 + 16 and gives 56, which stands.
    double h = 2.25 * s + label + 2.75 * s;
    if (!detail.empty()) {
        // The actor's glyph can be taller than the text beside it.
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

// Tops of the rows at this width, plus one last entry for the total height: rows of 36, 56 and 44
// px give 0, 36, 92, 136. One width is kept at a time, so a call with another width overwrites the
// vector behind the returned reference.
const std::vector<double> &TimelineBody::offsetsAt(int width) const
{
    if (m_offsetWidth == width && !m_offsets.empty())
        return m_offsets;
    // Must come before the loop, since rowHeight() reads the measures this call fills.
    const AxisGeometry g = geometry();
    const double content = std::max(0.0, width - g.contentX());
    if (m_natural.size() != m_rows.size())
        m_natural.assign(m_rows.size(), {-1, -1});
    m_offsets.assign(m_rows.size() + 1, 0);
    // Rows start below the empty message, so those that remain without events do not cover it.
    double y = emptyTextHeight(width);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_offsets[i] = y;
        y += rowHeight(i, content);
    }
    m_offsets[m_rows.size()] = y;
    m_offsetWidth = width;
    return m_offsets;
}

// Rounded up so that a fractional last row is not cut off.
int TimelineBody::heightForWidth(int width) const
{
    return int(std::ceil(offsetsAt(width).back()));
}

QSize TimelineBody::sizeHint() const
{
    // Before the body has a width, 400 stands in for it.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

// Paints one row into the box that offsetsAt() gave it. The texts are laid out again at the width
// rowHeight() used, so their line breaks agree with the box's height.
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
    // The axis painter draws from its own origin, so the painter is moved to the axis column's top
    // left and restored before the texts, which use body coordinates.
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
    // Only event rows reach this point; the separator takes the last pixel of the box.
    p.fillRect(QRectF(x, box.bottom() - 1, w, 1), timelineLabelColor(TimelineTone::hairline, c));
    StyledText label(labelRuns(*event, t, c), m.scale);
    label.layout(w);
    double y = box.top() + 2.25 * s;
    label.paint(p, QPointF(x, y));
    // Steps down by at least the label line that rowHeight() counted, even if the laid-out text is
    // shorter.
    y += std::max(m.labelLine, label.height());
    const TimelineDetail &detail = m_details[i];
    if (detail.empty())
        return;
    y += s / 2;
    double dx = x;
    if (detail.actor) {
        const double glyph = 3.5 * s;
        // Centred on the first detail line: a 14 px glyph on a 16 px line sits 1 px down.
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
    // Besides the tops, this makes sure that the measures paintRow() needs are filled.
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
    // The bisection finds the first row that starts below the dirty top, so the one before it
    // holds that point. With tops 0, 36, 92 and a dirty top of 50 it finds index 2, and painting
    // starts at row 1. If even the first row starts lower, as it can under the empty message, it
    // starts at 0.
    std::size_t first = firstIt == top.begin() ? 0 : std::size_t(firstIt - top.begin()) - 1;
    // QRect::bottom() is the last pixel inside the rectangle, hence the 1 added to reach its edge.
    for (std::size_t i = first; i < m_rows.size() && top[i] <= dirty.bottom() + 1; ++i)
        paintRow(p, i, QRectF(0, top[i], width(), top[i + 1] - top[i]));
    // Scrolling can expose rows with no move or resize of the body itself; the paint that follows
    // brings the nodes up to date.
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

// The measurements go first, so that anything the base class sets off measures with the new fonts
// and scale.
void TimelineBody::appearanceChanged()
{
    forget();
    ThemedWidget::appearanceChanged();
}

// Only listens: the event still goes on to the base class.
bool TimelineBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedViewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        scheduleNodes();
    return ThemedWidget::eventFilter(watched, event);
}

// Merges the requests of a burst of paints, moves and resizes into one pass on the next turn of
// the event loop. Qt drops the queued call if the body is destroyed before it runs.
void TimelineBody::scheduleNodes()
{
    if (m_nodesPending)
        return;
    m_nodesPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so a request made during it queues another one instead of
            // being lost.
            m_nodesPending = false;
            syncNodes();
        },
        Qt::QueuedConnection);
}

// Accessible nodes for the event rows in view (and a view's worth around
// them): a history can hold two thousand events, a view shows a dozen.
void TimelineBody::syncNodes()
{
    // The nodes are hidden, not deleted, so the next pass can use them again.
    if (!isVisible() || width() <= 0) {
        for (QWidget *n : m_nodes)
            n->hide();
        return;
    }
    const std::vector<double> &top = offsetsAt(width());
    QRect view = visibleRegion().boundingRect();
    // Nothing of the body may be exposed at this moment; the first 800 px at most then stand in
    // for the view.
    if (view.isEmpty())
        view = QRect(0, 0, width(), std::min(height(), 800));
    // One view's height is added on both sides: a view from 300 to 899 is 600 high and takes in
    // rows between -300 and 1499.
    const int margin = view.height();
    const double from = view.top() - margin;
    const double to = view.bottom() + margin;
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == TimelineRowKind::event && top[i + 1] >= from && top[i] <= to)
            wanted.push_back(i);
    // The pool grows to the largest number wanted and does not shrink. The nodes are children of
    // the body, which deletes them with itself.
    while (m_nodes.size() < wanted.size()) {
        auto *node = new QWidget(this);
        // The node lies over the painted row and must let the mouse through to the body.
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
        // A node is not tied to a row: after a scroll the same one may serve another event, so
        // name, label and geometry are all set again.
        node->setObjectName(QStringLiteral("alerts-timeline-row-%1").arg(i));
        node->setAccessibleName(timelineSpokenLabel(m_events[m_rows[i].eventIndex]));
        node->setGeometry(QRectF(0, top[i], width(), top[i + 1] - top[i]).toAlignedRect());
        node->show();
    }
    // Scrolling moves the viewport's content, not this body: follow the viewport.
    if (!m_watchedViewport)
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                // This is the area's content widget, the one QScrollArea moves to scroll, so its
                // move events announce a new view. While none is found, the next pass searches
                // again.
                m_watchedViewport = area->widget();
                if (m_watchedViewport)
                    m_watchedViewport->installEventFilter(this);
                break;
            }
}

} // namespace vo::alert_screens
