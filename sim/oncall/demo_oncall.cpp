/*
 * Fills four demo sites of an on-call book with fixed users, rotations, schedules, escalation
 * policies and services. seedDemoOnCall looks up each site and hands it to its own seeding
 * function. That function sets up a GoAlertSeeder, adds the users first, and then uses the ids it
 * gets back in rotations, schedules and policies, since later things refer to earlier ones by id.
 * Ids come from fixed numbers, while dated things are reckoned from `now`, so hand-offs and blocks
 * fall near the present on every run. Users are appended but the other lists are assigned whole,
 * so a site should be seeded once.
 */
#include "lib/time/calendar.h"
#include "sim/oncall/oncall_book.h"

namespace sim {

using namespace oncall;

namespace {

// GoAlert-style UUIDs that stay the same from run to run: the site, the kind
// of thing (1 user, 2 schedule, 3 rotation, 4 policy, 5 step, 6 service, 7
// rule, 8 contact method) and a number.
QString goId(int site, int kind, int n)
{
    // The numbers are written in hex and padded with zeros: goId(1, 3, 2) gives
    // 5ca1ab01-0000-4003-8000-000000000002. The kind sits in its own group, so a user and a
    // schedule may share a number without sharing an id.
    return QStringLiteral("%1-0000-4%2-8000-%3")
        .arg(0x5ca1ab00 + site, 8, 16, QLatin1Char('0'))
        .arg(kind, 3, 16, QLatin1Char('0'))
        .arg(n, 12, 16, QLatin1Char('0'));
}

// Builds the parts of one site and numbers them as it goes. Use one seeder for a site: a second
// one with the same siteNo would count from 1 again and repeat ids.
struct GoAlertSeeder {
    GoAlertSite &site;
    // Must equal the site number written out in the goId calls of the same seeding function, or
    // its ids would carry two different site prefixes.
    int siteNo;
    // The three counters are raised before use, so the first id of a kind ends in 1. Inserting a
    // rule, step or method in the middle shifts the ids of those after it.
    int rules = 0;
    int steps = 0;
    int methods = 0;

