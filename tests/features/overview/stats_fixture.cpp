/*
 * Makes alarm conditions and snapshots from plain numbers and flags, and serves them to widgets
 * through two overridden providers. The overrides read the fixture's own members when they run, so
 * a test sets conditions or snapshot and then calls reload() to invalidate both providers. Placing
 * and reloading end in settle(), which alternates event delivery with container flushes.
 */
#include "tests/features/overview/stats_fixture.h"

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"
#include "tests/support/event_loop.h"

#include <QApplication>

namespace vo::overview::test {

AlarmConditionRow breachRow(bool critical, std::optional<bool> joinedAcknowledged)
{
    AlarmConditionRow r;
    r.critical = critical;
    if (joinedAcknowledged) {
        alerts::Alert a;
        a.alertname = QStringLiteral("Tank 2 level high");
        a.severity = critical ? alerts::AlertSeverity::critical : alerts::AlertSeverity::warning;
        a.acknowledged = *joinedAcknowledged;
        r.joined = a;
    }
    return r;
}

alerts::Alert criticalAlert(bool acknowledged)
{
    alerts::Alert a;
    a.alertname = QStringLiteral("Site power lost");
    a.severity = alerts::AlertSeverity::critical;
    a.acknowledged = acknowledged;
    return a;
}

AlarmConditions conditionsOf(std::vector<AlarmConditionRow> rows,
                             std::vector<alerts::Alert> unmatchedCritical, bool alertsUnavailable)
{
    AlarmConditions c;
    c.rows = std::move(rows);
    c.unmatchedCritical = std::move(unmatchedCritical);
    c.alertsUnavailable = alertsUnavailable;
    for (const AlarmConditionRow &r : c.rows) {
        // A critical row with no joined alert raises the flag but adds nothing to the count, as
        // there is no alert to acknowledge: breachRow(true, std::nullopt) alone gives
        // hasUnackedCritical true and unackedCount 0.
        if (r.critical && (!r.joined || !r.joined->acknowledged))
            c.hasUnackedCritical = true;
        // Counts warnings as well as criticals, unlike the flag above.
        if (r.joined && !r.joined->acknowledged)
            ++c.unackedCount;
    }
    for (const alerts::Alert &a : c.unmatchedCritical)
        if (!a.acknowledged) {
            c.hasUnackedCritical = true;
            ++c.unackedCount;
        }
    return c;
}

OverviewSnapshot snapshotOf(int freshCount, int panelCount, int settledCount, int failedCount,
                            bool withReading)
{
    OverviewSnapshot s;
    s.freshCount = freshCount;
    s.panelCount = panelCount;
    s.settledCount = settledCount;
    s.failedCount = failedCount;
    if (withReading) {
        auto r = std::make_shared<PanelReading>();
        r->health = HealthLevel::healthy;
        s.readings.insert(1, std::move(r));
    }
    return s;
}

void StatsWidgetTest::SetUp()
{
    loadBundledFonts();
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UiContext::current().setAnimationsDisabled(true);
    window = std::make_unique<QWidget>();
    window->resize(1400, 900);
    setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
    // Both lambdas hold this and return a fresh copy, so later edits to the members don't reach
    // widgets until a reload; an empty snapshot comes out as a null pointer.
    container = std::make_unique<reactive::Container>(std::vector<reactive::Override>{
        alarmConditionsProvider.overrideWith([this](reactive::Ref &) -> AlarmConditionsPtr {
            return std::make_shared<const AlarmConditions>(conditions);
        }),
        overviewSnapshotProvider.overrideWith([this](reactive::Ref &) -> OverviewSnapshotPtr {
            return snapshot ? std::make_shared<const OverviewSnapshot>(*snapshot) : OverviewSnapshotPtr();
        }),
    });
}

void StatsWidgetTest::TearDown()
{
    // The window goes first, taking the widgets placed in it while the container still exists;
    // settle() then drains and flushes what their removal left behind.
    window.reset();
    settle();
    container.reset();
    UiContext::current().setAnimationsDisabled(false);
    QApplication::processEvents();
}

const VorantisColors &StatsWidgetTest::colors() const
{
    return voColors(window.get());
}

void StatsWidgetTest::reload()
{
    container->invalidate(alarmConditionsProvider);
    container->invalidate(overviewSnapshotProvider);
    settle();
}

void StatsWidgetTest::settle()
{
    for (int i = 0; i < 3; ++i) {
        vo::test::drainEvents();
        if (container)
            container->flush();
    }
}

void StatsWidgetTest::place(QWidget *widget, int width)
{
    widget->setParent(window.get());
    widget->setGeometry(20, 20, width, widget->heightForWidth(width));
    widget->show();
    window->show();
    settle();
    // The first height was taken before the widget was shown and its events ran; it is asked for
    // again because either can change heightForWidth.
    widget->setGeometry(20, 20, width, widget->heightForWidth(width));
    settle();
}

} // namespace vo::overview::test
