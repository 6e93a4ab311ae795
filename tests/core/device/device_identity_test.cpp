/*
 * Checks how a device gets a lasting id and how it is described. The fixture shares one
 * preferences file, one in-memory keychain and a fake clock, and its helper runs the
 * reconciliation that settles the id between the two stores, after which the tests read it. The
 * descriptor tests cover the cleaning of names and the choice of name and system text. Time limits
 * are reached by moving the fake clock, so no test really waits for them.
 */
#include "app/core/device/device_identity.h"
#include "lib/async/shared_task.h"
#include "tests/support/silent_keyring.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_outcome.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>

using namespace std::chrono_literals;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    // Must stay declared before prefs, whose initializer asks it for a path: members are
    // initialised in the order of their declaration.
    QTemporaryDir dir;
    vo::test::FakeClock clock;
    std::shared_ptr<vo::Preferences> prefs =
        std::make_shared<vo::Preferences>(dir.filePath(QStringLiteral("p.ini")));
    std::shared_ptr<vo::InMemorySecureStorage> keychain = std::make_shared<vo::InMemorySecureStorage>();

    void reconcile(vo::DeviceIdentity &id)
    {
        // The lambda captures nothing and takes the identity as an argument. A coroutine keeps its
        // parameters in its own frame, but captures live in the lambda object, a temporary that is
        // gone once this statement ends.
        auto out = vo::test::startTask([](vo::DeviceIdentity &i) -> QCoro::Task<int> {
            co_await i.reconcileDeviceIdWithKeychain();
            co_return 0;
        }(id));
        ASSERT_TRUE(vo::test::processUntil([&] {
            // Each check moves the clock by a second, so a keychain that never answers runs into
            // the time limit instead of hanging the test.
            clock.advance(1s);
            return out->done;
        }));
        ASSERT_TRUE(out->value);
    }
    std::optional<QString> keychainValue()
    {
        auto out = vo::test::startTask(keychain->read(QStringLiteral("solvane_device_id")));
        // The outer optional is the outcome of the task and the inner one is the stored value. The
        // result is read without running the event loop, so a read that has not finished looks the
        // same as an empty keychain.
        return out->value ? *out->value : std::nullopt;
    }
};

TEST_F(DeviceIdentityTest, FirstRunCreatesAnIdAndMirrorsIt)
{
    vo::DeviceIdentity id(prefs, keychain, clock);
    reconcile(id);
    const QString made = id.stableDeviceId();
    // The id is 32 lower-case hexadecimal digits, and the next two checks want the same one in
    // both stores.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(made).hasMatch());
    EXPECT_EQ(prefs->get(vo::kDeviceIdPref), made);
    EXPECT_EQ(keychainValue(), made);
    EXPECT_NE(vo::newDeviceId(), vo::newDeviceId());
}

TEST_F(DeviceIdentityTest, AReinstallKeepsTheKeychainsIdAndPreferencesWinOtherwise)
{
    const QString kept = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    auto setup =
        vo::test::startTask([](std::shared_ptr<vo::InMemorySecureStorage> k, QString v) -> QCoro::Task<int> {
            co_await k->write(QStringLiteral("solvane_device_id"), v);
            co_return 0;
        }(keychain, kept));
    ASSERT_TRUE(setup->done);
    // The keychain has an id while the preferences are still empty, which is the state after a
    // reinstall. The id must be taken over, not replaced by a new one.
    vo::DeviceIdentity reinstalled(prefs, keychain, clock);
    reconcile(reinstalled);
    EXPECT_EQ(reinstalled.stableDeviceId(), kept);

    // Now both stores hold an id and they differ. The preferences win, and the keychain is
    // overwritten to match.
    prefs->set(vo::kDeviceIdPref, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    vo::DeviceIdentity later(prefs, keychain, clock);
    reconcile(later);
    EXPECT_EQ(keychainValue(), QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
}

TEST_F(DeviceIdentityTest, AFailingOrSilentKeychainStillGivesAnId)
{
    keychain->setFailing(true);
    vo::DeviceIdentity failing(prefs, keychain, clock);
    reconcile(failing);
    EXPECT_FALSE(failing.stableDeviceId().isEmpty());

    auto keyring = std::make_shared<vo::test::SilentKeyring>();
    // Uses the same preferences as the failing case, so the id made there has to be found again. A
    // second new id would show that the first was never saved.
    vo::DeviceIdentity silent(prefs, keyring, clock);
    reconcile(silent);
    EXPECT_EQ(silent.stableDeviceId(), failing.stableDeviceId());
    keyring->giveUp();
}

TEST(DeviceDescriptor, NormalisesAndDescribesTheMachine)
{
    // The literal is split because "\x01" followed by "B" would be read as one longer hex escape.
    // The tab becomes a space, the control character vanishes, and the blanks around the line
    // break shrink to one space.
    EXPECT_EQ(vo::normalizeDescriptor(QStringLiteral("  Jo's\tMac\x01"
                                                     "Book \n Pro ")),
              QStringLiteral("Jo's MacBook Pro"));
    EXPECT_EQ(vo::normalizeDescriptor(QStringLiteral(" \x7f ")), std::nullopt);
    // Long names are cut to 64 characters.
    EXPECT_EQ(vo::normalizeDescriptor(QString(100, QLatin1Char('x')))->size(), 64);

    vo::test::FakeClock clock;
    const auto describe = [&](vo::PlatformDeviceInfo info) {
        auto out = vo::test::startTask(vo::describeThisDevice(
            [info]() -> QCoro::Task<vo::PlatformDeviceInfo> { co_return vo::PlatformDeviceInfo(info); },
            clock));
        return out->value.value_or(vo::DeviceDescriptor{QStringLiteral("unfinished"), {}});
    };
    // The computer name is only blanks, so the host name is used. The patch number is 0 and is
    // left out, which gives "macOS 14.5"; with patch 1 the text becomes "macOS 14.5.1".
    vo::PlatformDeviceInfo mac{
        vo::PlatformDeviceInfo::Kind::macOS, QStringLiteral("   "), QStringLiteral("jo-host"), 14, 5, 0, {}};
    EXPECT_EQ(describe(mac), (vo::DeviceDescriptor{QStringLiteral("jo-host"), QStringLiteral("macOS 14.5")}));
    mac.osPatch = 1;
    mac.computerName = QStringLiteral("Jo's Mac");
    EXPECT_EQ(describe(mac),
              (vo::DeviceDescriptor{QStringLiteral("Jo's Mac"), QStringLiteral("macOS 14.5.1")}));
    EXPECT_EQ(describe(vo::PlatformDeviceInfo{}), vo::DeviceDescriptor{});

    // A device-information source that never answers gives the empty descriptor after 3 s.
    async::Completer<vo::PlatformDeviceInfo> never;
    auto slow = vo::test::startTask(vo::describeThisDevice(
        [never]() -> QCoro::Task<vo::PlatformDeviceInfo> { co_return co_await never.task(); }, clock));
    // Stops one millisecond short of the limit and then steps onto it, so both a shorter and a
    // longer limit would fail.
    clock.advance(2999ms);
    EXPECT_FALSE(slow->done);
    clock.advance(1ms);
    ASSERT_TRUE(slow->done && slow->value);
    EXPECT_EQ(*slow->value, vo::DeviceDescriptor{});
}

} // namespace