    // The type text also serves as the method's name. The two flags are positional, disabled
    // first, so a method that is only pending passes false, true.
    GoContactMethod method(const char *type, const char *value, bool disabled = false, bool pending = false)
    {
        return {goId(siteNo, 8, ++methods),
                QString::fromLatin1(type),
                QString::fromLatin1(type),
                QString::fromLatin1(value),
                disabled,
                pending};
    }
    // Appends the user to the site and returns the new id for use in rotations and targets. The
    // caller picks n, which must be unique among the site's users.
    QString user(int n, const char *name, const char *email, QList<GoContactMethod> methods, const char *push,
                 bool demo = false)
    {
        GoUser u{goId(siteNo, 1, n), QString::fromUtf8(name),   QString::fromLatin1(email),
                 std::move(methods), QString::fromLatin1(push), demo};
        // Appended as a copy, so u.id can still be returned afterwards.
        site.users.append(u);
        return u.id;
    }
    // Days as "mon" … "sun"; none: the rule never fires.
    GoScheduleRule rule(const char *start, const char *end, const QStringList &days)
    {
        // A name's place here is its slot in weekdayFilter, sun 0 to sat 6, the same slots that
        // ruleWindows reads.
        static const QStringList sundayFirst{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
        GoScheduleRule r{goId(siteNo, 7, ++rules), QString::fromLatin1(start), QString::fromLatin1(end), {}};
        // {"sat"} sets slot 6 alone. The index is used unchecked, so days must be spelled exactly
        // as in the list above.
        for (const QString &d : days)
            r.weekdayFilter[size_t(sundayFirst.indexOf(d))] = true;
        return r;
    }
    // The delay is in minutes. Steps written in one braced list are built from left to right, so
    // their ids follow the order of the chain.
    GoEscalationStep step(int delay, QList<GoTarget> targets)
    {
        return {goId(siteNo, 5, ++steps), delay, std::move(targets)};
    }
};

// The order within these lists does not matter, as rule() turns each name into a slot.
const QStringList kEveryDay{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const QStringList kWeekdays{"mon", "tue", "wed", "thu", "fri"};
const QStringList kWeekend{"sat", "sun"};

// The three target helpers leave the last field, the label, empty. The board gets its labels from
// Reach::targetLabel instead.
GoTarget userTarget(const QString &id)
{
    return {QStringLiteral("user"), id, {}};
}
GoTarget scheduleTarget(const QString &id)
{
    return {QStringLiteral("schedule"), id, {}};
}
GoTarget rotationTarget(const QString &id)
{
    return {QStringLiteral("rotation"), id, {}};
}

// Covers the odd cases on purpose-built data: people with disabled or pending methods, a rota that
// names someone twice, a rotation of one, schedules without shifts, and a policy without steps.
void seedNorthWorks(GoAlertSite &site, const QDateTime &now)
{
    GoAlertSeeder seed{site, 1};
    const QTimeZone london("Europe/London"), newYork("America/New_York");
    // The contact methods are built before user() runs, so olivia's VOICE method gets number 1 and
    // her WEBHOOK number 2.
    const QString olivia =
        seed.user(1, "Olivia Operator", "operator@demo.vorantis.test",
                  {seed.method("VOICE", "+447700900456"), seed.method("WEBHOOK", "app")}, "receiving");
    const QString max =
        seed.user(2, "Max Manager", "manager@demo.vorantis.test",
                  {seed.method("SMS", "+447700900123"), seed.method("WEBHOOK", "app")}, "receiving");
    const QString ada =
        seed.user(3, "Ada Admin", "admin@demo.vorantis.test",
                  {seed.method("EMAIL", "admin@demo.vorantis.test"), seed.method("WEBHOOK", "app")}, "muted");
    // Has no contact methods and is flagged as a demo account, which puts its id in the board's
    // notPaged list.
    const QString demo = seed.user(4, "Demo account", "demo@vorantis.test", {}, "demo_account", true);
    // Unreachable: the number was switched off and no device receives push.
    const QString sam =
        seed.user(5, "Sam Night", "sam.night@north-works.example",
                  {seed.method("SMS", "+447700900311", true), seed.method("WEBHOOK", "app")}, "no_device");
    // Pending: the code sent to the number was never entered.
    const QString priya = seed.user(6, "Priya Pending", "priya.pending@north-works.example",
                                    {seed.method("SMS", "+447700900312", false, true)}, "unknown");
    // Two methods on one number, told apart by type and id.
    const QString jonas =
        seed.user(7, "Jonas Field", "jonas.field@north-works.example",
                  {seed.method("VOICE", "+447700900313"), seed.method("SMS", "+447700900313")}, "no_device");
    const QString lena = seed.user(
        8, "Lena Shift", "lena.shift@north-works.example",
        {seed.method("EMAIL", "lena.shift@north-works.example"), seed.method("WEBHOOK", "app")}, "receiving");

    // A hand-off tomorrow at 08:00 London time.
    GoRotation supervisors{
        goId(1, 3, 1),
        QStringLiteral("Supervisor week"),
        {},
        QStringLiteral("Europe/London"),
        QStringLiteral("weekly"),
        1,
        caltime::addCalendarDays(
            caltime::atWallClock(caltime::localDate(now, london).addDays(1), QTime(8, 0), london), -7,
            london),
        {max, ada, olivia},
        0};
    // Started a month ago; Jonas stands in it twice.
    GoRotation boiler{goId(1, 3, 2),
                      QStringLiteral("Boiler house rota"),
                      {},
                      QStringLiteral("Europe/London"),
                      QStringLiteral("daily"),
                      2,
                      caltime::atWallClock(caltime::localDate(now, london).addDays(-30), QTime(6, 0), london),
                      {jonas, lena, sam, jonas},
                      1};
    // One person: no hand-offs at all.
    GoRotation solo{goId(1, 3, 3),
                    QStringLiteral("Solo standby"),
                    {},
                    QStringLiteral("Europe/London"),
                    QStringLiteral("daily"),
                    1,
                    now.addDays(-3),
                    {sam},
                    0};
    // The supervisors' start lies seven days before tomorrow 08:00, so one weekly step lands on
    // that hand-off, from max to ada. The boiler rota's two-day turns reach today 06:00 after 15
    // steps; from then on lena, at index 1, holds the turn.
    site.rotations = {supervisors, boiler, solo};

    // Both rules end before they start, so they run past midnight: Friday's window ends on
    // Saturday at 06:00 New York time. The boiler rota changes hands by London time, and its turns
    // are cut to these windows.
    GoSchedule night{goId(1, 2, 1),
                     QStringLiteral("Night shift (New York)"),
                     {},
                     QStringLiteral("America/New_York"),
                     {{userTarget(jonas), {seed.rule("22:00", "06:00", kWeekdays)}},
                      {rotationTarget(boiler.id), {seed.rule("22:00", "06:00", kWeekend)}}},
                     {}};
    // Lena covers tomorrow night as a temporary block.
    const QDate tomorrowNy = caltime::localDate(now, newYork).addDays(1);
    // Taken from New York wall-clock times, so the block covers exactly tomorrow's 22:00 to 06:00
    // window and replaces whoever the rules would give.
    const QDateTime blockStart = caltime::atWallClock(tomorrowNy, QTime(22, 0), newYork);
    const QDateTime blockEnd = caltime::atWallClock(tomorrowNy.addDays(1), QTime(6, 0), newYork);
    // Must happen before the schedules are copied into the site below; a later change to `night`
    // would not reach the site.
    night.temporarySchedules.append({blockStart, blockEnd, {{lena, blockStart, blockEnd}}});
    // The rule from 00:00 to 00:00 spans the whole Saturday, so ada overlaps lena that day. The
    // rule for priya has no weekdays and gives no shift.
    GoSchedule day{goId(1, 2, 2),
                   QStringLiteral("Day shift (London)"),
                   {},
                   QStringLiteral("Europe/London"),
                   {{userTarget(max), {seed.rule("07:00", "19:00", kWeekdays)}},
                    {userTarget(lena), {seed.rule("07:00", "19:00", kWeekend)}},
                    {userTarget(ada), {seed.rule("00:00", "00:00", {"sat"})}},
                    {userTarget(priya), {seed.rule("09:00", "17:00", {})}}},
                   {}};
    // No targets at all, so this schedule yields no shifts unless a block or an override adds
    // some.
    GoSchedule weekend{
        goId(1, 2, 3), QStringLiteral("Weekend cover"), {}, QStringLiteral("Europe/London"), {}, {}};
    // Differs from the weekend schedule in that it does name a target, but the rule has no
    // weekdays, so it yields no shifts either.
    GoSchedule effluent{goId(1, 2, 4),
                        QStringLiteral("Effluent standby"),
                        {},
                        QStringLiteral("Europe/London"),
                        {{userTarget(jonas), {seed.rule("08:00", "16:00", {})}}},
                        {}};
    site.schedules = {night, day, weekend, effluent};

    GoEscalationPolicy main{goId(1, 4, 1), QStringLiteral("North Works main"), {}, 2, {}, false};
    // Delays of 5, 10 and 15 minutes. The last step pairs a Slack channel, the one target here
    // with a label of its own, with the schedule that has no targets.
    main.steps = {seed.step(5, {scheduleTarget(night.id), scheduleTarget(day.id)}),
                  seed.step(10, {rotationTarget(supervisors.id), rotationTarget(solo.id)}),
                  seed.step(15, {{QStringLiteral("slackChannel"), QStringLiteral("C04NWCTRL"),
                                  QStringLiteral("#nw-control-room")},
                                 scheduleTarget(weekend.id)})};
    // A policy with an empty chain, though a service below still points to it.
    GoEscalationPolicy dosing{goId(1, 4, 2), QStringLiteral("Chemical dosing"), {}, 0, {}, false};
    GoEscalationPolicy effluentPolicy{
        goId(1, 4, 3), QStringLiteral("Effluent pumps"), {}, 1, {seed.step(5, {scheduleTarget(effluent.id)})},
        false};
    // No service below refers to this policy, unlike the other four.
    GoEscalationPolicy draft{
        goId(1, 4, 4), QStringLiteral("Weekend draft"), {}, 0, {seed.step(10, {userTarget(lena)})}, false};
    // The last flag marks it as a fixture, and its single step targets the demo account alone.
    GoEscalationPolicy fixture{
        goId(1, 4, 5), QStringLiteral("Demo fixture"), {}, 0, {seed.step(1, {userTarget(demo)})}, true};
    site.policies = {main, dosing, effluentPolicy, draft, fixture};
    site.services = {{goId(1, 6, 1), QStringLiteral("North Works alarms"), main.id},
                     {goId(1, 6, 2), QStringLiteral("Dosing skid"), dosing.id},
                     {goId(1, 6, 3), QStringLiteral("Effluent pumps"), effluentPolicy.id},
                     {goId(1, 6, 4), QStringLiteral("Demo line"), fixture.id}};
}

// Takes no `now`, because nothing at this site is dated: there are no rotations and no temporary
// blocks.
void seedRiverPlant(GoAlertSite &site)
{
    GoAlertSeeder seed{site, 2};
    const QString olivia = seed.user(1, "Olivia Operator", "operator@demo.vorantis.test",
                                     {seed.method("VOICE", "+447700900456")}, "receiving");
    const QString tom = seed.user(
        2, "Tom Boiler", "tom.boiler@river-plant.example",
        {seed.method("SMS", "+447700900321"), seed.method("EMAIL", "tom@river-plant.example")}, "no_device");
    // The seven whole-day windows for tom touch at midnight and merge into one unbroken shift. On
    // weekdays olivia is on call beside him from 08:00 to 18:00, as shifts of different users are
    // never merged.
    GoSchedule house{goId(2, 2, 1),
                     QStringLiteral("Boiler house"),
                     {},
                     QStringLiteral("Europe/London"),
                     {{userTarget(tom), {seed.rule("00:00", "00:00", kEveryDay)}},
                      {userTarget(olivia), {seed.rule("08:00", "18:00", kWeekdays)}}},
                     {}};
    site.schedules = {house};
    GoEscalationPolicy main{
        goId(2, 4, 1), QStringLiteral("River Plant main"), {}, 1, {seed.step(10, {scheduleTarget(house.id)})},
        false};
    site.policies = {main};
    site.services = {{goId(2, 6, 1), QStringLiteral("River Plant alarms"), main.id}};
}

void seedHarbourDepot(GoAlertSite &site, const QDateTime &now)
{
    GoAlertSeeder seed{site, 3};
    const QString ada = seed.user(1, "Ada Admin", "admin@demo.vorantis.test",
                                  {seed.method("EMAIL", "admin@demo.vorantis.test")}, "muted");
    const QString olivia = seed.user(2, "Olivia Operator", "operator@demo.vorantis.test",
                                     {seed.method("VOICE", "+447700900456")}, "receiving");
    const QString hana = seed.user(3, "Hana Harbour", "hana.harbour@harbour-depot.example",
                                   {seed.method("SMS", "+447700900331")}, "no_device");
    const QTimeZone newYork("America/New_York");
    // Started ten days ago at 09:00, so the one hand-off since then was three days ago and the
    // next is in four days. Index 0 makes hana the current holder.
    GoRotation weekly{
        goId(3, 3, 1),
        QStringLiteral("Depot weekly"),
        {},
        QStringLiteral("America/New_York"),
        QStringLiteral("weekly"),
        1,
        caltime::atWallClock(caltime::localDate(now, newYork).addDays(-10), QTime(9, 0), newYork),
        {hana, olivia, ada},
        0};
    site.rotations = {weekly};
    // The two rules meet at 06:00 and 22:00, so the watch has no gap and no overlap.
    GoSchedule watch{goId(3, 2, 1),
                     QStringLiteral("Depot watch"),
                     {},
                     QStringLiteral("America/New_York"),
                     {{userTarget(hana), {seed.rule("22:00", "06:00", kEveryDay)}},
                      {userTarget(olivia), {seed.rule("06:00", "22:00", kEveryDay)}}},
                     {}};
    site.schedules = {watch};
    GoEscalationPolicy main{
        goId(3, 4, 1),
        QStringLiteral("Harbour main"),
        {},
        3,
        {seed.step(5, {scheduleTarget(watch.id)}), seed.step(15, {rotationTarget(weekly.id)})},
        false};
    site.policies = {main};
    site.services = {{goId(3, 6, 1), QStringLiteral("Fuel transfer"), main.id}};
}

// One demo account on call around the clock, behind a policy marked as a fixture.
void seedDemoSite(GoAlertSite &site)
{
    GoAlertSeeder seed{site, 4};
    const QString demo = seed.user(1, "Demo account", "demo@vorantis.test", {}, "demo_account", true);
    GoSchedule shift{goId(4, 2, 1),
                     QStringLiteral("Demo shift"),
                     {},
                     QStringLiteral("Europe/London"),
                     {{userTarget(demo), {seed.rule("00:00", "00:00", kEveryDay)}}},
                     {}};
    site.schedules = {shift};
    GoEscalationPolicy fixture{
        goId(4, 4, 1), QStringLiteral("Demo plant"), {}, 0, {seed.step(5, {scheduleTarget(shift.id)})}, true};
    site.policies = {fixture};
    site.services = {{goId(4, 6, 1), QStringLiteral("Demo plant alarms"), fixture.id}};
}

} // namespace

// A slug the book does not hold gives a null site and is skipped, so a plant with fewer sites can
// still be seeded. The book must be constructed first, since its constructor creates the sites.
void seedDemoOnCall(OnCallBook &book, const QDateTime &now)
{
    if (GoAlertSite *s = book.site(QStringLiteral("north-works")))
        seedNorthWorks(*s, now);
    if (GoAlertSite *s = book.site(QStringLiteral("river-plant")))
        seedRiverPlant(*s);
    if (GoAlertSite *s = book.site(QStringLiteral("harbour-depot")))
        seedHarbourDepot(*s, now);
    if (GoAlertSite *s = book.site(QStringLiteral("demo")))
        seedDemoSite(*s);
}

} // namespace sim
