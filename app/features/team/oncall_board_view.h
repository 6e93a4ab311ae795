#pragma once

// The body of the "On call" and "Escalation" tabs of a site's team page: the
// site's on-call board and the user's rights there, one of the board's two
// sections, and the place every edit of the on-call setup starts from. The
// view outlives a switch between the two tabs (its host shows one view and
// changes only its section), so open lists, keys and a pending jump to the
// other tab survive it.
//
// The members named with a leading underscore are the frame's parts and
// runners that the board's cards build on (OnCallBoardCards): the header,
// the empty and unreadable cards, the write runner `_run` with its refusal
// protocol, the delete runner `_delete` with its rows, and the jumps.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/team/oncall_board.h"
#include "app/features/team/oncall_board_client.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_prompts.h"
#include "app/features/team/oncall_write_outcome.h"
#include "app/routing/app_screens.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace async {
class TimerHandle;
}

namespace vo {

class DeferredHeights;
class DeferredSlot;
class OnCallBoardView;
class StatusDot;
struct DeferredSlotInfo;
struct SettingRowParts;

enum class OnCallSection { onCall, escalation };

// "/team?tab=oncall", "/team?tab=escalation", "/team".
QString teamTabLocation(TeamTab tab);

// What one person on call now reads as on the on-call-now card.
struct OnCallNowReading {
    bool attention = false;
    QString detail;
    QString status;
    bool operator==(const OnCallNowReading &) const = default;
};
OnCallNowReading onCallNowReading(const BoardPerson &person, const OnCallBoard &board);

// The edit a coverage verdict's fix names, found on the board.
enum class OnCallRepairKind { addStep, addStepTarget, addPersonToSchedule };
struct OnCallRepair {
    OnCallRepairKind kind = OnCallRepairKind::addStep;
    QString policyId;
    QString stepId;
    QString scheduleId;
    bool operator==(const OnCallRepair &) const = default;
};

struct VerdictCopy {
    QString title;
    QString body;
    bool operator==(const VerdictCopy &) const = default;
};

// The card that a schedule id or a policy id names, once it is drawn.
class OnCallBoardKey {
public:
    void attach(QWidget *widget) { m_widget = widget; }
    QWidget *widget() const { return m_widget; }
    // Drawn in a window that is shown.
    bool attached() const;

private:
    QPointer<QWidget> m_widget;
};

// The cards and edit flows of the board's sections. The frame asks for each
// where it goes; a card that is not there (null) is left out, and an edit
// whose flow is not there (an empty function) is offered nowhere.
class OnCallBoardCards {
public:
    virtual ~OnCallBoardCards() = default;
    virtual QWidget *weekCard(OnCallBoardView &, const OnCallBoard &, const QDateTime & /*now*/)
    {
        return nullptr;
    }
    virtual QWidget *scheduleCard(OnCallBoardView &, const OnCallBoard &, const BoardSchedule &,
                                  const QDateTime & /*now*/)
    {
        return nullptr;
    }
    virtual QWidget *rotationCard(OnCallBoardView &, const OnCallBoard &, const BoardRotation &,
                                  const QDateTime & /*now*/)
    {
        return nullptr;
    }
    // The whole escalation section, header included.
    virtual QWidget *escalationSection(OnCallBoardView &, const OnCallBoard &, bool /*canEditChain*/,
                                       const QDateTime & /*now*/)
    {
        return nullptr;
    }
    virtual std::function<void()> createSchedule(OnCallBoardView &, const OnCallBoard &) { return {}; }
    virtual std::function<void()> createRotation(OnCallBoardView &, const OnCallBoard &) { return {}; }
    virtual std::function<void()> repair(OnCallBoardView &, const OnCallBoard &, const OnCallRepair &)
    {
        return {};
    }
};

extern const reactive::Provider<std::shared_ptr<OnCallBoardCards>> onCallBoardCardsProvider;

// The write of one run: the board client, the site's client id and the
// confirm flags, which the run raises as the backend asks for them.
using OnCallRunWrite = std::function<QCoro::Task<void>(std::shared_ptr<OrbendOnCallBoardClient>, QString,
                                                       bool confirm, bool confirmHandoff)>;

class OnCallBoardView final : public ThemedWidget {
    Q_OBJECT
public:
    // `go` opens a location; by default the application's router does.
    OnCallBoardView(reactive::Container &container, QString clientId, QString siteName, OnCallSection section,
                    SolvaneFormFactor formFactor, std::function<void(const QString &)> go = {},
                    QWidget *parent = nullptr);
    ~OnCallBoardView() override;

    const QString &clientId() const { return m_clientId; }
    const QString &siteName() const { return m_siteName; }
    OnCallSection section() const { return m_section; }
    void setSection(OnCallSection section);
    void setFormFactor(SolvaneFormFactor formFactor);
    reactive::Container &container() const { return m_container; }

