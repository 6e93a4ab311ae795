/*
 * Tests the Container with synchronous providers: how changes spread, when elements are built and
 * disposed, how families and overrides pick an element, and how errors travel. Providers are
 * constants that describe a build, while the state lives in the container, so tests can share
 * counterProvider and still start from 0. A change marks dependents as stale; they rebuild when
 * read, or in endTurn() if something listens. endTurn() also disposes elements that nothing holds
 * any longer, so build counts and exists() depend on where it is called.
 */
#include "lib/async/delay.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"
#include "tests/lib/reactive/end_turn.h"
#include "tests/support/fake_clock.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using reactive::AsyncValue;
using reactive::Container;
using reactive::Ref;

namespace {

class Counter : public reactive::Notifier<int> {
public:
    int build() override { return 0; }
    // Builds on the present state, so two calls in one turn add 2 even though dependents rebuild
    // once.
    void increment() { setState(state() + 1); }
    void set(int v) { setState(v); }
};

inline const auto counterProvider = reactive::NotifierProvider<Counter>("counterProvider");

struct Probe {
    int builds = 0;
    int disposes = 0;
};

} // namespace

TEST(Propagation, DependentsRebuildLazilyAndListenersHearOncePerTurn)
{
    Probe doubled, label;
    const auto doubledProvider = reactive::Provider<int>("doubledProvider", [&](Ref &ref) {
        ++doubled.builds;
        return ref.watch(counterProvider) * 2;
    });
    const auto labelProvider = reactive::Provider<QString>("labelProvider", [&](Ref &ref) {
        ++label.builds;
        return QString::number(ref.watch(doubledProvider));
    });

    Container c;
    std::vector<QString> heard;
    // Listening builds the label and, through it, doubled and the counter. Both build counts are 1
    // from here on.
    auto sub = c.listen(labelProvider, [&](const QString &v) { heard.push_back(v); });
    EXPECT_EQ(c.read(labelProvider), "0");
    EXPECT_TRUE(heard.empty()) << "listen does not fire for the current value unless asked";

    auto &counter = c.notifier(counterProvider);
    counter.increment();
    counter.increment();
    EXPECT_EQ(doubled.builds, 1) << "nothing rebuilds before it is read or the turn ends";
    endTurn();
    // The counter went from 0 to 2, so doubled gives 4 and the label "4". The step at 1 was never
    // built, and the listener doesn't hear of it.
    EXPECT_EQ(doubled.builds, 2);
    EXPECT_EQ(label.builds, 2) << "two changes in one turn: one pass";
    EXPECT_EQ(heard, std::vector<QString>{"4"});

    // A read in the middle of a turn sees the new value at once.
    counter.increment();
    // The read rebuilds the chain on the spot, 3 * 2 = 6, and the listener hears during that read.
    // The endTurn() below then finds nothing stale, which keeps the count at 3.
    EXPECT_EQ(c.read(labelProvider), "6");
    EXPECT_EQ(heard, (std::vector<QString>{"4", "6"}));
    endTurn();
    EXPECT_EQ(label.builds, 3);
}

TEST(Propagation, AnUnchangedValueStopsThePropagation)
{
    Probe parity, text;
    const auto parityProvider = reactive::Provider<bool>("parityProvider", [&](Ref &ref) {
        ++parity.builds;
        return ref.watch(counterProvider) % 2 == 0;
    });
    const auto textProvider = reactive::Provider<QString>("textProvider", [&](Ref &ref) {
        ++text.builds;
        return ref.watch(parityProvider) ? QStringLiteral("even") : QStringLiteral("odd");
    });
    Container c;
    int heard = 0;
    auto sub = c.listen(textProvider, [&](const QString &) { ++heard; });
    // From 0 to 2 parity is rebuilt but is true both times, so the rebuild stops there and text is
    // left alone.
    c.notifier(counterProvider).set(2); // parity stays "even"
    endTurn();
    EXPECT_EQ(parity.builds, 2);
    EXPECT_EQ(text.builds, 1) << "compared with ==, the unchanged parity spares its dependents";
    EXPECT_EQ(heard, 0);

    c.notifier(counterProvider).set(2); // same state: nobody hears
    endTurn();
    EXPECT_EQ(parity.builds, 2);

    // 3 % 2 is not 0, so parity turns false, and this time text and its listener follow.
    c.notifier(counterProvider).set(3);
    endTurn();
    EXPECT_EQ(text.builds, 2);
    EXPECT_EQ(heard, 1);
}

