/*
 * Builds the data and surroundings that alert screen tests run in. Small builders turn short
 * descriptions into alerts and breach records, all timed around one fixed morning, so expected
 * texts can be written out literally. A recording source notes each acknowledge, shelve and
 * unshelve call, and can be made to fail. The rig ties these together: its provider overrides read
 * its own fields, so a test changes a field, calls refresh() to have the providers built again,
 * and then looks at the widgets. The source shares the rig's alert list, so an acknowledgement
 * shows up after the next refresh.
 */
#include "tests/features/alert_screens/alert_screens_fixture.h"

#include "app/core/error/app_exception.h"
#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/push/push_state.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/alerts/alert_history.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/alerts/alert_provider.h"
#include "app/features/notify/push_site_nudge.h"
#include "app/features/overview/panel_reading.h"
#include "lib/json/reader.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>

namespace vo::alert_screens::test {

using alerts::Alert;

const QTimeZone &testZone()
{
    static const QTimeZone zone("Europe/London");
    return zone;
}

// A negative offset lies before ten: tenAm(-3) is 9:57. London is on UTC on this March date, so
// the instant also reads 10:00 AM in testZone().
QDateTime tenAm(int minutes)
{
    return QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc()).addSecs(60LL * minutes);
}

Alert alertOf(const AlertShape &shape)
{
    Alert a;
    a.fingerprint = shape.fingerprint;
    a.alertname = shape.name.isEmpty() ? QStringLiteral("Alert ") + shape.fingerprint : shape.name;
    a.severity = shape.severity;
    a.acknowledged = shape.acknowledged;
    a.startsAt = tenAm(-shape.startedMinutesAgo);
    a.summary = a.alertname + QStringLiteral(" summary");
    if (shape.goAlert) {
        bool numeric = false;
        // Only a fingerprint that parses as a number gives an id: "42" becomes 42, while a text
        // fingerprint leaves goAlertId unset even when the shape asks for GoAlert.
        const qint64 id = shape.fingerprint.toLongLong(&numeric);
        if (numeric)
            a.goAlertId = id;
    }
    // Labels in the shape replace the default pair as a whole, so a caller that passes its own
    // must include any equipment label it relies on. An empty set means the defaults; a test that
    // wants no labels clears them afterwards.
    a.labels =
        shape.labels.empty()
            ? alerts::AlertLabels{{QStringLiteral("alertname"), a.alertname},
                                  {QStringLiteral("equipment"), QStringLiteral("Pump ") + shape.fingerprint}}
            : shape.labels;
    return a;
}

std::vector<Alert> alertsOf(const std::vector<AlertShape> &shapes)
{
    std::vector<Alert> out;
    for (const AlertShape &s : shapes)
        out.push_back(alertOf(s));
    return out;
}

// Parses a real panel from JSON and resolves the reading through the app's own code, so limits and
// health follow from the thresholds: orange at 80, red at 90. A value of 91.5 therefore comes out
// critical, and 80 does not.
BreachRecord breachOf(qint64 panelId, double value, const QString &title, int samples)
{
    const std::string json =
        R"({"type": "stat", "id": )" + std::to_string(panelId) + R"(, "title": ")" + title.toStdString() +
        R"(", "gridPos": {"h": 4, "w": 4, "x": 0, "y": 0}, "fieldConfig": {"defaults": {"unit": "percent", )"
        R"("decimals": 1, "thresholds": {"mode": "absolute", "steps": [{"color": "green", "value": null}, )"
        R"({"color": "orange", "value": 80}, {"color": "red", "value": 90}]}}, "overrides": []}})";
    auto panel = std::make_shared<const Panel>(Panel::fromJson(json::Reader(json::parse(json))));
    std::vector<double> values;
    std::vector<qint64> times;
    for (int i = 0; i < samples; ++i) {
        // The series climbs by one per minute and ends on the given value at ten o'clock. For 91.5
        // and four samples it is 88.5, 89.5, 90.5, 91.5, at 9:57 to 10:00.
        values.push_back(value - (samples - 1 - i));
        times.push_back(tenAm(-samples + 1 + i).toMSecsSinceEpoch());
    }
    DataFrame frame;
    frame.fields.push_back(
        Field{QStringLiteral("time"), FieldType::time, Column::fromInt64s(times), std::nullopt});
    frame.fields.push_back(Field{QStringLiteral("value"), FieldType::number,
                                 Column::fromDoubles(values, std::vector<bool>(values.size(), false)),
                                 std::nullopt});
    static const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    BreachRecord b;
    // When nothing resolves, the reading stays null and the record is not critical.
    if (auto reading = overview::resolvePanelReading({frame}, *panel, theme))
        b.reading = std::make_shared<const overview::PanelReading>(std::move(*reading));
    b.critical = b.reading && b.reading->health == overview::HealthLevel::alarm;
    // Moved last, because resolving the reading above still uses the panel.
    b.panel = std::move(panel);
    return b;
}

QCoro::Task<std::vector<Alert>> RecordingAlertSource::activeAlerts()
{
    co_return listed ? *listed : std::vector<Alert>{};
}

QCoro::Task<> RecordingAlertSource::acknowledge(const Alert &alert)
{
    // Noted before the failure is thrown, so a failed attempt is recorded too.
    calls << QStringLiteral("ack ") + alert.fingerprint;
    if (failure)
        std::rethrow_exception(failure);
    // Changes the shared list in place, so the next read of the alerts returns this one as
    // acknowledged.
    if (listed)
        for (Alert &a : *listed)
            if (a.fingerprint == alert.fingerprint)
                a.acknowledged = true;
    co_return;
}

