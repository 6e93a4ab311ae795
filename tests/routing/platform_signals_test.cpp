/*
 * Checks how connection kinds become an online flag, and how desktop settings become brightness,
 * contrast and reduced-motion values. The rules are tested first as plain functions, then on
 * objects and providers driven by fakes, and last against a D-Bus daemon started for the test.
 * Setting values reach PortalAppearance either through direct apply calls, with no bus connected,
 * or from a fake portal object on the private bus. Emitted signals are collected in local lists,
 * so the order of changes is checked as well as the end state. Where delivery goes through the
 * event loop, the tests drain or poll it before they look at results.
 */
#include "app/core/platform/appearance.h"
#include "app/core/platform/appearance_providers.h"
#include "app/core/platform/connectivity.h"
#include "app/core/platform/connectivity_providers.h"

#include "tests/support/event_loop.h"
#include "tests/support/fake_platform_signals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vo;

TEST(Connectivity, AnyKindButNoneIsOnline)
{
    using K = ConnectionKind;
    // An empty list and a list holding only none both mean offline. A none next to a vpn doesn't
    // veto it: one real kind is enough.
    EXPECT_FALSE(isOnline({}));
    EXPECT_FALSE(isOnline({K::none}));
    EXPECT_TRUE(isOnline({K::none, K::vpn}));
    EXPECT_TRUE(isOnline({K::ethernet}));
}

TEST(Connectivity, OnlineStatusStartsWithACheckThenFollowsEveryReport)
{
    test::FakeConnectivity platform({ConnectionKind::none});
    OnlineStatus status(platform);
    EXPECT_FALSE(status.isOnline());
    QList<bool> seen;
    // Connected after the starting state was checked, so the list holds just the three reports
    // below.
    QObject::connect(&status, &OnlineStatus::online, [&](bool on) { seen << on; });
    platform.report({ConnectionKind::vpn});
    platform.report({ConnectionKind::wifi});
    platform.report({ConnectionKind::none});
    // Going from vpn to wifi leaves the flag true, yet it is emitted again. Emitting only when the
    // flag flips would give {true, false} and fail here.
    EXPECT_EQ(seen, (QList<bool>{true, true, false}));
    EXPECT_FALSE(status.isOnline());
}

TEST(Connectivity, QtServiceAlwaysGivesAnAnswer)
{
    QtConnectivity qt;
    const auto kinds = qt.checkConnectivity();
    // The kinds depend on the machine running the test, so only a non-empty list is required. An
    // empty one would read as offline in isOnline.
    ASSERT_FALSE(kinds.isEmpty());
    // With a backend the machine may really be offline, so the online check applies only without
    // one.
    if (!qt.hasBackend()) {
        EXPECT_TRUE(isOnline(kinds)) << "no backend counts as online";
    }
}

TEST(Appearance, SystemAppearanceDarkWinsOverHighContrast)
{
    using B = PlatformBrightness;
    // With both flags set, dark wins and the contrast flag is dropped; high contrast shows only on
    // a light brightness.
    EXPECT_EQ(systemAppearanceOf({B::dark, true}), SystemAppearance::dark);
    EXPECT_EQ(systemAppearanceOf({B::light, true}), SystemAppearance::highContrast);
    EXPECT_EQ(systemAppearanceOf({B::light, false}), SystemAppearance::light);
}

