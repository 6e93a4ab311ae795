#pragma once

// The on-call board's sheets: the generic pickers (a choice, a text, a turn
// length, a step's wait, a chain's repeat, a chain target, a new step, a
// person, a time zone), the sheet that explains why something cannot be
// deleted, the confirmation that an edit would leave alarms reaching
// nobody, and the editors of rotations, their participants, a person's
// hours and a cover. No sheet writes: each returns what the user chose, or
// none when they cancelled or dismissed it, and the board view sends it.
// Every sheet is adaptive: a dialog on medium and large windows, a bottom
// sheet on compact ones.

#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/team/oncall_prompts.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vo {

// One row of a choice sheet.
template <typename T> struct OnCallChoice {
    QString label;
    std::optional<QString> detail;
    T value;
    bool attention = false;
};

struct OnCallChoiceRow {
    QString label;
    std::optional<QString> detail;
    bool attention = false;
    bool operator==(const OnCallChoiceRow &) const = default;
};

// The index of the row tapped, or none.
QCoro::Task<std::optional<int>> showOnCallChoiceAt(QWidget *context, std::vector<OnCallChoiceRow> rows,
                                                   QString title, std::optional<QString> note = std::nullopt,
                                                   std::optional<QString> emptyNote = std::nullopt);

template <typename T>
QCoro::Task<std::optional<T>> showOnCallChoice(QWidget *context, std::vector<OnCallChoice<T>> choices,
                                               QString title, std::optional<QString> note = std::nullopt,
                                               std::optional<QString> emptyNote = std::nullopt)
{
    std::vector<OnCallChoiceRow> rows;
    rows.reserve(choices.size());
    for (const OnCallChoice<T> &c : choices)
        rows.push_back({c.label, c.detail, c.attention});
    const std::optional<int> at =
        co_await showOnCallChoiceAt(context, std::move(rows), std::move(title), std::move(note),
                                    std::move(emptyNote));
    if (!at || *at < 0 || *at >= int(choices.size()))
        co_return std::nullopt;
    co_return choices[size_t(*at)].value;
}

// The entered text, trimmed and never empty.
QCoro::Task<std::optional<QString>> showOnCallTextEntry(QWidget *context, QString submitLabel,
                                                        QString fieldLabel, QString title,
                                                        QString initial = {},
                                                        std::optional<QString> note = std::nullopt);
// 1, 2, 3, 4, 6, 8 or 12.
QCoro::Task<std::optional<int>> showOnCallNumber(QWidget *context, std::function<QString(int)> labelOf);
QCoro::Task<std::optional<int>> showDelayPicker(QWidget *context, std::optional<qint64> current);
QCoro::Task<std::optional<int>> showRepeatPicker(QWidget *context, std::optional<qint64> current);

struct ChainTargetPick {
    QString id;
    ChainTargetKind kind = ChainTargetKind::person;
    QString label;
    bool operator==(const ChainTargetPick &) const = default;
};
struct NewChainStep {
    int delayMinutes = 0;
    ChainTargetKind kind = ChainTargetKind::person;
    QString targetId;
    QString targetLabel;
    bool operator==(const NewChainStep &) const = default;
};

// `excluded`: "schedule:<id>", "rotation:<id>", "user:<goalertUserId>".
QCoro::Task<std::optional<ChainTargetPick>> showChainTargetPicker(QWidget *context, QSet<QString> excluded,
                                                                  OnCallBoard board);
QCoro::Task<std::optional<NewChainStep>> showAddStepSheet(QWidget *context, OnCallBoard board,
                                                          int offeredDelay);
QCoro::Task<std::optional<BoardPerson>> showOnCallPersonPicker(QWidget *context,
                                                               std::vector<BoardPerson> candidates,
                                                               QString title,
                                                               std::optional<QString> note = std::nullopt);
QCoro::Task<std::optional<QString>> showOnCallTimeZonePicker(QWidget *context, QString current);
QCoro::Task<void> showCantDeleteSheet(QWidget *context, std::vector<CantDeleteRow> rows, QString title);
QCoro::Task<bool> confirmConsequence(QWidget *context, OnCallRefusal refusal, QString confirmLabel,
                                     QString siteName);

// ---- editors ----------------------------------------------------------------

