// The stand-in's alert rules name the overview panel that shows their signal,
// as a Grafana rule's dashboard link does, so that the client joins each firing
// alert to the reading it is about.

#include "sim/alerts/alert_book.h"
#include "sim/grafana/demo_dashboards.h"
#include "sim/plant/plant.h"

#include <gtest/gtest.h>

#include <QHash>

namespace vo::test {
namespace {

// Panel id to title over the overview, the members of collapsed rows included.
QHash<int, QString> overviewTitles(const sim::Site &site)
{
    QHash<int, QString> titles;
    const auto dash = sim::dashboardJson(site, sim::overviewUid(site));
    const auto take = [&](const boost::json::value &p) {
        const auto &o = p.get_object();
        const auto &t = o.at("title").get_string();
        titles.insert(int(o.at("id").get_int64()), QString::fromUtf8(t.data(), qsizetype(t.size())));
    };
    for (const auto &p : dash->at("panels").get_array()) {
        take(p);
        if (const auto *members = p.get_object().if_contains("panels"))
            for (const auto &m : members->get_array())
                take(m);
    }
    return titles;
}

TEST(StandInAlertRules, EachRuleNamesThePanelThatShowsItsSignal)
{
    sim::Plant plant(1);
    const sim::AlertBook book(
        plant, [] { return QDateTime::currentDateTimeUtc(); }, 1);
    const sim::AlertBook::SiteBook *north = book.site(QStringLiteral("north-works"));
    ASSERT_TRUE(north);
    const QHash<int, QString> titles = overviewTitles(*north->site);
    const struct {
        const char *rule;
        const char *panel;
    } cases[] = {
        {"Tank 2 level high", "Tank 2 level"},
        {"Tank 2 level above normal", "Tank 2 level"},
        {"Boiler 1 temperature high", "Boiler 1 temperature"},
        {"Pump 3 pressure elevated", "Pump 3 pressure"},
        // Panels titled otherwise, or folded into a collapsed row.
        {"Pump 1 pressure high", "Pump 1 discharge"},
        {"Boiler 2 temperature high", "Boiler 2 water"},
        {"Main flow high", "Main flow rate"},
        {"Site power demand high", "Site power draw"},
        {"Valve 3 fault", "Valve 3 state"},
    };
    for (const auto &c : cases) {
        const sim::AlertRule *rule = book.findRule(*north, QString::fromLatin1(c.rule));
        ASSERT_TRUE(rule) << c.rule;
        EXPECT_EQ(titles.value(rule->panelId), QString::fromLatin1(c.panel)) << c.rule;
    }
}

} // namespace
} // namespace vo::test