TEST(Appearance, PortalValuesAndFallbacks)
{
    // No connection of this name was opened, so the QDBusConnection is disconnected and the portal
    // can't answer. What the getters return next are the fallbacks.
    PortalAppearance portal{QDBusConnection(QStringLiteral("vo-not-connected"))};
    EXPECT_FALSE(portal.portalAnswered());
    // Compared with the palette rather than a fixed value, because the palette differs between
    // machines.
    EXPECT_EQ(portal.current().brightness, brightnessFromPalette());
    EXPECT_FALSE(portal.current().highContrast);
    EXPECT_FALSE(portal.reduceMotion());

    QList<PlatformAppearanceSignals> changes;
    QList<bool> motion;
    QObject::connect(&portal, &PlatformAppearance::appearanceChanged,
                     [&](const PlatformAppearanceSignals &s) { changes << s; });
    QObject::connect(&portal, &PlatformAppearance::reduceMotionChanged, [&](bool r) { motion << r; });

    // Each call adds one QDBusVariant layer. The calls below pass values with two, one and no
    // layers, and apply has to reach the same inner value each time.
    const auto wrapped = [](QVariant v) { return QVariant::fromValue(QDBusVariant(v)); };
    portal.apply("org.freedesktop.appearance", "color-scheme", wrapped(wrapped(uint(1))));
    EXPECT_EQ(portal.current().brightness, PlatformBrightness::dark);
    portal.apply("org.freedesktop.appearance", "contrast", uint(1));
    EXPECT_TRUE(portal.current().highContrast) << "a contrast change alone is picked up";
    portal.apply("org.freedesktop.appearance", "color-scheme", uint(2));
    EXPECT_EQ(portal.current().brightness, PlatformBrightness::light);
    // Text is no scheme, so brightness returns to the palette instead of staying at the light set
    // by the 2 before it.
    portal.apply("org.freedesktop.appearance", "color-scheme", QVariant("garbage"));
    EXPECT_EQ(portal.current().brightness, brightnessFromPalette());
    // The setting has the opposite sense to the getter: animations false means reduceMotion true.
    portal.apply("org.gnome.desktop.interface", "enable-animations", wrapped(false));
    EXPECT_TRUE(portal.reduceMotion());
    portal.apply("org.gnome.desktop.interface", "enable-animations", uint(1)); // not a bool: ignored
    EXPECT_TRUE(portal.reduceMotion());
    portal.apply("org.other", "color-scheme", uint(1));

    // The garbage value may add a fourth change, depending on the palette, so the count is a lower
    // bound. ASSERT ends the test here if the list is short, since the indexing below would run
    // past its end.
    ASSERT_GE(changes.size(), 3);
    // Each entry is the full state, not just the part that changed: the contrast call gives {dark,
    // true}, and the switch to light keeps that contrast as {light, true}.
    EXPECT_EQ(changes[0], (PlatformAppearanceSignals{PlatformBrightness::dark, false}));
    EXPECT_EQ(changes[1], (PlatformAppearanceSignals{PlatformBrightness::dark, true}));
    EXPECT_EQ(changes[2], (PlatformAppearanceSignals{PlatformBrightness::light, true}));
    // One entry only: the later uint(1) neither flips the flag back nor emits again.
    EXPECT_EQ(motion, QList<bool>{true});
}

