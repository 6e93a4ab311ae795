#pragma once

// Follows one command run from the backend's acceptance to its end, asking for
// it once a second with one request at a time: a banner with the run's state,
// when and by whom it started, an error line while its progress cannot be
// read, and one row per step.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/commands/command_step_rows.h"
#include "app/features/commands/site_command.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

namespace reactive {
class Container;
}
namespace async {
class TimerHandle;
}

namespace vo {

enum class RunBannerTone { primary, ok, warning, alarm };

struct RunBanner {
    QString text;
    RunBannerTone tone = RunBannerTone::primary;
    bool operator==(const RunBanner &) const = default;
};

// The banner for the run received last (none before the first answer).
RunBanner commandRunBannerFor(const std::optional<CommandRun> &run);

// A run any of whose steps ran only on the site's simulator.
bool isSimulatedRun(const CommandRun &run);

// " · by " and the requester's trimmed name, else e-mail; empty for neither.
QString commandRunRequesterPart(const CommandRun &run);

// "Started 9:05 AM · by Dana Whitfield", none without a start time.
std::optional<QString> commandRunStartLine(const CommandRun &run, const QTimeZone &zone);

class SolvaneButton;
class SolvaneModalBody;
class SolvaneTextLabel;

// Keys: "command-run-banner", "command-run-started", "command-run-error",
// "command-run-steps", "command-run-action".
class CommandRunSheet final : public ThemedWidget {
    Q_OBJECT
public:
    CommandRunSheet(reactive::Container &container, QString site, QString runId, std::optional<QString> label,
                    std::vector<CommandStep> steps, QWidget *parent = nullptr);
    ~CommandRunSheet() override;

    const std::optional<CommandRun> &run() const { return m_run; }
    const std::optional<QString> &progressError() const { return m_error; }
    bool isPolling() const { return bool(m_timer); }
    bool isFinal() const { return m_run && m_run->isFinal(); }
    // The sheet went (closed, dismissed): no poll runs or starts any more.
    void stop();

    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    static QCoro::Task<> poll(QPointer<CommandRunSheet> self);
    void tick();
    void show(CommandRun run);
    void showError(std::optional<QString> error);
    void sync();
    void syncRows();

    reactive::Container &m_container;
    QString m_site;
    QString m_runId;
    std::optional<QString> m_label;
    std::vector<CommandStep> m_steps;
    std::optional<CommandRun> m_run;
    std::optional<QString> m_error;
    std::shared_ptr<async::TimerHandle> m_timer;
    bool m_inFlight = false;
    bool m_stopped = false;

    SolvaneModalBody *m_body;
    SolvaneTextLabel *m_banner;
    SolvaneTextLabel *m_started;
    SolvaneTextLabel *m_errorLine;
    QWidget *m_rowsGap;
    QWidget *m_rowsBox;
    std::vector<CommandStepRow *> m_rows;
    SolvaneButton *m_action;
};

// Shows the sheet in the adaptive modal over `context`'s window and completes
// when it is closed; the run goes on at the site.
QCoro::Task<> showCommandRunSheet(QWidget *context, reactive::Container &container, QString runId,
                                  QString site, std::optional<QString> label = std::nullopt,
                                  std::vector<CommandStep> steps = {});

} // namespace vo