TEST(Propagation, InvalidationRebuildsOnTheNextReadAndRefListenEndsWithItsBuild)
{
    int builds = 0;
    const auto stampProvider = reactive::Provider<int>("stampProvider", [&](Ref &) { return ++builds; });
    std::vector<int> heardByBuild;
    const auto auditProvider = reactive::Provider<int>("auditProvider", [&](Ref &ref) {
        const int stamp = ref.watch(stampProvider);
        // Unlike watch, listen does not make the audit rebuild when the counter changes. The stamp
        // is captured by value, so each entry tells which build's listener was called.
        ref.listen(counterProvider, [&heardByBuild, stamp](int) { heardByBuild.push_back(stamp); });
        return stamp;
    });

    Container c;
    auto keep = c.listen(stampProvider, [](int) {}, false);
    c.invalidate(stampProvider);
    // Still 1: invalidating only marks the element. The read below makes build 2, and refresh
    // marks and rebuilds in one step, giving 3.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(c.read(stampProvider), 2) << "an invalidated provider rebuilds when read";
    EXPECT_EQ(c.refresh(stampProvider), 3);

    auto audit = c.listen(auditProvider, [](int) {});
    c.notifier(counterProvider).increment();
    // The audit's first build saw stamp 3. endTurn() rebuilds stamp as 4 and then the audit, so
    // the next increment is heard by the new listener alone; had the old one stayed, 3 would
    // appear twice.
    c.invalidate(stampProvider);
    endTurn();
    c.notifier(counterProvider).increment();
    EXPECT_EQ(heardByBuild, (std::vector<int>{3, 4})) << "the first build's listener ended with it";
}

TEST(Propagation, SelectNotifiesOnlyWhenTheSelectedPartChanges)
{
    struct Site {
        QString name;
        int alarms = 0;
        // Compares both fields, so raise() does change the site as a whole. It is the comparison
        // of the selected part that spares the title.
        bool operator==(const Site &) const = default;
    };
    class SiteNotifier : public reactive::Notifier<Site> {
    public:
        Site build() override { return {"Plant A", 0}; }
        void raise() { setState({state().name, state().alarms + 1}); }
        void rename(QString n) { setState({std::move(n), state().alarms}); }
    };
    const auto siteProvider = reactive::NotifierProvider<SiteNotifier>("siteProvider");
    int titleBuilds = 0;
    const auto titleProvider = reactive::Provider<QString>("titleProvider", [&](Ref &ref) {
        ++titleBuilds;
        // The dependency is on the name alone. Raising an alarm selects an equal name again and
        // causes no rebuild.
        return ref.watch(siteProvider.select([](const Site &s) { return s.name; })).toUpper();
    });

    Container c;
    std::vector<int> alarmsHeard;
    auto titleSub = c.listen(titleProvider, [](const QString &) {});
    auto alarmSub = c.listen(reactive::select(siteProvider, [](const Site &s) { return s.alarms; }),
                             [&](int a) { alarmsHeard.push_back(a); });
    c.notifier(siteProvider).raise();
    c.notifier(siteProvider).raise();
    endTurn();
    EXPECT_EQ(titleBuilds, 1);
    // Both steps are heard, because this subscription follows the notifier's own state and not a
    // value derived from it, where two changes in one turn are heard as one.
    EXPECT_EQ(alarmsHeard, (std::vector<int>{1, 2}));

    c.notifier(siteProvider).rename("Plant B");
    endTurn();
    EXPECT_EQ(titleBuilds, 2);
    EXPECT_EQ(c.read(titleProvider), "PLANT B");
    // The rename selects alarms as 2 again, equal to the last value, so there is no third entry.
    EXPECT_EQ(alarmsHeard.size(), 2u);
}

