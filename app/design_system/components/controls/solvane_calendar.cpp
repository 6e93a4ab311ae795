/*
 * Shows one month as a grid of days and lets the user move a chosen day within an optional range.
 * Keys, clicks and the month buttons all end in setSelectedDate, which clamps the day and derives
 * the shown month from it, so the chosen day is in view whatever moved it. Painting and hit
 * testing build the same cells and share cellRect, which keeps what is drawn and what can be
 * clicked aligned. Moving the day only repaints; the m_onChosen callback runs on Enter, Space or a
 * double click.
 */
#include "app/design_system/components/controls/solvane_calendar.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr char16_t kChevronLeft = 0xE06E;
// Six rows are needed when a long month starts late in the week: May 2027 starts on a Saturday, so
// 5 blanks and 31 days fill 36 cells, one more than five rows hold. Keeping six for shorter months
// gives the widget one height.
constexpr int kWeeks = 6;
constexpr double kWeekdayRow = 28;

QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

// An invalid end leaves that side open. The upper end is applied last, so it wins if the two ends
// are crossed.
QDate clampTo(const QDate &d, const QDate &first, const QDate &last)
{
    QDate out = d;
    if (first.isValid() && out < first)
        out = first;
    if (last.isValid() && out > last)
        out = last;
    return out;
}

bool inRange(const QDate &d, const QDate &first, const QDate &last)
{
    return (!first.isValid() || d >= first) && (!last.isValid() || d <= last);
}

const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

} // namespace

std::vector<CalendarDayCell> calendarMonthCells(const QDate &shown, const QDate &first, const QDate &last,
                                                const QDate &selected)
{
    std::vector<CalendarDayCell> cells;
    if (!shown.isValid())
        return cells;
    const QDate start = firstOfMonth(shown);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. 1 May 2027 is a Saturday, 6, so the grid
    // starts 5 days earlier, on Monday 26 April.
    const QDate gridStart = start.addDays(1 - start.dayOfWeek());
    cells.reserve(7 * kWeeks);
    for (int i = 0; i < 7 * kWeeks; ++i) {
        const QDate d = gridStart.addDays(i);
        // Comparing month numbers is enough, as 42 days cannot reach the same month of another
        // year.
        cells.push_back({d, d.month() == start.month(), inRange(d, first, last), d == selected});
    }
    return cells;
}

// A move past the range lands on its nearest end instead of being refused. A movement key pressed
// at the end therefore still returns a date, the unchanged one, and not none.
std::optional<QDate> calendarKeyMove(int key, const QDate &from, const QDate &first, const QDate &last)
{
    if (!from.isValid())
        return std::nullopt;
    QDate to;
    switch (key) {
    case Qt::Key_Left:
        to = from.addDays(-1);
        break;
    case Qt::Key_Right:
        to = from.addDays(1);
        break;
    case Qt::Key_Up:
        to = from.addDays(-7);
        break;
    case Qt::Key_Down:
        to = from.addDays(7);
        break;
    case Qt::Key_PageUp:
        // addMonths falls back to the last day of a shorter month: 31 March 2027 goes to 28
        // February.
        to = from.addMonths(-1);
        break;
    case Qt::Key_PageDown:
        to = from.addMonths(1);
        break;
    case Qt::Key_Home:
        // From a Wednesday, 3, this goes back 2 days to Monday; End goes forward 4 to Sunday.
        to = from.addDays(1 - from.dayOfWeek());
        break;
    case Qt::Key_End:
        to = from.addDays(7 - from.dayOfWeek());
        break;
    default:
        return std::nullopt;
    }
    return clampTo(to, first, last);
}

QString calendarMonthTitle(const QDate &month)
{
    if (!month.isValid())
        return {};
    return QString::fromLatin1(kMonths[month.month() - 1]) + u' ' + QString::number(month.year());
}

SolvaneCalendar::SolvaneCalendar(const QDate &first, const QDate &last, const QDate &selected, QWidget *parent)
    : ThemedWidget(parent), m_first(first), m_last(last)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Table);
    // setSelectedDate ignores an invalid date, which would leave no month to show, so some valid
    // day is always passed. It is still clamped: with only an upper end before 2000, the calendar
    // opens on that end.
    setSelectedDate(selected.isValid() ? selected : (first.isValid() ? first : QDate(2000, 1, 1)));
}

// Does not call m_onChosen, so code and arrow keys can move the day without choosing it.
void SolvaneCalendar::setSelectedDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_selected = clampTo(date, m_first, m_last);
    // Taken from the clamped day, not from the argument, so the month shown is the one that holds
    // the selection.
    m_month = firstOfMonth(m_selected);
    setAccessibleName(SolvaneFormats::weekdayAbbreviation(m_selected.dayOfWeek()) + u' ' +
                      SolvaneFormats::dayMonth(m_selected) + u' ' + QString::number(m_selected.year()));
    update();
}

// A month can be shown if at least one of its days is in range on the side being moved towards.
// With a range from 20 March 2027, April can go back, since 31 March is inside, but March cannot,
// since 28 February is not.
bool SolvaneCalendar::canShow(int step) const
{
    const QDate month = m_month.addMonths(step);
    if (step < 0)
        return !m_first.isValid() || month.addMonths(1).addDays(-1) >= m_first;
    return !m_last.isValid() || month <= m_last;
}

void SolvaneCalendar::showMonth(int step)
{
    // After this check, clamping cannot push the day out of the month asked for. With a range from
    // 20 March, going back from 5 April gives 5 March, which is raised to 20 March.
    if (!canShow(step))
        return;
    // The day keeps its number where the month has it, inside the range.
    setSelectedDate(m_selected.addMonths(step));
}

