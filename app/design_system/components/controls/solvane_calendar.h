#pragma once

// A month of days to choose one from, drawn with the theme: the month and
// year between the previous and next month buttons, the weekdays from Monday,
// and six weeks of days. The arrow keys move a day or a week, Page Up and
// Page Down a month, Home and End to the ends of the week; Enter and Space
// choose the day, as a double click does. Days outside the range are shown
// dimmed and cannot be reached.

#include "app/design_system/theme/themed_widget.h"

#include <QDate>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

struct CalendarDayCell {
    QDate date;
    bool inMonth = false;    // of the month shown (the others are left blank)
    bool selectable = false; // inside the range
    bool selected = false;
    bool operator==(const CalendarDayCell &) const = default;
};

// The 42 days, Monday first, of the six weeks that show the month of `shown`.
std::vector<CalendarDayCell> calendarMonthCells(const QDate &shown, const QDate &first, const QDate &last,
                                                const QDate &selected);
// Where the key moves the chosen day from `from`, kept inside the range (an
// invalid end is open); none for a key that moves nothing.
std::optional<QDate> calendarKeyMove(int key, const QDate &from, const QDate &first, const QDate &last);
// "March 2027".
QString calendarMonthTitle(const QDate &month);

class SolvaneCalendar final : public ThemedWidget {
    Q_OBJECT
public:
    SolvaneCalendar(const QDate &first, const QDate &last, const QDate &selected, QWidget *parent = nullptr);

    QDate selectedDate() const { return m_selected; }
    void setSelectedDate(const QDate &date);
    QDate minimumDate() const { return m_first; }
    QDate maximumDate() const { return m_last; }
    // The first of the month shown.
    QDate shownMonth() const { return m_month; }
    void showMonth(int step);
    // Enter, Space or a double click on a day.
    void setOnChosen(std::function<void(QDate)> onChosen) { m_onChosen = std::move(onChosen); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double cellSize() const;
    QRectF headerRect() const;
    QRectF prevRect() const;
    QRectF nextRect() const;
    QRectF cellRect(int index) const;
    std::optional<QDate> dateAt(const QPointF &point) const;
    bool canShow(int step) const;

    QDate m_first, m_last, m_selected, m_month;
    std::function<void(QDate)> m_onChosen;
};

} // namespace vo
