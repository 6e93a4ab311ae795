#pragma once

// The band under the shell header while an administrator views the app as
// someone else: who, with which role at the active site, whether actions are
// on, the minutes left and Stop. Beside it, what the whole application does
// when the session starts, switches, stops or expires.

#include "app/core/session/acting_as.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QHBoxLayout;

namespace async {
class TimerHandle;
class TimerSource;
}

namespace vo {

class SolvaneButton;
class SolvaneTextLabel;
enum class ActingStopOutcome;

// "Stopped viewing as <name> — the hour ran out."
QString actingExpiredMessage(const QString &displayName);
// "Anything you do will be attributed to you, not to <name>."
QString actingConfirmActionsBody(const QString &displayName);

// Asks before turning actions on (not before turning them off), then writes
// the change; a failure is shown on the snack bar. The view-as section's
// switch and the strip's chip share it.
QCoro::Task<> toggleActingActions(QPointer<QWidget> anchor, reactive::Container *container, bool allow);

// What a stop whose answer was lost leaves to tell about the backend's side
// of the session, none when there is nothing to tell.
std::optional<QString> actingStopNotice(ActingStopOutcome outcome, const QString &displayName);

// Stops the session (it ends here at once) and says on the snack bar when the
// backend may still hold it. The strip's Stop and the view-as section's share it.
QCoro::Task<> stopViewingAs(QPointer<QWidget> anchor, reactive::Container *container);

// What the application does at a change of the session: nothing for equal
// values or a change of flags only, nothing at a sign-out (the sign-in
// redirect takes over); otherwise it goes home ("/"), saying why on an expiry.
void handleActingAsTransition(QWidget *anchor, reactive::Container &container,
                              const std::optional<ActingAs> &previous, const std::optional<ActingAs> &next);

// Passes every change of the session to handleActingAsTransition while anchor lives.
void listenActingAsTransitions(reactive::Container &container, QWidget *anchor);

// The minutes left at now followed by " min left" ("60 min left").
QString viewAsMinutesLeft(const ActingAs &acting, const QDateTime &now);

// Every text of the minutes left redraws when their number changes, not on a
// minute of its own, so that the strip and Settings never disagree. Replaces
// the timer in tick (cancelling the previous one); none once nothing is left.
void redrawAtNextMinute(std::shared_ptr<async::TimerHandle> &tick, async::TimerSource &timers,
                        const std::optional<ActingAs> &acting, const QDateTime &now, std::function<void()> redraw);

class ActingAsActionsChip;

class ActingAsStrip final : public ThemedWidget {
    Q_OBJECT
public:
    explicit ActingAsStrip(reactive::Container &container, QWidget *parent = nullptr);
    ~ActingAsStrip() override;

    // The identity line as it reads (and is spoken), for tests.
    QString identityText() const;
    QString spokenText() const;
    bool controlsWrapped() const { return m_wrapped; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void render();
    void placeControls();

    reactive::Container &m_container;
    QBoxLayout *m_layout;
    QWidget *m_identity;
    QWidget *m_controls;
    ActingAsActionsChip *m_chip;
    SolvaneTextLabel *m_timeLeft;
    SolvaneButton *m_stop;
    bool m_wrapped = false;
    std::shared_ptr<async::TimerHandle> m_tick;
};

} // namespace vo
