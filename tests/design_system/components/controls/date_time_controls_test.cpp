// The date and time pickers' controls: a month drawn with the theme that the
// keys walk, and a time field that reads a time as it was typed.

#include "app/design_system/components/controls/solvane_calendar.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/controls/solvane_time_field.h"
#include "tests/design_system/components/controls/controls_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/snapshot.h"

#include <QLineEdit>
#include <QTest>

namespace vo::test {
namespace {

using DateTimeControls = ControlsTest;

// A row with std::nullopt stands for text that has to be refused outright, not rounded or clamped
// to the nearest time.
TEST(TypedTime, IsReadAsTyped)
{
    struct Case {
        const char *typed;
        std::optional<QTime> time;
    };
    // Bare digits take their last two as minutes, so "930" is 9:30 and "2145" is 21:45. With an AM
    // or PM mark the hour runs from 1 to 12: "12:05 AM" is 0:05, while "13:30 PM" and "0 am" are
    // refused. Without a mark the hour runs from 0 to 23, which lets "0:00" through and stops
    // "24:00". Minutes need two digits below 60.
    const Case cases[] = {
        {"1:30 AM", QTime(1, 30)},  {"1:30am", QTime(1, 30)},   {"1:30 a.m.", QTime(1, 30)},
        {"12:05 AM", QTime(0, 5)},  {"12:05 PM", QTime(12, 5)}, {"9 pm", QTime(21, 0)},
        {"930", QTime(9, 30)},      {"2145", QTime(21, 45)},    {"13:30", QTime(13, 30)},
        {"0:00", QTime(0, 0)},      {"7.15p", QTime(19, 15)},   {" 8:30  A ", QTime(8, 30)},
        {"13:30 PM", std::nullopt}, {"24:00", std::nullopt},    {"1:3", std::nullopt},
        {"1:60", std::nullopt},     {"", std::nullopt},         {"half past one", std::nullopt},
        {"1::30", std::nullopt},    {"12345", std::nullopt},    {"0 am", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseTypedTime(QString::fromUtf8(c.typed)), c.time) << c.typed;
}

TEST_F(DateTimeControls, ATimeTypedIntoTheFieldIsTheTimeItGives)
{
    auto *field = new SolvaneTimeField(QStringLiteral("time"), QStringLiteral("Time"), QTime(14, 30), window.get());
    window->show();
    EXPECT_EQ(field->field()->text(), QStringLiteral("2:30 PM"));
    QLineEdit *edit = field->field()->edit();
    edit->setFocus();
    // With the old text selected, the first key typed replaces "2:30 PM" instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1:30 AM"));
    EXPECT_EQ(edit->text(), QStringLiteral("1:30 AM")) << "typed as typed, not forced into a mask";
    EXPECT_EQ(field->time(), std::optional<QTime>(QTime(1, 30)));
    // Up adds a minute, 1:30 to 1:31, and Page Down takes off an hour, 1:31 to 0:31, both starting
    // from the time just typed.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(field->time(), std::optional<QTime>(QTime(1, 31)));
    QTest::keyClick(edit, Qt::Key_PageDown);
    EXPECT_EQ(field->time(), std::optional<QTime>(QTime(0, 31)));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("soon"));
    EXPECT_EQ(field->check(), std::nullopt);
    EXPECT_EQ(field->field()->errorText(), QStringLiteral("Enter a time like 9:30 AM or 21:30"));
    snapshot(window.get(), QStringLiteral("controls-time-field"));
}

TEST(CalendarMonth, ShowsSixWeeksFromMondayWithTheRangeMarked)
{
    // The month shown is March, the allowed range runs from 10 March to 2 April, and 28 March is
    // selected.
    const std::vector<CalendarDayCell> cells =
        calendarMonthCells(QDate(2027, 3, 28), QDate(2027, 3, 10), QDate(2027, 4, 2), QDate(2027, 3, 28));
    // Six weeks of seven days: 1 March plus 41 days is 11 April. The assertion stops the test
    // before front() and back() could touch an empty vector.
    ASSERT_EQ(cells.size(), 42u);
    EXPECT_EQ(cells.front().date, QDate(2027, 3, 1)) << "1 March 2027 is a Monday";
    EXPECT_EQ(cells.back().date, QDate(2027, 4, 11));
    // The search result is dereferenced without a check against end(), so ask only for dates
    // inside the 42 cells.
    const auto at = [&](const QDate &d) {
        return *std::find_if(cells.begin(), cells.end(), [&](const CalendarDayCell &c) { return c.date == d; });
    };
    // The flags after the date are in the shown month, in the range, and selected. 9 March is a
    // day too early for the range, and 1 April is in the range though outside the month.
    EXPECT_EQ(at(QDate(2027, 3, 9)), (CalendarDayCell{QDate(2027, 3, 9), true, false, false}));
    EXPECT_EQ(at(QDate(2027, 3, 28)), (CalendarDayCell{QDate(2027, 3, 28), true, true, true}));
    EXPECT_EQ(at(QDate(2027, 4, 1)), (CalendarDayCell{QDate(2027, 4, 1), false, true, false}));
    EXPECT_EQ(calendarMonthTitle(QDate(2027, 12, 3)), QStringLiteral("December 2027"));
}

TEST_F(DateTimeControls, TheKeysWalkTheCalendarInsideItsRange)
{
    struct Case {
        Qt::Key key;
        QDate from;
        QDate to;
    };
    const QDate first(2027, 3, 10), last(2027, 4, 30);
    // Up from 12 March would give 5 March and stops at the first allowed day, the 10th. Page Down
    // from 31 March gives 30 April because April is shorter; from 20 April it would pass the range
    // and stops at its end. Home and End go to the Monday and Sunday of the week.
    const Case cases[] = {
        {Qt::Key_Right, QDate(2027, 3, 28), QDate(2027, 3, 29)},
        {Qt::Key_Left, QDate(2027, 3, 28), QDate(2027, 3, 27)},
        {Qt::Key_Down, QDate(2027, 3, 28), QDate(2027, 4, 4)},
        {Qt::Key_Up, QDate(2027, 3, 12), QDate(2027, 3, 10)},
        {Qt::Key_PageDown, QDate(2027, 3, 31), QDate(2027, 4, 30)},
        {Qt::Key_PageUp, QDate(2027, 4, 20), QDate(2027, 3, 20)},
        {Qt::Key_Home, QDate(2027, 3, 28), QDate(2027, 3, 22)},
        {Qt::Key_End, QDate(2027, 3, 24), QDate(2027, 3, 28)},
        {Qt::Key_PageDown, QDate(2027, 4, 20), QDate(2027, 4, 30)},
    };
    auto *calendar = new SolvaneCalendar(first, last, QDate(2027, 3, 28), window.get());
    std::optional<QDate> chosen;
    calendar->setOnChosen([&](QDate d) { chosen = d; });
    window->show();
    calendar->setFocus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + std::to_string(c.key));
        calendar->setSelectedDate(c.from);
        QTest::keyClick(calendar, c.key);
        EXPECT_EQ(calendar->selectedDate(), c.to);
        EXPECT_EQ(calendar->shownMonth(), QDate(c.to.year(), c.to.month(), 1));
    }
    // Return reports the selected date, which is still the 30 April left by the last case;
    // reordering the cases changes this expectation.
    QTest::keyClick(calendar, Qt::Key_Return);
    EXPECT_EQ(chosen, std::optional<QDate>(QDate(2027, 4, 30)));
    calendar->setSelectedDate(QDate(2027, 3, 28));
    snapshot(window.get(), QStringLiteral("controls-calendar"));
}

} // namespace
} // namespace vo::test
