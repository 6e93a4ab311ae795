#pragma once

// What the alerts screens' tests share: alerts built by a few fields, a fixed
// zone and day, breach records over readings with percent limits, and a
// container over providers the test sets by hand, shown in a themed window
// on a fake clock.

#include "app/core/sites/site.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/alert_screens/alert_list_structure.h"
#include "app/features/alerts/alert.h"
#include "app/features/alerts/alert_source.h"
#include "app/features/alerts/alert_timeline.h"
#include "app/features/overview/alarm_conditions.h"
#include "lib/reactive/reactive.h"
#include "tests/support/fake_clock.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vo::alert_screens::test {

// The zone texts are checked in: Europe/London.
const QTimeZone &testZone();
// 10:00 UTC on 4 March 2026 (10:00 in London), plus minutes.
QDateTime tenAm(int minutes = 0);

struct AlertShape {
    QString fingerprint;
    alerts::AlertSeverity severity = alerts::AlertSeverity::critical;
    bool acknowledged = false;
    bool goAlert = true; // a GoAlert id equal to the (numeric) fingerprint
    int startedMinutesAgo = 10;
    QString name = {};               // defaults to "Alert <fingerprint>"
    alerts::AlertLabels labels = {}; // defaults to alertname and equipment
};
alerts::Alert alertOf(const AlertShape &shape);
std::vector<alerts::Alert> alertsOf(const std::vector<AlertShape> &shapes);

// A breach of a percent panel (orange from 80, red from 90) at `value`, over
// a rising series of `samples` readings ending there.
BreachRecord breachOf(qint64 panelId, double value, const QString &title = QStringLiteral("Tank"),
                      int samples = 4);

// An alert source that records what is asked of it and may fail.
class RecordingAlertSource final : public alerts::AlertSource {
public:
    std::vector<alerts::Alert> *listed = nullptr;
    QStringList calls;
    std::exception_ptr failure;

    QCoro::Task<std::vector<alerts::Alert>> activeAlerts() override;
    QCoro::Task<> acknowledge(const alerts::Alert &alert) override;
    QCoro::Task<> silence(const alerts::Alert &alert, std::optional<QString> createdBy,
                          QDateTime until) override;
    QCoro::Task<> unsilence(const alerts::Alert &alert) override;
};

// A container over the providers the screen reads, with the values below,
// and a window to show widgets in.
struct ScreenRig {
    ScopedUiContext ui;
    vo::test::FakeClock clock{tenAm()};
    std::vector<alerts::Alert> alerts;
    std::vector<BreachRecord> breaches; // the unmatched ones the conditions give
    alerts::AlertTimeline history;
    QSet<QString> mutes;
    int muteReads = 0; // how often the user's mutes were read
    bool alertsFail = false;
    std::exception_ptr alertsFailure; // what a failing list throws: no answer, unless set
    bool primingVisible = false;   // the push priming card is asked for
    std::optional<Site> nudgeSite; // the push-site nudge's site
    std::shared_ptr<RecordingAlertSource> source = std::make_shared<RecordingAlertSource>();
    std::unique_ptr<reactive::Container> container;
    std::unique_ptr<QWidget> window;

    explicit ScreenRig(bool manager = true, std::vector<reactive::Override> more = {});
    ~ScreenRig();

    // The alert list, the conditions, the history and the push cards' providers read again.
    void refresh();
    // Lets queued work run.
    void settle();
};

} // namespace vo::alert_screens::test
