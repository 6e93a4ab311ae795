#pragma once

// A command's run from end to end as its card starts it, as a value the card
// only draws: the command's own sentence confirmed, the challenge bound to
// it, the second factor, the run sheet, and the catalogue read again after.
// The screens it shows over the card are handed in; every call to the
// backend is made here. One run at a time, from the press on.

#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/commands/commands_providers.h"
#include "app/features/stepup/stepup_challenge.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

// What a run shows over the card; each ends as its screen does.
struct CommandRunScreens {
    std::function<QCoro::Task<bool>(SolvaneConfirmSpec question)> confirm;
    // None: the user left the second factor.
    std::function<QCoro::Task<std::optional<StepUpResult>>(StepUpChallenge challenge, QString purpose)>
        stepUp;
    std::function<QCoro::Task<>(QString runId, SiteCommand command)> runSheet;
    // Setting up two-step verification, for a user without it; whether it was finished.
    std::function<QCoro::Task<bool>()> enrollment;
};

struct CommandRunState {
    bool active = false; // from a Run… press until its flow ends
    // The command whose run is being started, from its confirmation until
    // the second factor answered.
    std::optional<QString> startingId;
    QHash<QString, QString> notices; // by command id
    bool following = false;          // a read of the catalogue follows a run under way

    bool operator==(const CommandRunState &) const = default;
};

// A QObject only so that the calls it has under way can tell it is gone.
class CommandRunFlow final : public QObject {
public:
    // `watched`: whether the card keeps the catalogue alive, without which
    // there is nothing to read again.
    CommandRunFlow(reactive::Container &container, QString site, CommandRunScreens screens,
                   std::function<bool()> watched);

    const CommandRunState &state() const { return state_; }
    std::optional<QString> notice(const QString &commandId) const;
    // After every change of what the card shows (the notices, the command starting).
    std::function<void()> onChanged;

    // Whether the signed-in user may run a command that needs `floor`.
    bool mayRun(VoRole floor) const;

    // Runs `command` (none: the card no longer shows it) unless a run is under way.
    void run(std::optional<SiteCommand> command);
    // Reads the catalogue again, unless a read that follows a run is under way.
    void follow();
    // Two-step verification set up, then the catalogue read again whatever its outcome.
    void enroll();
    void setNotice(const QString &commandId, std::optional<QString> text);
    // Reads the catalogue again, while it is shown and watched.
    QCoro::Task<> reload();

private:
    static QCoro::Task<> runFlow(QPointer<CommandRunFlow> self, SiteCommand command);
    static QCoro::Task<> followFlow(QPointer<CommandRunFlow> self);
    static QCoro::Task<> enrollFlow(QPointer<CommandRunFlow> self);
    void changed();

    reactive::Container &container_;
    QString site_;
    CommandRunScreens screens_;
    std::function<bool()> watched_;
    CommandRunState state_;
};

} // namespace vo
