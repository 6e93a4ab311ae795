// The stand-in's standing alarms and the rules fired by hand stand on their
// readings: each alarm's reading crossed into the rule's band at its onset,
// had stayed out of it for the hour before, and stands in it while the alarm
// does; a warning fires only in its band, below the critical limit.

#include "sim/alerts/alert_book.h"
#include "sim/plant/plant.h"

#include <gtest/gtest.h>

namespace vo::test {
namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kStart = 1'790'000'040'000; // a whole minute

bool inBand(const sim::Signal &signal, const sim::AlertRule &rule, double v)
{
    if (signal.kind == sim::Signal::Kind::valve)
        return v == double(sim::valveFault);
    return v >= rule.threshold && (!rule.below || v < *rule.below);
}

struct StandingPlant {
    qint64 now = kStart;
    sim::Plant plant{1, std::nullopt, kStart};
    sim::AlertBook book{plant, [this] { return QDateTime::fromMSecsSinceEpoch(now, Qt::UTC); }, 1};

    QStringList firingNames(const QString &slug) const
    {
        QStringList names;
        for (const sim::AlertBook::FiringAlert &a : book.firing(slug))
            names << a.rule->title;
        return names;
    }
};

TEST(DemoStandingAlarms, EachReadingCrossedIntoItsRulesBandAtItsAlarmsOnsetAndStandsThere)
{
    StandingPlant demo;
    int checked = 0;
    for (const sim::Site &site : demo.plant.sites()) {
        for (const sim::AlertBook::FiringAlert &alert : demo.book.firing(site.slug)) {
            const sim::Signal *signal = site.signal(alert.rule->tag);
            ASSERT_TRUE(signal);
            const qint64 onset = alert.state->startsAtMs;
            const std::string where = (site.slug + QStringLiteral(": ") + alert.rule->title).toStdString();
            // An hour out of the band, the minutes before the onset aside (the
            // crossing the rule fires on), then in it up to now.
            for (qint64 t = onset - 60 * kMinute; t <= onset - 3 * kMinute; t += kMinute)
                EXPECT_FALSE(inBand(*signal, *alert.rule, demo.plant.value(site, *signal, t)))
                    << where << " at " << (t - onset) / kMinute << " min";
            for (qint64 t = onset; t <= demo.now; t += kMinute)
                EXPECT_TRUE(inBand(*signal, *alert.rule, demo.plant.value(site, *signal, t)))
                    << where << " at " << (t - onset) / kMinute << " min";
            ++checked;
        }
    }
    // Tank 2, tank 3, boiler 1 and pump 3 stand on every site.
    EXPECT_GE(checked, 4 * int(demo.plant.sites().size()));
}

TEST(DemoStandingAlarms, AWarningFiresOnlyBelowItsCriticalLimit)
{
    StandingPlant demo;
    // Tank 2 stands past its alarm limit: its critical rule fires, its warning does not.
    const QStringList firing = demo.firingNames(QStringLiteral("north-works"));
    EXPECT_TRUE(firing.contains(QStringLiteral("Tank 2 level high"))) << firing.join(", ").toStdString();
    EXPECT_FALSE(firing.contains(QStringLiteral("Tank 2 level above normal")))
        << firing.join(", ").toStdString();

    // Fired by hand beside the critical alarm, the warning leaves the reading
    // where the critical one stands it.
    const sim::Site &site = *demo.plant.site(QStringLiteral("north-works"));
    const sim::Signal &tank = *site.signal(QStringLiteral("tank2_level"));
    ASSERT_EQ(demo.book.fire(site.slug, QStringLiteral("Tank 2 level above normal")),
              sim::AlertBook::Outcome::done);
    for (qint64 t = demo.now; t <= demo.now + 10 * kMinute; t += kMinute)
        EXPECT_GE(demo.plant.value(site, tank, t), tank.alarm);
}

TEST(DemoStandingAlarms, ARuleFiredByHandStandsItsReadingPastTheLimitAndAResolvedOneQuiet)
{
    StandingPlant demo;
    const QString slug = QStringLiteral("north-works");
    const sim::Site &site = *demo.plant.site(slug);
    const struct {
        const char *rule;
        const char *tag;
    } cases[] = {
        {"Main flow high", "main_flow"},
        {"Site power demand high", "site_power"},
        {"Valve 2 fault", "valve2_state"},
    };
    for (const auto &c : cases) {
        const sim::Signal &signal = *site.signal(QLatin1String(c.tag));
        const sim::AlertRule &rule = *demo.book.findRule(*demo.book.site(slug), QLatin1String(c.rule));
        ASSERT_NE(demo.book.fire(slug, rule.title), sim::AlertBook::Outcome::unknown) << c.rule;
        // From the moment it fires, and with its summary quoting it.
        for (qint64 t = demo.now; t <= demo.now + 30 * kMinute; t += kMinute)
            EXPECT_TRUE(inBand(signal, rule, demo.plant.value(site, signal, t))) << c.rule;
        const auto firing = demo.book.firing(slug);
        const auto it = std::find_if(firing.begin(), firing.end(),
                                     [&](const sim::AlertBook::FiringAlert &a) { return a.rule == &rule; });
        ASSERT_NE(it, firing.end()) << c.rule;
        EXPECT_TRUE(inBand(signal, rule, it->state->lastValue))
            << c.rule << " quotes " << it->state->lastValue;

        demo.now += 5 * kMinute;
        ASSERT_EQ(demo.book.resolve(slug, rule.title), sim::AlertBook::Outcome::done) << c.rule;
        for (qint64 t = demo.now + kMinute; t < demo.now + sim::AlertBook::kQuietAfterResolveMs; t += kMinute)
            EXPECT_FALSE(inBand(signal, rule, demo.plant.value(site, signal, t))) << c.rule;
        demo.now += kMinute;
    }
}

} // namespace
} // namespace vo::test
