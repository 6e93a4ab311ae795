#pragma once

// The past runs of one command, in the order the backend sends them: when it
// ran, how it ended, who started it and from where, each run opening to its
// steps.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/commands/site_command.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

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

// The runs worth listing: every one but those still pending, in order.
std::vector<CommandRun> historyRuns(const std::vector<CommandRun> &runs);
// "Succeeded · 3d ago", or the status word alone without a start time.
QString historyRunTitle(const CommandRun &run, const QDateTime &now);
// "by Dana · from Tessel"; none when there is nothing to say.
std::optional<QString> historyRunSubtitle(const CommandRun &run);

class SolvaneModalBody;
class HistoryRunList;

// Keys: "command-history-loading", "command-history-error",
// "command-history-empty", "command-history-list" and a row per run,
// "command-history-run-" + its id.
class CommandHistorySheet final : public ThemedWidget {
    Q_OBJECT
public:
    CommandHistorySheet(reactive::Container &container, QString site, SiteCommand command,
                        QWidget *parent = nullptr);
    ~CommandHistorySheet() override;

    // What a run's row does when tapped, by run id; false for a run without
    // steps or one not listed.
    bool setExpanded(const QString &runId, bool expanded);
    bool isExpanded(const QString &runId) const;
    // The runs listed, in order (none while loading or failed).
    std::vector<QString> listedRunIds() const;

    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refresh();
    void tick();
    void setContent(QWidget *content, const QString &kind);

    reactive::Container &m_container;
    QString m_site;
    SiteCommand m_command;
    SolvaneModalBody *m_body;
    QPointer<QWidget> m_content;
    QString m_contentKind;
    HistoryRunList *m_list = nullptr;
    std::shared_ptr<async::TimerHandle> m_ticker;
    int m_ticksSinceFollow = 0;
};

// Shows the sheet in the adaptive modal over `context`'s window and completes
// when it is closed. The history is read afresh each time.
QCoro::Task<> showCommandHistorySheet(QWidget *context, reactive::Container &container, SiteCommand command,
                                      QString site);

} // namespace vo