TEST(Lifetime, UnwatchedElementsAreDisposedAtTheEndOfTheTurn)
{
    Probe p;
    const auto itemProvider = reactive::Provider<int>("itemProvider", [&](Ref &ref) {
        ++p.builds;
        ref.onDispose([&] { ++p.disposes; });
        return 1;
    });
    const auto parentProvider =
        reactive::Provider<int>("parentProvider", [&](Ref &ref) { return ref.watch(itemProvider) + 1; });

    Container c;
    // A plain read keeps it for the rest of the turn only.
    EXPECT_EQ(c.read(itemProvider), 1);
    EXPECT_EQ(c.read(itemProvider), 1);
    EXPECT_EQ(p.builds, 1);
    EXPECT_TRUE(c.exists(itemProvider));
    endTurn();
    EXPECT_FALSE(c.exists(itemProvider));
    EXPECT_EQ(p.disposes, 1);

    // Watched through a listened dependent: alive while the listener is.
    auto sub = c.listen(parentProvider, [](int) {});
    endTurn();
    EXPECT_TRUE(c.exists(itemProvider));
    // Closing leaves the element in place until the turn ends, so the subscription taken next
    // finds it still there. That is why disposes stays at 1 after the endTurn() below.
    sub.close();
    // Losing the last listener and re-gaining one in the same turn keeps it.
    sub = c.listen(parentProvider, [](int) {});
    endTurn();
    EXPECT_EQ(p.disposes, 1);
    sub.close();
    EXPECT_TRUE(c.exists(parentProvider)) << "disposal waits for the end of the turn";
    endTurn();
    EXPECT_FALSE(c.exists(parentProvider));
    EXPECT_FALSE(c.exists(itemProvider)) << "the dependency goes with its last dependent";
    // One disposal from the plain read at the start and one from the end of the watched element.
    EXPECT_EQ(p.disposes, 2);
    EXPECT_EQ(c.elementCount(), 0);
}

TEST(Lifetime, KeepAliveCancelAndResume)
{
    std::vector<QString> log;
    // Declared outside the builder so that the test can close the link later. The build sets it,
    // so it is usable once the provider has been listened to or read.
    reactive::KeepAliveLink link;
    const auto cachedProvider = reactive::Provider<int>("cachedProvider", [&](Ref &ref) {
        link = ref.keepAlive();
        ref.onCancel([&] { log.push_back("cancel"); });
        ref.onResume([&] { log.push_back("resume"); });
        ref.onDispose([&] { log.push_back("dispose"); });
        return 5;
    });
    // Keep-alive belongs to the declaration here, with no link to close, so the element survives
    // the turn after a plain read.
    const auto serviceProvider = reactive::Provider<int>("serviceProvider", [](Ref &) { return 9; }).keepAlive();

    Container c;
    auto sub = c.listen(cachedProvider, [](int) {});
    c.read(serviceProvider);
    sub.close();
    endTurn();
    EXPECT_TRUE(c.exists(cachedProvider)) << "kept alive by its link";
    EXPECT_TRUE(c.exists(serviceProvider)) << "declared keep-alive";
    sub = c.listen(cachedProvider, [](int) {});
    // cancel came when the last listener left and resume when a new one joined. No dispose lies
    // between them, as the link held the element.
    EXPECT_EQ(log, (std::vector<QString>{"cancel", "resume"}));
    sub.close();
    // The listener and the link each hold the element, so both must be closed before endTurn()
    // disposes it.
    link.close();
    endTurn();
    EXPECT_FALSE(c.exists(cachedProvider));
    EXPECT_EQ(log.back(), "dispose");
}

TEST(Lifetime, ARebuildRunsThePreviousBuildsCleanUpFirst)
{
    std::vector<QString> log;
    const auto watcherProvider = reactive::Provider<int>("watcherProvider", [&](Ref &ref) {
        const int n = ref.watch(counterProvider);
        log.push_back(QStringLiteral("build %1").arg(n));
        // Captures n by value so that the clean-up names the build it belongs to. A new build
        // watches 1 while the clean-up of the old one still logs 0.
        ref.onDispose([&log, n] { log.push_back(QStringLiteral("dispose %1").arg(n)); });
        return n;
    });
    {
        Container c;
        auto sub = c.listen(watcherProvider, [](int) {});
        c.notifier(counterProvider).increment();
        endTurn();
        EXPECT_EQ(log, (std::vector<QString>{"build 0", "dispose 0", "build 1"}));
    }
    EXPECT_EQ(log.back(), "dispose 1") << "the container's end disposes everything";
}