    // Reads the board again ("Try again").
    void refresh();

    // ---- rules, without widgets -----------------------------------------
    // "Read 3m ago · next 14 days", "Read from the alerting system" without asOf.
    static QString _readStamp(const OnCallBoard &board, const QDateTime &now, bool withWindow = true);
    // Whether the read is stale at now (the grey dot) or fresh (green); none
    // without asOf. A board kept after the read that followed it failed
    // (`readAgainFailed`) is no fresh news, however recent its own read.
    static std::optional<bool> readIsStale(const OnCallBoard &board, const QDateTime &now,
                                           std::chrono::milliseconds staleAfter, bool readAgainFailed = false);
    // `siteUncovered`: nobody who is paged is on call at the site now, so a
    // sentence about the whole site holds. The board tells where the chain
    // goes after a step the verdict names.
    static VerdictCopy _verdictCopy(const CoverageVerdict &verdict, const QString &siteName, bool siteUncovered,
                                    const OnCallBoard &board);
    static bool siteUncovered(const OnCallBoard &board);
    static std::optional<OnCallRepair> _repairFor(const OnCallBoard &board, bool canEditChain, bool canManage,
                                                  bool busy, const CoverageVerdict &verdict);
    // "1 blocking · 2 warnings".
    static QString coverageSummary(const std::vector<CoverageVerdict> &verdicts);
    // The fold of verdicts 3 to n: "2 more warnings", "2 more · 1 blocking".
    static QString coverageMoreLabel(const std::vector<CoverageVerdict> &folded);

    // ---- for the board's cards -------------------------------------------
    bool busy() const { return m_state.busy; }
    // Why the viewer may not change anything now (the read-only gate's
    // reason), or none; the view draws itself again when it changes.
    std::optional<QString> actionsOff() const;
    TeamTab _tab() const;
    SolvaneFormFactor _tier() const { return m_formFactor; }
    bool _rotaOpen(const QString &scheduleId) const { return m_state.openShiftLists.contains(scheduleId); }
    void setRotaOpen(const QString &scheduleId, bool open);
    bool _weekOpen() const { return m_state.weekOpen; }
    void setWeekOpen(bool open);
    bool _coverageOpen() const { return m_state.coverageOpen; }
    OnCallBoardKey &scheduleKey(const QString &scheduleId);
    OnCallBoardKey &policyKey(const QString &policyId);

    QWidget *_header(const QString &stamp, QWidget *dot, const QString &title,
                     const QList<QWidget *> &actions = {});
    StatusDot *_readDot(const OnCallBoard &board, const QDateTime &now);
    QWidget *_unknownCard(std::function<void()> retry);
    QWidget *_emptyCard(const QString &heading, const QString &explanation, const QString &title);
    QWidget *_actions(const QList<QWidget *> &buttons);
    // In a scroll area, a slot on the page whose content is made when it
    // comes near the view, its height kept across rebuilds under its
    // key; else the content itself, made now (null if there is none), in a
    // holder of its own if `holder`.
    QWidget *_deferred(DeferredSlotInfo info, std::function<QWidget *()> build, bool holder = false);

    // Sends the write, answering the backend's refusals (a stale board is read
    // again and explained; a confirmation asked for is put to the user and
    // the write sent again with its flag, three sends at most), then shows
    // one outcome on the snack bar, or none when the user declines. When the
    // answer is lost, `effect` tells from the board read again whether the
    // write was made; it is never sent again for that.
    QCoro::Task<void> _run(QString actionLabel, OnCallRunWrite write, QString successText,
                           OnCallWriteEffect effect = {});
    // True when the user agrees to hand the pager over.
    QCoro::Task<bool> _confirmHandoff(OnCallRefusal refusal);
    // Confirms and sends a delete; explains what still depends on the item
    // when the backend refuses it for that. `gone` tells from the board read
    // again after a lost answer whether the item went.
    using CantDeleteRows = std::function<std::vector<CantDeleteRow>(const std::vector<DeleteBlocker> &)>;
    QCoro::Task<void> _delete(QString cantDeleteTitle, QString confirmTitle, CantDeleteRows rowsOf,
                              OnCallWrite remove, QString successText, OnCallWriteCheck gone = {});
    QWidget *_deleteRow(const Deletable &deletable, const QString &title, std::function<void()> action);
    // What the delete row says: "Can't delete yet" and by what, when blocked.
    static SettingRowParts _deleteRowParts(const Deletable &deletable, const QString &title);
    std::vector<CantDeleteRow> _dependentRows(const OnCallBoard &board,
                                              const std::vector<DeleteBlocker> &blockers);
    QCoro::Task<void> _deletePolicy(OnCallBoard board, ChainPolicy policy);
    QCoro::Task<void> _deleteRotation(OnCallBoard board, BoardRotation rotation);
    QCoro::Task<void> _deleteSchedule(OnCallBoard board, BoardSchedule schedule);

