/*
 * Checks that the cache store writes to a database file belonging to the signed-in user, and that
 * without a user no database can be opened. The fixture overrides the directory with a temporary
 * one and the owner with a value the test can change; the container then builds database and store
 * from them.
 */
#include "app/data/grafana/grafana_cache_store.h"
#include "app/data/local/solvane_database_provider.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace vo;

namespace {

class DatabaseProvider : public ::testing::Test {
protected:
    // dir and owner come before container, whose overrides read them, so both are ready first and
    // outlive it.
    QTemporaryDir dir;
    std::optional<QString> owner = QStringLiteral("user-1");
    reactive::Container container{{
        solvaneDatabaseDirectoryProvider.overrideWithValue(dir.path()),
        cacheOwnerProvider.overrideWith([this](reactive::Ref &) { return owner; }),
    }};

    static int dashboards(const QString &path)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM dashboard_cache").getInt();
    }
};

TEST_F(DatabaseProvider, TheStoreWritesTheSignedInUsersFileAndDeletesSingleRows)
{
    auto keep = container.listen(grafanaCacheStoreProvider, [](const auto &) {});
    auto store = container.read(grafanaCacheStoreProvider);
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    vo::test::runTask(store->upsertDashboard(QStringLiteral("north-works"), at, "{}", QStringLiteral("boiler")));
    vo::test::runTask(store->upsertDashboard(QStringLiteral("river-plant"), at, "{}", QStringLiteral("boiler")));
    // Argument order differs between the calls: upsertDashboard takes north-works first and boiler
    // last, while deleteDashboard and dashboard take boiler first. Both are strings, so a swap
    // would compile.
    vo::test::runTask(store->deleteDashboard(QStringLiteral("boiler"), QStringLiteral("north-works")));
    EXPECT_FALSE(vo::test::runTask(store->dashboard(QStringLiteral("boiler"), QStringLiteral("north-works"))));
    EXPECT_TRUE(vo::test::runTask(store->dashboard(QStringLiteral("boiler"), QStringLiteral("river-plant"))));

    const QString path = container.read(solvaneDatabaseProvider)->path();
    EXPECT_EQ(path, SolvaneDatabase::pathFor(dir.path(), QStringLiteral("user-1")));

    // Another user gets another file; the first user's rows are not visible.
    owner = QStringLiteral("user-2");
    // The override reads owner only when it is evaluated, so the change above has no effect until
    // this call.
    container.invalidate(cacheOwnerProvider);
    auto other = container.read(grafanaCacheStoreProvider);
    EXPECT_NE(other, store);
    EXPECT_FALSE(vo::test::runTask(other->dashboard(QStringLiteral("boiler"), QStringLiteral("river-plant"))));
    EXPECT_EQ(dashboards(path), 1);
}

TEST_F(DatabaseProvider, NobodySignedInMeansNoDatabase)
{
    owner.reset();
    EXPECT_ANY_THROW(container.read(solvaneDatabaseProvider));
}

} // namespace