double SolvaneCalendar::cellSize() const
{
    return std::max(40.0, spacing().minTapTarget - 4);
}

QRectF SolvaneCalendar::headerRect() const
{
    return QRectF(0, 0, width(), cellSize());
}

// Sits over the first of the seven centred columns, as nextRect sits over the last. With cells of
// 44 in a width of 308 they start at 0 and 264.
QRectF SolvaneCalendar::prevRect() const
{
    const double c = cellSize();
    return QRectF(headerRect().center().x() - 3.5 * c, 0, c, c);
}

QRectF SolvaneCalendar::nextRect() const
{
    const double c = cellSize();
    return QRectF(headerRect().center().x() + 2.5 * c, 0, c, c);
}

// Index counts row by row from the top left. With cells of 44 in a width of 308, index 8 is the
// second row's second column: left 44, top 44 + 28 + 44 = 116. A wider widget keeps the grid
// centred.
QRectF SolvaneCalendar::cellRect(int index) const
{
    const double c = cellSize();
    const double left = width() / 2.0 - 3.5 * c;
    return QRectF(left + (index % 7) * c, c + kWeekdayRow + (index / 7) * c, c, c);
}

QSize SolvaneCalendar::sizeHint() const
{
    const double c = cellSize();
    return QSize(int(std::ceil(7 * c)), int(std::ceil(c + kWeekdayRow + kWeeks * c)));
}

// Gives none for blank cells and for days outside the range. A point on an edge shared by two
// cells goes to the earlier one if that day can be selected.
std::optional<QDate> SolvaneCalendar::dateAt(const QPointF &point) const
{
    const std::vector<CalendarDayCell> cells = calendarMonthCells(m_month, m_first, m_last, m_selected);
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].inMonth && cells[i].selectable && cellRect(int(i)).contains(point))
            return cells[i].date;
    return std::nullopt;
}

void SolvaneCalendar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);

    paintTextLine(p, headerRect(), t.titleSmall, calendarMonthTitle(m_month), c.textPrimary, Qt::AlignCenter,
                  scale);
    icons::paintIcon(p, prevRect(), kChevronLeft, 20, canShow(-1) ? c.textSecondary : c.textTertiary);
    icons::paintIcon(p, nextRect(), icons::chevronRight, 20, canShow(1) ? c.textSecondary : c.textTertiary);

    const double cs = cellSize();
    for (int d = 0; d < 7; ++d) {
        // Takes only the column from cellRect; the row lies between the header and the first week.
        const QRectF r(cellRect(d).left(), cs, cs, kWeekdayRow);
        paintTextLine(p, r, t.caption, SolvaneFormats::weekdayAbbreviation(d + 1), c.textTertiary, Qt::AlignCenter,
                      scale);
    }

    const std::vector<CalendarDayCell> cells = calendarMonthCells(m_month, m_first, m_last, m_selected);
    for (size_t i = 0; i < cells.size(); ++i) {
        const CalendarDayCell &cell = cells[i];
        if (!cell.inMonth)
            continue;
        const QRectF r = cellRect(int(i));
        const QRectF dot = r.adjusted(3, 3, -3, -3);
        QColor text = cell.selectable ? c.textPrimary : c.textTertiary;
        if (cell.selected) {
            paintRoundedBox(p, dot, dot.height() / 2, c.accent);
            text = c.onAccent;
            if (hasFocus()) {
                const BorderSide &ring = effects().focusBorder;
                const double w = std::max(ring.width, 2.0);
                // Grows the circle's rectangle by half the ring's width plus 1: at width 2 that is
                // 2 on each side, inside the 3 by which the circle is inset from its cell.
                const QRectF outer = dot.adjusted(-w / 2 - 1, -w / 2 - 1, w / 2 + 1, w / 2 + 1);
                paintRoundedBox(p, outer, outer.height() / 2, QColor(), ring.color, w);
            }
        }
        paintTextLine(p, r, cell.selected ? t.body.withWeight(600) : t.body, QString::number(cell.date.day()), text,
                      Qt::AlignCenter, scale);
    }
}

void SolvaneCalendar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (m_onChosen)
            m_onChosen(m_selected);
        event->accept();
        return;
    }
    // A movement key is accepted even when the day cannot move further, so it does not pass on to
    // the parent at the end of the range.
    if (const std::optional<QDate> to = calendarKeyMove(event->key(), m_selected, m_first, m_last)) {
        setSelectedDate(*to);
        event->accept();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void SolvaneCalendar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return ThemedWidget::mousePressEvent(event);
    // Any left press takes focus, also one on a blank cell, so the arrow keys work straight after
    // it.
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    if (prevRect().contains(at))
        showMonth(-1);
    else if (nextRect().contains(at))
        showMonth(1);
    else if (const std::optional<QDate> d = dateAt(at))
        setSelectedDate(*d);
    event->accept();
}

void SolvaneCalendar::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<QDate> d = dateAt(event->position());
    if (event->button() == Qt::LeftButton && d) {
        setSelectedDate(*d);
        if (m_onChosen)
            m_onChosen(*d);
        event->accept();
        return;
    }
    // Qt delivers the second press of a quick pair as a double click instead of a press. Handing
    // it on lets fast clicking on the month buttons move one month for each click.
    mousePressEvent(event);
}

void SolvaneCalendar::focusInEvent(QFocusEvent *event)
{
    ThemedWidget::focusInEvent(event);
    // The ring around the chosen day is painted only with focus, so gaining or losing it needs a
    // repaint.
    update();
}

void SolvaneCalendar::focusOutEvent(QFocusEvent *event)
{
    ThemedWidget::focusOutEvent(event);
    update();
}

} // namespace vo

#include "moc_solvane_calendar.cpp"
