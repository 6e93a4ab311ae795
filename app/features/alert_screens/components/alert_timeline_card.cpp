/*
 * Lays out and paints the timeline card: a header with the event count and the range selector, a
 * note, a line for failed loading, and the body that draws the rows. Data enters through
 * setProps(), which updates the labels, hands the events to the body and measures again only if
 * something that affects heights has changed. One routine, arrange(), both computes the height and
 * places the children, so measuring and placing cannot drift apart. A range picked by the user
 * goes out through the onPreset callback, and the card changes its active range only when new
 * props arrive.
 */
#include "app/features/alert_screens/components/alert_timeline_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vo::alert_screens {

using alerts::HistoryPreset;

namespace {

// Painted by the card itself, in the space arrange() leaves to the left of the note.
constexpr char16_t kNoteGlyph = 0xE087;

} // namespace

namespace {

// "History" and the range selector, wrapping when narrow.
class TimelineRangeWrap final : public ThemedWidget {
public:
    // Both widgets are built without a parent; taking them as children here gives them an owner
    // and puts them in this widget's coordinates.
    TimelineRangeWrap(QWidget *word, QWidget *control, QWidget *parent)
        : ThemedWidget(parent), m_word(word), m_control(control)
    {
        setObjectName(QStringLiteral("alerts-history-range"));
        word->setParent(this);
        control->setParent(this);
        // The segments' rings stand out of the strip, which this hugs.
        acceptFocusRings(this);
    }

    // Lets the card try several widths before it places anything. A huge width such as 1e9 gives
    // the size on a single line.
    QSizeF sizeAt(double maxWidth) const { return wrap(maxWidth).size; }
    QSize sizeHint() const override { return sizeAt(1e9).toSize(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const WrapLayout w = wrap(width());
        m_word->setGeometry(w.rects[0].toAlignedRect());
        m_control->setGeometry(w.rects[1].toAlignedRect());
    }
    // This widget has no QLayout, so a child's changed size hint would stop here. The request is
    // passed on to the card, which then measures its header again.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest && parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
        return ThemedWidget::event(e);
    }

private:
    // Measures and places with the same computation. The word is always the first rectangle and
    // the control the second, the order resizeEvent() relies on.
    WrapLayout wrap(double maxWidth) const
    {
        const double s = spacing().xs;
        const QSize word = m_word->sizeHint();
        QSize control = m_control->sizeHint();
        // A selector wider than the space is held to it, so that it is not placed beyond the right
        // edge.
        control.setWidth(std::min<int>(control.width(), int(maxWidth)));
        control.setHeight(std::max(control.height(), m_control->minimumHeight()));
        return wrapLayout({QSizeF(word), QSizeF(control)}, maxWidth, 2 * s, s, false);
    }

    QWidget *m_word;
    QWidget *m_control;
};

// The history's own ids are kept, so the id that comes back from a selection can go straight to
// onPreset and the active id can be compared with the props.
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
    // Takes over the word and the selector, both created above without a parent.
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
    // Comes last because it touches the labels, the selector and the body, which must all exist by
    // then.
    setProps(std::move(props));
}

AlertTimelineCard::~AlertTimelineCard() = default;

const std::vector<TimelineRow> &AlertTimelineCard::rows() const
{
    return m_body->rows();
}

void AlertTimelineCard::setProps(AlertTimelineCardProps props)
{
    // Both comparisons need the old state, so they stand before the props are replaced.
    const bool newRange = props.preset.id != m_activeRange;
    const bool newFailure = props.historyFailed != m_props.historyFailed;
    m_props = std::move(props);
    const std::size_t n = m_props.events.size();
    // The text for zero events is set too, but the label is then hidden and arrange() leaves it
    // out of the header.
    m_count->setText(n == 1 ? QStringLiteral("1 event") : QString::number(n) + QStringLiteral(" events"));
    m_count->setVisible(n > 0);
    // The selector builds its segments again for each new active range.
    if (newRange) {
        m_activeRange = m_props.preset.id;
        m_range->setActiveId(m_props.preset.id);
    }
    // Reads the callback from m_props at the time of the click, so it calls the handler of the
    // latest props.
    m_range->setOnSelected([this](const TimeRangePreset &p) {
        if (m_props.onPreset)
            m_props.onPreset(p.id);
    });
    m_unavailable->setVisible(m_props.historyFailed);
    // Runs on every call, before the early return, since the body decides for itself whether its
    // rows changed. It gets a copy of the events because arrange() still asks m_props whether
    // there are any.
    const bool newRows = m_body->setContent(m_props.events, m_props.preset, m_props.now, m_props.compact);
    // The same rows, range and notes keep the card's heights: the list around
    // it is laid out again for every change of an alert.
    if (!newRows && !newRange && !newFailure)
        return;
    // A width of -1 marks an entry as unused.
    m_heights.fill({-1, 0});
    updateGeometry();
    // Not yet placed, the card has no width of its own: laying 2,000 rows out
    // at a made-up one would measure every row wrapped. Showing it resizes it.
    if (isVisible())
        arrange(width(), true);
}

