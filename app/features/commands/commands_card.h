#pragma once

// The overview's section through which a user runs plant commands: the
// site's commands, when each last ran and whether the user may run it, and a
// run from end to end (the command's own sentence confirmed, the challenge
// bound to it, the second factor, the run sheet), each command's history, and
// the way to set up two-step verification for a user without it.

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/commands/commands_providers.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace reactive {
class Container;
class WidgetSubscription;
} // namespace reactive
namespace async {
class TimerHandle;
}

namespace vo {

class CommandRunFlow;
class OverviewSectionHeader;

// "Never run", "Sending…", "Running now", "Confirming with the site…", or
// "Last run 5m ago · Succeeded · by Dana".
QString lastRunLine(const std::optional<CommandRun> &newest, const QDateTime &now);
// "Needs Manager or above to run".
QString commandRoleGateLine(VoRole floor);
// The reasons the card can word ("Needs the PLC tag · Site gateway not
// ready"), else "Not ready to run yet".
QString commandNotReadyLine(const QStringList &reasons);

class CommandsCard final : public ThemedWidget {
    Q_OBJECT
public:
    CommandsCard(reactive::Container &container, QString site, SolvaneFormFactor formFactor,
                 QWidget *parent = nullptr);
    ~CommandsCard() override;

    static QString runButtonKey(const QString &id) { return QStringLiteral("commands-run-") + id; }
    static QString historyKey(const QString &id) { return QStringLiteral("commands-history-") + id; }
    static QString notReadyKey(const QString &id) { return QStringLiteral("commands-not-ready-") + id; }
    static QString roleGateKey(const QString &id) { return QStringLiteral("commands-role-gate-") + id; }
    static QString rowKey(const QString &id) { return QStringLiteral("commands-row-") + id; }
    static QString noticeKey(const QString &id) { return QStringLiteral("commands-notice-") + id; }

    void setFormFactor(SolvaneFormFactor formFactor);
    const QString &site() const { return m_site; }
    // The command whose run is being started, from its confirmation until
    // the second factor answered; none while idle.
    const std::optional<QString> &startingId() const;
    std::optional<QString> notice(const QString &commandId) const;

    // Starts the run of a command as its Run… button does.
    void run(const QString &commandId);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    class Row;

    void watchCatalogue(bool visible);
    void refresh();
    void rebuild(const SiteCommandsSnapshot &snapshot);
    // Ages the last-run lines, and reads the catalogue again now and then
    // while a run it shows is under way: its end changes the line.
    void tick();
    void showLastRuns(const QDateTime &now);
    bool showsRunUnderWay() const;
    void syncRows();
    bool canRun(VoRole floor) const;
    void openHistory(const QString &commandId);
    void openEnrollment();

    reactive::Container &m_container;
    QString m_site;
    SolvaneFormFactor m_formFactor;
    std::optional<SiteCommandsSnapshot> m_shown;
    std::optional<VoClaims> m_shownClaims;
    std::shared_ptr<async::TimerHandle> m_ticker;
    int m_ticksSinceFollow = 0;
    // The runs the card starts: their state and their calls.
    CommandRunFlow *m_runs = nullptr;

    QPointer<reactive::WidgetSubscription> m_catalogueWatch;
    OverviewSectionHeader *m_header;
    QWidget *m_content;
    std::vector<Row *> m_rows;
};

} // namespace vo
