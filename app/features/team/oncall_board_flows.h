#pragma once

// The board's cards and their edits: schedule cards with people's hours,
// shifts and cover (with Undo), rotation cards with their order strip, the
// escalation section with each policy's stepper, facts and timeline, and the
// flows that change them, each through the board view's runner. Bound as
// the board view's cards.

#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_modals.h"

#include <QCoroTask>
#include <QPointer>

namespace vo {

class SolvaneSnackHost;

class OnCallBoardFlows final : public OnCallBoardCards {
public:
    using View = QPointer<OnCallBoardView>;

    QWidget *weekCard(OnCallBoardView &, const OnCallBoard &, const QDateTime &now) override;
    QWidget *scheduleCard(OnCallBoardView &, const OnCallBoard &, const BoardSchedule &, const QDateTime &now) override;
    QWidget *rotationCard(OnCallBoardView &, const OnCallBoard &, const BoardRotation &, const QDateTime &now) override;
    QWidget *escalationSection(OnCallBoardView &, const OnCallBoard &, bool canEditChain, const QDateTime &now) override;
    static QWidget *policyBlock(OnCallBoardView &view, const View &self, const std::shared_ptr<const OnCallBoard> &shared,
                                const ChainPolicy &policy, bool canEditChain, bool busy, bool chainNote,
                                const QDateTime &now);
    std::function<void()> createSchedule(OnCallBoardView &, const OnCallBoard &) override;
    std::function<void()> createRotation(OnCallBoardView &, const OnCallBoard &) override;
    std::function<void()> repair(OnCallBoardView &, const OnCallBoard &, const OnCallRepair &) override;

    // ---- wording ----------------------------------------------------------
    static QString _coverConsequence(const CoverRequest &request, const BoardSchedule &schedule, const QDateTime &now);
    static QString _coverRefusalText(const OnCallRefusal &refusal, const QDateTime &now);
    static QString _stepSubtitle(const OnCallBoard &board, const ChainStep &step);
    // What handing the rotation to the participant does; the holder is said
    // to stop being paged only when the rotation pages them now.
    static QString handOverBody(const OnCallBoard &board, const BoardRotation &rotation,
                                const RotationParticipant &participant, const QDateTime &now);
    // The warning when pages would then reach nobody (they cannot be alerted,
    // or are not paged); empty otherwise.
    static QString handOverWarning(const OnCallBoard &board, const RotationParticipant &participant);
    // "Step now escalates after 5 minutes", "Main repeats 1 time", "Main no longer repeats".
    static QString repeatSuccess(const QString &policy, int count);
    // The wait offered when a step is added: the last step's, else 5.
    static int offeredDelay(const ChainPolicy &policy);

    // ---- flows (each stops when the view goes) ----------------------------
    static QCoro::Task<void> _personActions(View view, OnCallBoard board, BoardSchedule schedule, ScheduleTarget person);
    static QCoro::Task<void> _changeHours(View view, BoardSchedule schedule, ScheduleTarget person);
    static QCoro::Task<void> _addPersonToSchedule(View view, OnCallBoard board, BoardSchedule schedule);
    static QCoro::Task<void> _removePerson(View view, BoardSchedule schedule, ScheduleTarget person);
    static QCoro::Task<void> _createSchedule(View view);
    static QCoro::Task<void> _cover(View view, OnCallBoard board, BoardSchedule schedule, QDateTime now,
                                    std::optional<BoardPerson> comingOff);
    // Works after the view has gone.
    static QCoro::Task<void> _undoCover(QPointer<SolvaneSnackHost> messenger, reactive::Container *container,
                                        QString clientId, QString coverId, QString scheduleId);

    static QCoro::Task<void> _handOverTo(View view, std::shared_ptr<const OnCallBoard> board, BoardRotation rotation,
                                         RotationParticipant participant);
    static QCoro::Task<void> _editParticipants(View view, OnCallBoard board, BoardRotation rotation);
    static QCoro::Task<void> _rotationSettings(View view, OnCallBoard board, BoardRotation rotation, QDateTime now);
    static QCoro::Task<void> _createRotation(View view, OnCallBoard board, QDateTime now);

    static QCoro::Task<void> _stepActions(View view, OnCallBoard board, ChainPolicy policy, ChainStep step, int index);
    static QCoro::Task<void> _addStep(View view, OnCallBoard board, ChainPolicy policy);
    static QCoro::Task<void> _setStepDelay(View view, ChainPolicy policy, ChainStep step);
    static QCoro::Task<void> _setRepeat(View view, ChainPolicy policy);
    static QCoro::Task<void> _addStepTarget(View view, OnCallBoard board, ChainPolicy policy, ChainStep step);
    static QCoro::Task<void> _removeStepTarget(View view, ChainPolicy policy, ChainStep step);
    static QCoro::Task<void> _moveStep(View view, ChainPolicy policy, ChainStep step, int to);
    static QCoro::Task<void> _removeStep(View view, ChainPolicy policy, ChainStep step, int index);
};

} // namespace vo