// The portal's signal and its reply to a Read are read only when they are
// what they say: three arguments for a change, a setting the client follows,
// and a value of the setting's type (a whole number, or a flag).
TEST(Appearance, WhatThePortalSendsIsReadOnlyWhenItIsWhatItSays)
{
    using S = PortalSettingValue::Setting;
    const auto wrapped = [](QVariant v) { return QVariant::fromValue(QDBusVariant(v)); };
    // Builds the signal in memory and hands it straight to the parser, so no bus is needed and a
    // row can send too few arguments or wrong types.
    const auto changed = [](QVariantList args) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                    QStringLiteral("org.freedesktop.portal.Settings"),
                                                    QStringLiteral("SettingChanged"));
        m.setArguments(args);
        return portalSettingChangedOf(m);
    };
    const QString app = QStringLiteral("org.freedesktop.appearance");
    const QString scheme = QStringLiteral("color-scheme");
    struct Row {
        const char *name;
        // Filled in while the table is built, so the parsers have already run on every row when
        // the loop starts; the loop only compares.
        std::optional<PortalSettingValue> read;
        std::optional<PortalSettingValue> expected;
    };
    // The values are setting, number, flag. Two kinds of failure are kept apart: a followed
    // setting with an unusable value (-1, "1" or 1.0) still names the setting but leaves number
    // and flag empty, while an unfollowed setting, a malformed message or an error reply gives
    // nothing at all. A signed 1 is accepted as 1u, and the Read reply has two variant layers
    // around its 2.
    const Row rows[] = {
        {"dark", changed({app, scheme, wrapped(uint(1))}),
         PortalSettingValue{S::colorScheme, 1u, std::nullopt}},
        {"a signed number", changed({app, QStringLiteral("contrast"), wrapped(int(1))}),
         PortalSettingValue{S::contrast, 1u, std::nullopt}},
        {"a negative number", changed({app, scheme, wrapped(int(-1))}),
         PortalSettingValue{S::colorScheme, std::nullopt, std::nullopt}},
        {"a number as text", changed({app, scheme, wrapped(QStringLiteral("1"))}),
         PortalSettingValue{S::colorScheme, std::nullopt, std::nullopt}},
        {"a fraction", changed({app, scheme, wrapped(1.0)}),
         PortalSettingValue{S::colorScheme, std::nullopt, std::nullopt}},
        {"animations off",
         changed({QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                  wrapped(false)}),
         PortalSettingValue{S::enableAnimations, std::nullopt, false}},
        {"another setting", changed({app, QStringLiteral("accent-color"), wrapped(uint(1))}), std::nullopt},
        {"too few arguments", changed({app, scheme}), std::nullopt},
        {"a namespace that is no text", changed({uint(1), scheme, wrapped(uint(1))}), std::nullopt},
        {"a reply",
         portalReadReplyOf(app, scheme,
                           QDBusMessage::createMethodCall(QStringLiteral("a.b"), QStringLiteral("/"),
                                                          QStringLiteral("a.b"), QStringLiteral("Read"))
                               .createReply(QVariantList{wrapped(wrapped(uint(2)))})),
         PortalSettingValue{S::colorScheme, 2u, std::nullopt}},
        {"an error",
         portalReadReplyOf(app, scheme, QDBusMessage::createError(QStringLiteral("a.b.NotFound"), QString())),
         std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.read, r.expected);
    }

    // A number given as text is no dark: the palette decides, as before any reply.
    PortalAppearance portal{QDBusConnection(QStringLiteral("vo-not-connected"))};
    // QVariant would convert the text "1" to the number 1, which means dark, so the stored type
    // has to be checked before any conversion.
    portal.apply(app, scheme, QVariant(QStringLiteral("1")));
    EXPECT_EQ(portal.current().brightness, brightnessFromPalette());
}

TEST(PlatformProviders, OnlineStatusAndAppearanceFollowTheirSources)
{
    // The test keeps its own pointers to the fakes, so it can drive the same objects that the
    // container is given through their interfaces.
    auto connectivity = std::make_shared<test::FakeConnectivity>(QList<ConnectionKind>{ConnectionKind::none});
    auto appearance = std::make_shared<test::FakePlatformAppearance>();
    reactive::Container c(
        {connectivityProvider.overrideWithValue(std::shared_ptr<Connectivity>(connectivity)),
         platformAppearanceProvider.overrideWithValue(std::shared_ptr<PlatformAppearance>(appearance))});

    QList<bool> online;
    auto sub = c.listen(onlineStatusProvider, [&](const reactive::AsyncValue<bool> &v) {
        // States without a value are skipped, so the list holds real answers only.
        if (v.hasValue())
            online << *v.valueOrNull();
    });
    // Draining after each step delivers one report before the next is made, so the true from vpn
    // can't be overtaken by the none that follows.
    vo::test::drainEvents();
    connectivity->report({ConnectionKind::vpn});
    vo::test::drainEvents();
    connectivity->report({ConnectionKind::none});
    vo::test::drainEvents();
    ASSERT_FALSE(online.isEmpty());
    EXPECT_FALSE(online.first());
    // The number of entries before the vpn report isn't fixed, so only the first and the last two
    // are checked. For {false, true, false}, mid(1) gives {true, false}.
    EXPECT_EQ(online.mid(online.size() - 2), (QList<bool>{true, false}));

    EXPECT_EQ(c.read(platformAppearanceSignalsProvider).brightness, PlatformBrightness::light);
    appearance->set({PlatformBrightness::dark, true});
    vo::test::drainEvents();
    EXPECT_EQ(c.read(platformAppearanceSignalsProvider),
              (PlatformAppearanceSignals{PlatformBrightness::dark, true}));
    EXPECT_FALSE(c.read(platformReduceMotionProvider));
    // No drain follows, so the provider has to show the new value as soon as the fake is set.
    appearance->setReduceMotion(true);
    EXPECT_TRUE(c.read(platformReduceMotionProvider));
}

