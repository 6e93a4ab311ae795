// The local cache database with 10^5 query rows: the latency of one upsert and
// of one lookup by cache key, each a round trip to the database worker.

#include "app/data/local/solvane_database.h"
#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A smoke run fills a small table: the figures are not read, the paths are run.
const int kRows = vo::bench::smokeOr(100000, 1000);

QString keyOf(int i) { return QStringLiteral("north-works|%1|now-6h|now|{}").arg(i); }

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<vo::SolvaneDatabase> db;
    QByteArray blob = QByteArray(2048, 'x');
    QDateTime at = QDateTime::currentDateTimeUtc();

    Fixture()
    {
        const QString user = QStringLiteral("bench-user");
        // The client creates the file and its tables; the rows go in with one
        // transaction beside it, which is far quicker than one job per row.
        {
            vo::SolvaneDatabase create(dir.path(), user);
            QCoro::waitFor(create.deleteQuery(QStringLiteral("none")));
        }
        {
            SQLite::Database raw(vo::SolvaneDatabase::pathFor(dir.path(), user).toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Transaction tx(raw);
            SQLite::Statement insert(raw, "INSERT INTO query_cache (cache_key, response_blob, fetched_at) VALUES (?, ?, ?)");
            for (int i = 0; i < kRows; ++i) {
                insert.bind(1, keyOf(i).toStdString());
                insert.bind(2, blob.toStdString());
                insert.bind(3, static_cast<int64_t>(at.toSecsSinceEpoch()));
                insert.exec();
                insert.reset();
            }
            tx.commit();
        }
        db = std::make_unique<vo::SolvaneDatabase>(dir.path(), user);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_QueryLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : state) {
        auto row = QCoro::waitFor(f.db->query(keyOf((i++ * 7919) % kRows)));
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_QueryLookup)->Unit(benchmark::kMicrosecond);

void BM_QueryUpsert(benchmark::State &state)
{
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : state)
        QCoro::waitFor(f.db->upsertQuery(keyOf((i++ * 104729) % kRows), f.at, f.blob));
}
BENCHMARK(BM_QueryUpsert)->Unit(benchmark::kMicrosecond);

void BM_DashboardRoundTrip(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray json(40000, 'd');
    int i = 0;
    for (auto _ : state) {
        const QString uid = QStringLiteral("dash-%1").arg(i++ % 500);
        QCoro::waitFor(f.db->upsertDashboard(QStringLiteral("north-works"), f.at, json, uid));
        auto row = QCoro::waitFor(f.db->dashboard(uid, QStringLiteral("north-works")));
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_DashboardRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return vo::bench::runWithApplication<QCoreApplication>(argc, argv); }
