#pragma once

// The THIS WEEK card of the on-call tab: per schedule and per day, today and
// the six days after, who is on call at what local hours, who is on call this
// moment and whether they can be reached, who is there by cover, and which
// days the board was not read for. A seven-column grid from 840 px of card
// body, else a list of today with the rest of the week behind a disclosure.
// Stateless: the week is derived each time the card is made.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_week.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

namespace vo {

class OnCallWeekCard final : public ThemedWidget {
public:
    OnCallWeekCard(OnCallBoard board, QDateTime now, bool weekOpen, std::function<void(bool)> onWeekOpen,
                   QWidget *parent = nullptr);

    // The grid from 28 + 7 × 26 spacing units of body width, else the list.
    static bool showsGrid(double bodyWidth, double unit);
    // "Today, Tue 14 Jan", "Wed 15 Jan".
    static QString _dayName(const OnCallWeek &week, int day);
    // "Not read after 3:00 PM".
    static QString _notReadAfter(const QDateTime &instant);
    static QString _spokenCell(const QString &schedule, const QString &day,
                               const std::optional<std::vector<WeekEntry>> &cell,
                               const std::optional<QDateTime> &notReadAfter);
    const OnCallWeek &week() const { return m_week; }
    // Whether the grid form is shown now.
    bool gridShown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    OnCallWeek m_week;
    QWidget *m_card;
    std::function<bool()> m_gridShown;
};

} // namespace vo