// Walks down the card from top to bottom, adding up y, and returns the full height. With apply
// false it only measures; with apply true it also sets the children's geometries from the same
// figures.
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
    // The range keeps its one-line width while that fits, so it can share a line with the heading;
    // only a narrower card makes it wrap inside itself.
    const QSizeF rangeOneLine = static_cast<TimelineRangeWrap *>(m_range_wrap)->sizeAt(1e9);
    const QSizeF range = rangeOneLine.width() <= inner
                             ? rangeOneLine
                             : static_cast<TimelineRangeWrap *>(m_range_wrap)->sizeAt(inner);
    // Added last, so that rects.last() finds it whether or not the count comes before it.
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
    // Leaves room for the glyph that paintEvent() draws. With a 4 px unit, 14 px of glyph and a 6
    // px gap move the note 20 px right and make it 20 px narrower: 400 px of inner width leave
    // 380.
    const double noteX = x + glyph + 1.5 * s;
    const double noteW = std::max(0.0, inner - glyph - 1.5 * s);
    // Never lower than the glyph beside it, even if the text is shorter.
    const double noteH = std::max<double>(glyph, m_note->heightForWidth(int(noteW)));
    if (apply)
        m_note->setGeometry(QRectF(noteX, y, noteW, noteH).toAlignedRect());
    y += noteH;

    // The line takes up space only while it is shown; setProps() treats a change of this flag as a
    // reason to measure again.
    if (m_props.historyFailed) {
        y += s;
        const double h = m_unavailable->heightForWidth(int(inner));
        if (apply)
            m_unavailable->setGeometry(QRectF(x, y, inner, h).toAlignedRect());
        y += h;
    }
    y += 2 * s;
    // The costly step: at a width the body has not cached, this measures every row.
    const double bodyH = m_body->heightForWidth(int(inner));
    if (apply)
        m_body->setGeometry(QRectF(x, y, inner, bodyH).toAlignedRect());
    y += bodyH + inset;
    return std::ceil(y);
}

// Keeps the answers for the last two computed widths, newest first, because a layout tends to ask
// for its preferred width and its final one in turn. After 480 and 612 have been asked, both are
// answered without walking the rows.
int AlertTimelineCard::heightForWidth(int width) const
{
    for (const auto &[w, h] : m_heights)
        if (w == width)
            return h;
    const int h = int(arrange(width, false));
    // The newer entry moves down before it is overwritten; the older one is lost.
    m_heights[1] = m_heights[0];
    m_heights[0] = {width, h};
    return h;
}

QSize AlertTimelineCard::sizeHint() const
{
    // A nominal width, with the height that belongs to it.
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
        // The cached heights still count the old header, so they go before the parent layout is
        // told to ask again.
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
    // New fonts or spacing change every height, so nothing cached may survive into the arrangement
    // below.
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
    // Moved in by half a pixel so that a 1 px border falls on whole pixels instead of blurring
    // across two.
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, c.surface, c.border, elevation().hairlineWidth);
    paintTopHighlight(p, size(), radius, effects());
    const double s = spacing().xs;
    const double glyph = 3.5 * s;
    // The glyph takes its height from the note's current geometry, so it follows wherever
    // arrange() last placed the note.
    const QRect note = m_note->geometry();
    icons::paintIcon(p, QRectF(spacing().cardPadding, note.top() + 1, glyph, glyph), kNoteGlyph, glyph,
                     c.textSecondary);
}

} // namespace vo::alert_screens
