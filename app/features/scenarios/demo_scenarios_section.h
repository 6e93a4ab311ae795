#pragma once

// The demo scenarios page: the board as up to three cards (Running,
// Available, Cooling down), a loading or failure row before the first board,
// and a stale row while refreshes fail.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/scenarios/scenario.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace async {
class TimerHandle;
}

namespace vo {

enum class ScenarioCardKind { running, available, cooling };

struct ScenarioGroups {
    ScenarioBoard board;
    QDateTime now;
    QList<Scenario> running, available, cooling;

    // Active requests (requested, running, recovering) run; others cool down
    // until their cooldown passes on the backend's clock; the rest are available.
    static ScenarioGroups of(const ScenarioBoard &board, const QDateTime &now);
    const QList<Scenario> &operator[](ScenarioCardKind kind) const;
    bool operator==(const ScenarioGroups &) const = default;
};

extern const reactive::Provider<std::optional<ScenarioGroups>> scenarioGroupsProvider;
extern const reactive::Provider<bool> scenarioBoardMissingProvider;
extern const reactive::Provider<bool> scenarioBoardLoadedProvider;
extern const reactive::Provider<bool> scenarioRunningCardProvider;
extern const reactive::Provider<bool> scenarioCoolingCardProvider;
extern const reactive::Provider<bool> scenarioBoardStaleProvider;

// The text of a failed load or write.
QString scenarioErrorText(const std::exception_ptr &error);

// The scenarios with a write in flight and the last write error of each, for
// every card of the page: a card appearing or going builds the section's
// cards again, and what they show of their writes goes on. Gone when no card
// shows it any more (the page was left).
struct ScenarioWriteMarks {
    QSet<QString> inFlight;
    QHash<QString, QString> errors;
    bool operator==(const ScenarioWriteMarks &) const = default;
};

class ScenarioWriteMarksNotifier final : public reactive::Notifier<ScenarioWriteMarks> {
public:
    ScenarioWriteMarks build() override { return {}; }
    // Marks the key in flight and forgets its earlier error.
    void begin(const QString &key);
    // Clears the mark; with an error, keeps it under the key's row.
    void end(const QString &key, std::optional<QString> error = std::nullopt);
};
extern const reactive::NotifierProvider<ScenarioWriteMarksNotifier> scenarioWriteMarksProvider;

class ScenarioRowView;

class DemoScenariosCard final : public ThemedWidget {
    Q_OBJECT
public:
    DemoScenariosCard(reactive::Container &container, ScenarioCardKind kind, QWidget *parent = nullptr);
    ~DemoScenariosCard() override;

    bool inFlight(const QString &key) const;
    std::optional<QString> errorFor(const QString &key) const;

private:
    friend class ScenarioRowView;
    void render();
    void syncTicker();
    void confirmTrigger(const Scenario &scenario);
    void runMutation(const QString &key, bool trigger, const QString &successText);

    reactive::Container &m_container;
    ScenarioCardKind m_kind;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QHash<QString, bool> m_expanded;
    std::shared_ptr<async::TimerHandle> m_ticker;
};

// Before the first board: loading, or the failure with its retry.
QWidget *demoScenariosLoadState(reactive::Container &container, QWidget *parent = nullptr);
// While refreshes fail after a good board: how old the board is, and the error.
QWidget *demoScenariosStaleRow(reactive::Container &container, QWidget *parent = nullptr);

} // namespace vo