TEST(Lifetime, WidgetSubscriptionsEndWithTheWidget)
{
    Container c;
    // A QWidget needs a QApplication, so the test program must have made one before this runs.
    auto *widget = new QWidget;
    std::vector<int> seen;
    // The subscription is a child object of the widget, and Qt deletes children with their parent.
    // That is how it ends without being closed. It also reports the current value at once, which
    // Container::listen does not do by default.
    auto *sub = reactive::listen(c, counterProvider, widget, [&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, std::vector<int>{0}) << "a widget gets the current value at once";
    EXPECT_EQ(sub->parent(), widget);
    c.notifier(counterProvider).increment();
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    delete widget;
    endTurn();
    EXPECT_FALSE(c.exists(counterProvider));

    // A widget that outlives the container is harmless too.
    auto *late = new QWidget;
    {
        // c2 is destroyed at the end of this scope while the widget still owns a subscription to
        // it; deleting the widget then deletes that subscription with its container gone.
        Container c2;
        reactive::listen(c2, counterProvider, late, [](int) {});
    }
    delete late;
}

// A family finds the element for an argument by equality and hash, so two separately made keys
// with the same slug and panel lead to the same element.
struct Key {
    QString slug;
    int panel = 0;
    bool operator==(const Key &) const = default;
};
// Must agree with ==: equal keys need equal hashes. A field compared but not hashed only costs
// collisions, while one hashed but not compared would break lookup. It stands in Key's own
// namespace so that argument-dependent lookup finds it.
inline size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.slug, k.panel); }

TEST(Families, OneElementPerArgumentAndWholeFamilyInvalidation)
{
    int builds = 0;
    const auto panelTitleProvider = reactive::Family<QString, Key>(
        "panelTitleProvider", [&](Ref &ref, Key key) {
            ++builds;
            return QStringLiteral("%1/%2").arg(key.slug).arg(key.panel);
        });
    Container c;
    auto a = c.listen(panelTitleProvider({"plant-a", 1}), [](const QString &) {});
    auto b = c.listen(panelTitleProvider({"plant-a", 2}), [](const QString &) {});
    EXPECT_EQ(c.read(panelTitleProvider({"plant-a", 1})), "plant-a/1");
    EXPECT_EQ(c.read(panelTitleProvider({"plant-a", 2})), "plant-a/2");
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(panelTitleProvider.liveCount(c), 2);

    // Invalidating the family rebuilds both members, 2 + 2 = 4 builds; naming one argument below
    // rebuilds that member only, which makes 5.
    c.invalidate(panelTitleProvider);
    endTurn();
    EXPECT_EQ(builds, 4) << "listened members rebuild in this turn's flush";
    c.invalidate(panelTitleProvider({"plant-a", 1}));
    endTurn();
    EXPECT_EQ(builds, 5);

    a.close();
    endTurn();
    // liveCount takes the container because the family itself holds no elements; only panel 2
    // still has a listener.
    EXPECT_EQ(panelTitleProvider.liveCount(c), 1);
    EXPECT_FALSE(c.exists(panelTitleProvider({"plant-a", 1})));
}

// A required provider has no build of its own and must be overridden before it is read. The second
// argument replaces the default message, which is the provider's name followed by "must be
// overridden".
inline const auto appConfigProvider = reactive::Provider<QString>::required(
    "appConfigProvider", "appConfigProvider must be overridden in bootstrap()");
inline const auto fleetStatusSourceProvider = reactive::Provider<QString>::required("fleetStatusSourceProvider");
inline const auto harnessProvider = reactive::Provider<bool>("runningUnderTestHarnessProvider", [](Ref &) { return false; });