// Records the end time in ISO form and ignores the optional text. The listed alerts stay as they
// are; a test that needs a shelved alert sets that up itself.
QCoro::Task<> RecordingAlertSource::silence(const Alert &alert, std::optional<QString>, QDateTime until)
{
    calls << QStringLiteral("shelve ") + alert.fingerprint + u' ' + until.toString(Qt::ISODate);
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}

QCoro::Task<> RecordingAlertSource::unsilence(const Alert &alert)
{
    calls << QStringLiteral("unshelve ") + alert.fingerprint;
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}

ScreenRig::ScreenRig(bool manager, std::vector<reactive::Override> more)
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
    // The source points into the rig's own list instead of copying it, which is what lets
    // acknowledge() and activeAlertsProvider work on the same alerts.
    source->listed = &alerts;
    VoClaims claims;
    claims.roles = {{QStringLiteral("north-works"), manager ? VoRole::manager : VoRole::operatorRole}};
    vo::test::FakeClock *c = &clock;
    std::vector<reactive::Override> o{
        alerts::activeAlertsProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<std::vector<Alert>> {
            // A chosen exception is thrown only while alertsFail is set; without one, the failure
            // is a lost network connection.
            if (alertsFail && alertsFailure)
                std::rethrow_exception(alertsFailure);
            if (alertsFail)
                throw NetworkException(QStringLiteral("No network connection"));
            co_return std::vector<Alert>(alerts);
        }),
        overview::alarmConditionsProvider.overrideWith([this](reactive::Ref &ref) {
            // Watching the alerts makes the conditions follow them. While there is no value, they
            // are worked out from an empty list.
            const auto &listed = ref.watch(alerts::activeAlertsProvider);
            auto c = std::make_shared<overview::AlarmConditions>(overview::alarmConditionsOf(
                nullptr, listed.valueOrNull() ? *listed.valueOrNull() : std::vector<Alert>{}, std::nullopt));
            // The breach rows come straight from the test, whatever was worked out above.
            c->rows = breaches;
            return overview::AlarmConditionsPtr(std::move(c));
        }),
        alerts::alertHistoryProvider.overrideWith(
            [this](reactive::Ref &, QString) -> QCoro::Task<alerts::AlertTimeline> { co_return history; }),
        alerts::myAlertMutesProvider.overrideWith([this](reactive::Ref &) -> QCoro::Task<QSet<QString>> {
            // Counts each build of the provider, so a test can tell whether the mutes were read
            // again.
            ++muteReads;
            co_return mutes;
        }),
        alerts::alertSourceProvider.overrideWithValue(std::shared_ptr<alerts::AlertSource>(source)),
        activeSiteProvider.overrideWithValue(
            std::optional<Site>(Site{QStringLiteral("North Works"), QStringLiteral("north-works")})),
        voClaimsProvider.overrideWithValue(std::optional<VoClaims>(claims)),
        sessionStateProvider.overrideWithValue(reactive::AsyncValue<AuthState>::data(
            AuthState(Authenticated{QStringLiteral("id"), QStringLiteral("refresh"), tenAm(60),
                                    QStringLiteral("max"), QStringLiteral("max@north.example"), claims,
                                    std::nullopt}))),
        effectiveIdentityProvider.overrideWithValue(std::optional<EffectiveIdentity>(
            EffectiveIdentity{QStringLiteral("max@north.example"), std::nullopt, QStringLiteral("max")})),
        fleetStatusProvider.overrideWith(
            [](reactive::Ref &) -> QCoro::Task<FleetStatus> { co_return FleetStatus{}; }),
        freshnessClockProvider.overrideWithValue(FreshnessClock([c] { return c->now(); })),
        appTimersProvider.overrideWithValue(static_cast<async::TimerSource *>(c)),
        pushPrimingVisibleProvider.overrideWith([this](reactive::Ref &) { return primingVisible; }),
        pushSiteNudgeProvider.overrideWith([this](reactive::Ref &) { return nudgeSite; }),
    };
    for (auto &m : more)
        o.push_back(std::move(m));
    container = std::make_unique<reactive::Container>(std::move(o));
    window = std::make_unique<QWidget>();
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    window->resize(1000, 900);
}

// The order matters: the widgets go while the container they were given still exists, pending
// events run next, and the clock is retired last because the container's providers hold a pointer
// to it.
ScreenRig::~ScreenRig()
{
    window.reset();
    vo::test::drainEvents();
    container.reset();
    clock.retire();
}

// The overrides read the rig's fields only when built, so a changed field stays unseen until its
// provider is invalidated here. Values fixed at construction, such as the claims and the active
// site, do not change.
void ScreenRig::refresh()
{
    container->invalidate(alerts::activeAlertsProvider);
    container->invalidate(overview::alarmConditionsProvider);
    container->invalidate(alerts::alertHistoryProvider);
    container->invalidate(alerts::myAlertMutesProvider);
    container->invalidate(pushPrimingVisibleProvider);
    container->invalidate(pushSiteNudgeProvider);
    settle();
}

void ScreenRig::settle()
{
    // One pass can queue work for the next, as when loaded alerts cause the conditions that watch
    // them to be rebuilt, hence several passes.
    for (int i = 0; i < 4; ++i)
        vo::test::drainEvents();
}

} // namespace vo::alert_screens::test
