/*
 * Checks a storage that goes to a keyring first and, once that keyring fails or stays silent,
 * serves its values from memory for the rest of its own lifetime. The tests run each operation to
 * its end against an in-memory keyring with a failure switch, or against a silent keyring whose
 * timeout is driven by a fake clock. The callback given to the storage is told of the switch to
 * memory. The preferences given to it carry a removal that the keyring missed over to the next
 * storage object, which stands for the next start.
 */
#include "app/core/config/preferences.h"
#include "app/core/platform/secure_storage.h"
#include "lib/async/shared_task.h"
#include "tests/support/silent_keyring.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/task_probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vo;

TEST(KeyringOrMemoryStorage, UsesTheKeyringWhileItAnswers)
{
    auto keyring = std::make_shared<InMemorySecureStorage>();
    int reports = 0;
    KeyringOrMemoryStorage storage(keyring, [&](const QString &) { ++reports; });
    vo::test::runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    // Looks into the keyring itself, because a read through the storage would also succeed if the
    // value had gone to memory.
    EXPECT_TRUE(keyring->contains(QStringLiteral("k")));
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    vo::test::runTask(storage.remove(QStringLiteral("k")));
    EXPECT_FALSE(keyring->contains(QStringLiteral("k")));
    EXPECT_FALSE(storage.usingMemory());
    EXPECT_EQ(reports, 0);
}

TEST(KeyringOrMemoryStorage, AFailingKeyringMeansMemoryForTheRunReportedOnce)
{
    auto keyring = std::make_shared<InMemorySecureStorage>();
    // Set before the first call, so that a read, not a write, is what causes the switch to memory.
    keyring->setFailing(true);
    int reports = 0;
    KeyringOrMemoryStorage storage(keyring, [&](const QString &) { ++reports; });
    // An unreadable keyring reads as nothing stored, not as a failure.
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), std::nullopt);
    vo::test::runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    // Once switched, a keyring that comes back is not consulted this run.
    keyring->setFailing(false);
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    // The keyring works again by now, so the missing key shows that the value held in memory was
    // not copied back to it.
    EXPECT_FALSE(keyring->contains(QStringLiteral("k")));
    EXPECT_TRUE(storage.usingMemory());
    // Four operations ran after the failure began, yet the callback fired for the switch alone.
    EXPECT_EQ(reports, 1);
}

namespace {

using test::SilentKeyring;

} // namespace

TEST(KeyringOrMemoryStorage, AKeyringThatNeverAnswersMeansMemoryAfterThreeSeconds)
{
    vo::test::FakeClock clock;
    auto keyring = std::make_shared<SilentKeyring>();
    QStringList reports;
    KeyringOrMemoryStorage storage(
        keyring, [&](const QString &why) { reports << why; }, {}, clock);

    auto first = vo::test::probe(storage.read(QStringLiteral("k")));
    // At 2999 ms the read is still pending and one more millisecond ends it, which pins the limit
    // to exactly 3000 ms.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_FALSE(first->done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(first->done);
    EXPECT_FALSE(first->failed()) << first->errorText();
    EXPECT_EQ(*first->value, std::nullopt);
    EXPECT_TRUE(storage.usingMemory());

    // The rest of the run answers at once from memory; the keyring is not asked again.
    vo::test::runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    vo::test::runTask(storage.remove(QStringLiteral("k")));
    // The one call is the first read; the write, read and remove that followed stayed in memory.
    EXPECT_EQ(keyring->calls, 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.front().contains(QStringLiteral("timed out"))) << reports.front().toStdString();
    keyring->giveUp();
}

TEST(KeyringOrMemoryStorage, ARemovalTheKeyringMissedIsDoneBeforeTheNextStartReads)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
    auto keyring = std::make_shared<InMemorySecureStorage>();
    vo::test::runTask(keyring->write(QStringLiteral("token"), QStringLiteral("old session")));
    vo::test::runTask(keyring->write(QStringLiteral("other"), QStringLiteral("kept")));

    // This run the keyring fails; the user signs out.
    {
        // The keyring holds the old token but refuses the removal, so the debt has to be kept in
        // the preferences, which outlive this storage.
        keyring->setFailing(true);
        KeyringOrMemoryStorage storage(keyring, {}, prefs);
        EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("token"))), std::nullopt);
        vo::test::runTask(storage.remove(QStringLiteral("token")));
    }
    // The next start, still without a keyring: the removal stays owed.
    {
        KeyringOrMemoryStorage storage(keyring, {}, prefs);
        EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("token"))), std::nullopt);
    }
    // The keyring answers again: the signed-out session does not come back.
    keyring->setFailing(false);
    {
        KeyringOrMemoryStorage storage(keyring, {}, prefs);
        // The keyring still held "old session" when this storage was built, so the owed removal
        // must be carried out before the first read is answered.
        EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("token"))), std::nullopt);
        // The debt names a single key, so other entries survive.
        EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("other"))), QStringLiteral("kept"));
        EXPECT_FALSE(storage.usingMemory());
    }
    EXPECT_FALSE(keyring->contains(QStringLiteral("token")));
    // Done once: a value written later is not removed at the start after.
    vo::test::runTask(keyring->write(QStringLiteral("token"), QStringLiteral("new session")));
    // If the debt were still recorded, this storage would delete "new session" before reading it.
    KeyringOrMemoryStorage storage(keyring, {}, prefs);
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("token"))), QStringLiteral("new session"));
}