namespace {

// A stand-in for the desktop's settings portal on a private bus.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by namespace and key. The test fills it before the client exists, so the first reads
    // find the values.
    QMap<QPair<QString, QString>, QVariant> values;

public slots:
    // Slots and signals are exported under their C++ names, so Read and SettingChanged have to
    // keep these spellings for the client to reach them.
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        const QVariant v = values.value({ns, key});
        // The return type is one variant layer and its content a second, so a stored uint(1)
        // arrives wrapped twice. SettingChanged carries a single layer.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(v)));
    }

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

} // namespace

TEST(Appearance, ReadsAndFollowsThePortalOverDBus)
{
    QProcess daemon;
    // With --nofork the daemon stays this QProcess's child, so the terminate at the end reaches
    // it. The address is printed to standard output.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon.waitForStarted(5000))
        GTEST_SKIP() << "no dbus-daemon on this machine";
    // Waits for a whole line, since reading earlier could return a cut-off address.
    ASSERT_TRUE(vo::test::processUntil([&] { return daemon.canReadLine(); }));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    // Portal and client use separate named connections, so their messages cross the daemon as they
    // would between two programs.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(address, "vo-test-portal");
    ASSERT_TRUE(serviceBus.isConnected());
    FakePortalSettings settings;
    settings.values[{"org.freedesktop.appearance", "color-scheme"}] = uint(1);
    settings.values[{"org.gnome.desktop.interface", "enable-animations"}] = false;
    // The object is registered before the service name is claimed, so whoever sees the name also
    // finds the object.
    ASSERT_TRUE(
        serviceBus.registerObject("/org/freedesktop/portal/desktop", &settings,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.portal.Desktop"));

    QDBusConnection clientBus = QDBusConnection::connectToBus(address, "vo-test-client");
    {
        // The inner scope destroys the portal before its connection is dropped below.
        PortalAppearance portal(clientBus);
        // The fake portal lives in this same thread, so its slot can answer only while the event
        // loop runs; hence the polling.
        EXPECT_TRUE(
            vo::test::processUntil([&] { return portal.current().brightness == PlatformBrightness::dark; }));
        EXPECT_TRUE(vo::test::processUntil([&] { return portal.reduceMotion(); }));
        EXPECT_TRUE(portal.portalAnswered());

        // Contrast isn't among the stored values, so highContrast can turn true only through this
        // signal.
        emit settings.SettingChanged("org.freedesktop.appearance", "contrast", QDBusVariant(uint(1)));
        EXPECT_TRUE(vo::test::processUntil([&] { return portal.current().highContrast; }));
    }
    QDBusConnection::disconnectFromBus("vo-test-client");
    QDBusConnection::disconnectFromBus("vo-test-portal");
    daemon.terminate();
    // terminate only asks the daemon to stop. Waiting lets it exit before the QProcess is
    // destroyed, which would otherwise find it still running.
    daemon.waitForFinished(5000);
}

#include "platform_signals_test.moc"