    // An action that brings the card the blocker names into view (switching
    // tabs when it is on the other one), or none.
    std::function<void()> _jumpTo(const OnCallBoard &board, const DeleteBlocker &blocker);
    bool hasPendingJump() const { return m_state.pendingJump.has_value(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    // The cards and flows set the busy flag around a cover and draw again.
    friend class OnCallBoardFlows;

    struct Jump {
        std::shared_ptr<OnCallBoardKey> key;
        TeamTab tab;
        bool operator==(const Jump &) const = default;
    };
    // What the view remembers between rebuilds.
    struct BoardState {
        bool busy = false;
        QSet<QString> openShiftLists;
        QSet<QString> seenSchedules;
        bool openByDefault = false;
        bool weekOpen = false;
        bool coverageOpen = false;
        QHash<QString, std::shared_ptr<OnCallBoardKey>> scheduleKeys;
        QHash<QString, std::shared_ptr<OnCallBoardKey>> policyKeys;
        std::optional<Jump> pendingJump;
        bool jumpAttemptScheduled = false;
        std::shared_ptr<DeferredHeights> heights;
    };

    // Where the keyboard focus was in the cards drawn last: the names (and
    // slot keys) from the widget up to the section, and which of the named
    // part's focusable widgets it was (-1: the part itself).
    struct FocusPlace {
        QStringList path;
        int ordinal = -1;
    };
    // What the user was looking at when the cards are drawn anew: after a
    // write, the part they acted on while it is in view, else the first
    // named part in view; and how far from the top of the scroll area's view
    // it stood.
    struct ScrollAnchor {
        OnCallSection section = OnCallSection::onCall;
        QStringList path; // the part's names up to the section
        QList<int> tops;  // where each of them stood in the view
    };
    void rebuild();
    // The stale note's tap: the board read again, and told when it fails again.
    void retryStale();
    // Hands the focus parked on the view back to the same place in the new cards.
    void restoreFocus();
    std::optional<ScrollAnchor> scrollAnchor(bool afterWrite) const;
    // Scrolls the new cards so that the pending anchor's part stands where it
    // stood, whatever grew or shrank above it.
    void keepAnchor();
    void setBusy(bool busy);
    void ageStamp();
    QWidget *sectionFor(const OnCallBoard &board, const OnCallRights &rights, const QDateTime &now);
    // The section under the row that says the board could not be read again.
    QWidget *withStaleNote(QWidget *section, std::function<void()> retry);
    QWidget *_onCallContent(const OnCallBoard &board, bool canEditChain, bool canManage,
                            const QDateTime &now);
    QWidget *_coverage(const OnCallBoard &board, bool canEditChain, bool canManage);
    QList<QWidget *> _coverageRows(const OnCallBoard &board, bool canEditChain, bool canManage,
                                   const std::vector<CoverageVerdict> &verdicts);
    QWidget *_verdictRow(const OnCallBoard &board, bool canEditChain, bool canManage,
                         const CoverageVerdict &verdict);
    QWidget *_onCallNow(const OnCallBoard &board);
    QWidget *scheduleGrid(const std::shared_ptr<const OnCallBoard> &board, const QDateTime &now);
    void _jump(TeamTab tab, std::shared_ptr<OnCallBoardKey> key);
    void _attemptPendingJump(Jump jump, int framesLeft = 10);
    void _scrollTo(const std::shared_ptr<OnCallBoardKey> &key);
    std::shared_ptr<OnCallPrompts> prompts() const;
    std::shared_ptr<OnCallBoardCards> cards() const;

    reactive::Container &m_container;
    QString m_clientId;
    QString m_siteName;
    OnCallSection m_section;
    SolvaneFormFactor m_formFactor;
    std::function<void(const QString &)> m_go;
    BoardState m_state;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_stamp;
    QPointer<StatusDot> m_dot;
    std::optional<OnCallBoard> m_stampBoard;
    std::optional<FocusPlace> m_parkedFocus;
    // Taken before the first of several redraws in one go, kept once they are laid out.
    std::optional<ScrollAnchor> m_pendingAnchor;
    // The named part the user last put the focus in (by click or key): the
    // one a write was started from. Its names up to the section.
    QStringList m_actedOn;
    OnCallSection m_actedOnSection = OnCallSection::onCall;
    // The board's writes that had ended when the cards were last drawn.
    quint64 m_writesDrawn = 0;
    bool m_stampWithWindow = true;
    bool m_readAgainFailed = false; // the board shown is the last known: its next read failed
    std::shared_ptr<async::TimerHandle> m_ticker;
    reactive::WidgetSubscription *m_boardWatch = nullptr;
    ControlAnimation m_scroll;
    int m_scrollFrom = 0;
    int m_scrollTarget = 0;
    QPointer<QScrollBar> m_scrollBar;
};

} // namespace vo