struct RotationSettings {
    RotationCadence cadence = RotationCadence::weekly;
    QDateTime firstHandoffAt; // UTC
    bool handoffChanged = false;
    QString name;
    QStringList participants;
    int shiftLength = 1;
    QString timeZone;
    bool operator==(const RotationSettings &) const = default;
};
struct ParticipantsOrder {
    std::optional<QString> keepOnCall;
    QStringList orderedUserIds;
    bool operator==(const ParticipantsOrder &) const = default;
};
struct CoverRequest {
    QString addLabel;
    std::optional<QString> addUserId;
    QDateTime end;
    CoverIntent intent = CoverIntent::add;
    QString removeLabel;
    std::optional<QString> removeUserId;
    QDateTime start;
    bool operator==(const CoverRequest &) const = default;
};

QCoro::Task<std::optional<RotationSettings>> showRotationEditor(QWidget *context, QDateTime now,
                                                                std::vector<BoardPerson> people,
                                                                std::optional<BoardRotation> current =
                                                                    std::nullopt);
QCoro::Task<std::optional<ParticipantsOrder>> showParticipantsEditor(QWidget *context,
                                                                     std::vector<BoardPerson> people,
                                                                     BoardRotation rotation);
QCoro::Task<std::optional<HoursSet>> showHoursEditor(QWidget *context, QString person, QString schedule,
                                                     QString timeZone, std::vector<ScheduleRule> rules = {});
QCoro::Task<std::optional<CoverRequest>> showCoverSheet(QWidget *context, std::optional<BoardPerson> comingOff,
                                                        QDateTime now, std::vector<BoardPerson> people,
                                                        BoardSchedule schedule);

// The rules the sheets decide by, without widgets.
struct OnCallSheetRules {
    static std::vector<int> delayValues(std::optional<qint64> current);
    static std::vector<OnCallChoice<int>> repeatChoices(std::optional<qint64> current);
    static std::vector<OnCallChoice<ChainTargetPick>> chainTargetChoices(const QSet<QString> &excluded,
                                                                         const OnCallBoard &board);
    static std::vector<OnCallChoice<BoardPerson>> personChoices(const std::vector<BoardPerson> &people,
                                                                const QSet<QString> &notPaged = {});
    static QStringList timeZoneChoices(const QString &current); // "__other__" last
    struct Consequence {
        QString title;
        QString body;
        bool operator==(const Consequence &) const = default;
    };
    static Consequence consequence(const OnCallRefusal &refusal, const QString &siteName);
    static QString cantDeleteFooter(qsizetype rows);

    // Hours: a rule as a window of the editor (a rule without weekdays
    // opens with all seven days), a time-of-day text read and written.
    static HoursIntent _fromRule(const ScheduleRule &rule);
    static std::optional<QTime> _parse(const std::optional<QString> &text);
    static QString _wire(const QTime &time);
    static bool windowValid(bool allDay, const QTime &start, const QTime &end, const QStringList &days);
    static QString windowPreview(const QString &person, const QString &schedule, bool allDay, const QTime &start,
                                 const QTime &end, const QStringList &days);
    static QString hoursSummary(const QString &person, const QString &schedule,
                                const std::vector<HoursIntent> &windows);

    // Cover: the preset windows at now (read in the zone), and whether a request can be booked.
    struct Preset {
        QString label;
        QDateTime start;
        QDateTime end;
    };
    static std::vector<Preset> _windows(const QDateTime &now, const QTimeZone &zone);
    static bool coverValid(CoverIntent intent, bool hasOn, bool hasOff, const QDateTime &start,
                           const QDateTime &end, const QDateTime &now);
    static QString coverPreview(CoverIntent intent, const QString &schedule, const QString &onLabel,
                                const QString &offLabel, const QDateTime &start, const QDateTime &end,
                                const QDateTime &now);
    // The instant a picked local date and time stand for: a time the zone
    // skips is read as the same time past the change, run on by the hour
    // the clocks skip (1:42 AM becomes 2:42 AM), a repeated one as its first
    // occurrence.
    static QDateTime localInstant(const QDate &date, const QTime &time, const QTimeZone &zone);
    // For a picked time the zone skips, what it will be instead: "1:42 AM does
    // not exist on Sun 28 Mar, when the clocks go forward an hour at 1:00 AM:
    // it will be 2:42 AM."; none for a time that exists.
    static std::optional<QString> skippedTimeNote(const QDate &date, const QTime &time, const QTimeZone &zone);
};

// The prompts of the board view's runners, shown as these sheets.
std::shared_ptr<OnCallPrompts> makeOnCallSheetPrompts();

} // namespace vo
