// The field-report outbox at its fullest: twenty reports in its file, each
// with a picture beside it. Timed: one change of that outbox (a failed send
// counted on one entry: the list read, the entry changed, the list replaced
// whole and committed), and queueing a report into it (its picture written,
// the oldest entry and its picture gone). Budget: 100 ms for writing a full
// outbox.
//
// Pictures of two sizes: a typical window of the application as a PNG
// (about 300 KB), and the largest the outbox keeps (716,800 bytes).

#include "app/features/field_report/field_report.h"
#include "app/features/field_report/report_outbox.h"
#include "bench/bench_main.h"
#include "lib/json/reader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vo;

// PNG bytes do not compress further: random bytes stand for them.
QByteArray pictureOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

OutboxEntry entryOf(int i, const QByteArray &picture)
{
    FieldReport r;
    r.reportId = newReportId();
    r.capturedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).addSecs(60 * i);
    r.message = QStringLiteral("Tank 2 level reads high on the overview");
    for (int p = 0; p < 12; ++p) {
        ReportPanel panel;
        panel.panelId = p;
        panel.title = QStringLiteral("Panel %1").arg(p);
        panel.type = QStringLiteral("timeseries");
        panel.pointCount = 1000;
        r.page.panels.push_back(panel);
    }
    for (int l = 0; l < 120; ++l)
        r.logTail << QStringLiteral(
                         "2026-12-16T09:00:%1.000 [debug] [http-request] [GET] /grafana/north-works/ds/batch")
                         .arg(l % 60, 2, 10, QLatin1Char('0'));
    OutboxEntry e;
    e.reportId = r.reportId;
    e.payload = QString::fromUtf8(json::serialize(r.toJson(false)));
    e.createdAt = r.capturedAt;
    e.composerSub = QStringLiteral("3f1c0a6e-operator");
    e.screenshot = picture;
    return e;
}

void BM_OutboxChangeOfAFullOutbox(benchmark::State &state)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    const QByteArray picture = pictureOf(state.range(0));
    QStringList ids;
    for (int i = 0; i < ReportOutboxStore::kLimit; ++i) {
        OutboxEntry e = entryOf(i, picture);
        ids << e.reportId;
        store.enqueue(std::move(e));
    }
    int n = 0;
    for (auto _ : state)
        store.recordAttempt(ids[n++ % ids.size()],
                            QStringLiteral("ReportSubmitFailure(null, terminal: false, "
                                           "No network connection)"));
    state.counters["entries"] = double(store.pending().size());
    state.counters["file_MB"] = double(QFileInfo(store.path()).size()) / 1e6;
}
BENCHMARK(BM_OutboxChangeOfAFullOutbox)->Arg(300 * 1024)->Arg(716800)->Unit(benchmark::kMillisecond);

void BM_OutboxQueueIntoAFullOutbox(benchmark::State &state)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    const QByteArray picture = pictureOf(state.range(0));
    for (int i = 0; i < ReportOutboxStore::kLimit; ++i)
        store.enqueue(entryOf(i, picture));
    int n = ReportOutboxStore::kLimit;
    for (auto _ : state) {
        state.PauseTiming();
        OutboxEntry e = entryOf(n++, picture);
        state.ResumeTiming();
        store.enqueue(std::move(e)); // the oldest goes
    }
}
BENCHMARK(BM_OutboxQueueIntoAFullOutbox)->Arg(300 * 1024)->Arg(716800)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vo::bench::runWithApplication<QCoreApplication>(argc, argv);
}