TEST(Overrides, MissingOverridesThrowANamedErrorAndOverridesReplaceBuilds)
{
    {
        Container c;
        // Caught by hand because the message and the provider's name are checked too, not just the
        // type.
        try {
            c.read(appConfigProvider);
            FAIL() << "expected ProviderNotOverridden";
        } catch (const reactive::ProviderNotOverridden &e) {
            EXPECT_STREQ(e.what(), "appConfigProvider must be overridden in bootstrap()");
            EXPECT_EQ(e.provider(), "appConfigProvider");
        }
        EXPECT_THROW(
            {
                try {
                    c.read(fleetStatusSourceProvider);
                } catch (const reactive::ProviderNotOverridden &e) {
                    EXPECT_STREQ(e.what(), "fleetStatusSourceProvider must be overridden");
                    // Rethrown after the message check so that the surrounding EXPECT_THROW still
                    // sees the exception.
                    throw;
                }
            },
            reactive::ProviderNotOverridden);
        EXPECT_FALSE(c.read(harnessProvider));
        // A dependent of a missing provider fails with the same error.
        const auto urlProvider =
            reactive::Provider<QString>("urlProvider", [](Ref &ref) { return ref.watch(appConfigProvider) + "/me"; });
        // The error comes out of the watch inside the build and reaches the reader with its type
        // intact.
        EXPECT_THROW(c.read(urlProvider), reactive::ProviderNotOverridden);
    }

    const auto keyedProvider =
        reactive::Family<int, int>("keyedProvider", [](Ref &, int k) { return k; });
    const auto computedProvider = reactive::Provider<QString>::required("computedProvider");
    // Shows the three forms of override: a fixed value, a builder that may watch other providers,
    // and a value for one family member. Key 7 gives 70, while key 8 still goes through the
    // family's own build.
    Container c({
        appConfigProvider.overrideWithValue(QStringLiteral("https://orbend.test")),
        harnessProvider.overrideWithValue(true),
        computedProvider.overrideWith([](Ref &ref) { return QString::number(ref.watch(counterProvider)); }),
        keyedProvider(7).overrideWithValue(70),
    });
    EXPECT_EQ(c.read(appConfigProvider), "https://orbend.test");
    EXPECT_TRUE(c.read(harnessProvider));
    EXPECT_EQ(c.read(keyedProvider(7)), 70);
    EXPECT_EQ(c.read(keyedProvider(8)), 8);
    auto sub = c.listen(computedProvider, [](const QString &) {});
    c.notifier(counterProvider).set(4);
    EXPECT_EQ(c.read(computedProvider), "4") << "a builder override rebuilds when what it watches changes";

    // Overriding the family itself replaces the build for its keys, and the new builder receives
    // the key: 3 gives -3.
    Container whole({keyedProvider.overrideWith([](Ref &, int k) { return -k; })});
    EXPECT_EQ(whole.read(keyedProvider(3)), -3);
}

TEST(Overrides, NotifiersAreReplacedByFakes)
{
    class FakeCounter : public Counter {
    public:
        int build() override { return 100; }
    };
    // The factory returns a subclass, so callers go on using Counter's methods. increment() adds
    // to the state the fake built, 100 + 1 = 101.
    Container c({counterProvider.overrideWith([] { return std::make_shared<FakeCounter>(); })});
    EXPECT_EQ(c.read(counterProvider), 100);
    c.notifier(counterProvider).increment();
    EXPECT_EQ(c.read(counterProvider), 101);
}

TEST(Errors, ABuildErrorBecomesTheElementsStateAndACycleIsReported)
{
    // The return type is written out because a lambda that only throws would be deduced as void.
    const auto brokenProvider =
        reactive::Provider<int>("brokenProvider", [](Ref &) -> int { throw std::runtime_error("parse failed"); });
    const auto userProvider =
        reactive::Provider<int>("userProvider", [&](Ref &ref) { return ref.watch(brokenProvider) + 1; });
    Container c;
    EXPECT_THROW(c.read(brokenProvider), std::runtime_error);
    EXPECT_THROW(c.read(userProvider), std::runtime_error) << "the error reaches dependents";

    // ping must name pong before pong exists, so it goes through a pointer captured by reference.
    // The pointer is set before the first read, which is when the builder dereferences it.
    const reactive::Provider<int> *pong = nullptr;
    const auto pingProvider = reactive::Provider<int>("pingProvider", [&](Ref &ref) { return ref.watch(*pong) + 1; });
    const auto pongProvider = reactive::Provider<int>("pongProvider", [&](Ref &ref) { return ref.watch(pingProvider) + 1; });
    pong = &pongProvider;
    try {
        c.read(pingProvider);
        FAIL() << "expected a cycle error";
    } catch (const reactive::CircularDependency &e) {
        // The chain lists providers in the order they were entered and repeats the one that closes
        // the cycle.
        EXPECT_EQ(e.chain(), (QStringList{"pingProvider", "pongProvider", "pingProvider"}));
    }
    endTurn();
    // Elements whose build failed are disposed at the end of the turn like others with no
    // listener.
    EXPECT_EQ(c.elementCount(), 0);
}
