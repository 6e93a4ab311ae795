/*
 * Checks that KeyringOrMemoryStorage passes reads, writes and removals to the keyring while it
 * works, and moves to memory at the first failure. The move lasts for the life of the object and
 * calls the report callback once. An InMemorySecureStorage that can be told to fail plays the
 * keyring.
 */
#include "app/core/platform/secure_storage.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace vo;

TEST(KeyringOrMemoryStorage, UsesTheKeyringWhileItAnswers)
{
    auto keyring = std::make_shared<InMemorySecureStorage>();
    int reports = 0;
    KeyringOrMemoryStorage storage(keyring, [&](const QString &) { ++reports; });
    vo::test::runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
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
    keyring->setFailing(true);
    int reports = 0;
    KeyringOrMemoryStorage storage(keyring, [&](const QString &) { ++reports; });
    // An unreadable keyring reads as nothing stored, not as a failure.
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), std::nullopt);
    vo::test::runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    // Once switched, a keyring that comes back is not consulted this run.
    keyring->setFailing(false);
    // The keyring answers again but never received "k", so this value can only come from memory.
    EXPECT_EQ(vo::test::runTask(storage.read(QStringLiteral("k"))), QStringLiteral("v"));
    EXPECT_FALSE(keyring->contains(QStringLiteral("k")));
    EXPECT_TRUE(storage.usingMemory());
    // The failing read already made the switch, so the later write and reads add no report.
    EXPECT_EQ(reports, 1);
}
