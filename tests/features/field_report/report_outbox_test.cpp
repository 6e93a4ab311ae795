// The outbox: its file (what it keeps, in which order, how it takes rows it
// cannot read), and the drainer against the stand-in on a fake clock: sent
// once, kept after a failure and sent again after its back-off, dropped when
// refused for good, never sent for another user nor under another view-as
// identity than the one it was filed under.

#include "app/core/platform/connectivity_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/field_report/report_outbox.h"
#include "app/features/field_report/report_outbox_sync.h"
#include "lib/http/client.h"
#include "lib/json/reader.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/event_loop.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using namespace std::chrono_literals;

const char *const kOutboxUser = "operator@demo.vorantis.test";
const char *const kOutboxOther = "manager@demo.vorantis.test";
const char *const kOutboxAdmin = "super@vorantis.test";

OutboxEntry entryAt(const QString &id, int minute, const QString &sub = QStringLiteral("someone"))
{
    FieldReport r = sampleReport(id);
    r.capturedAt = QDateTime(QDate(2026, 12, 16), QTime(9, minute), Qt::UTC);
    OutboxEntry e;
    e.reportId = id;
    e.payload = QString::fromUtf8(json::serialize(r.toJson(false)));
    e.createdAt = r.capturedAt;
    e.composerSub = sub;
    return e;
}

QStringList idsOf(const std::vector<OutboxEntry> &entries)
{
    QStringList ids;
    for (const OutboxEntry &e : entries)
        ids << e.reportId;
    return ids;
}

TEST(ReportOutboxStore, KeepsTwentyEntriesOldestFirstOncePerId)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    EXPECT_TRUE(store.pending().empty());
    for (int i = 0; i < 20; ++i)
        store.enqueue(entryAt(QStringLiteral("r%1").arg(i), 59 - i)); // filed newest first
    EXPECT_EQ(store.pending().size(), 20u);
    EXPECT_EQ(store.pending().front().reportId, QStringLiteral("r19")); // sorted by capture time

    OutboxEntry again = entryAt(QStringLiteral("r3"), 1);
    again.attempts = 7;
    store.enqueue(again);
    const std::vector<OutboxEntry> kept = store.pending();
    EXPECT_EQ(kept.size(), 20u);
    const auto r3 =
        std::find_if(kept.begin(), kept.end(), [](const OutboxEntry &e) { return e.reportId == "r3"; });
    ASSERT_NE(r3, kept.end());
    EXPECT_EQ(r3->attempts, 0); // the stored entry is left as it was

    // A 21st pushes out the oldest.
    store.enqueue(entryAt(QStringLiteral("late"), 59));
    const QStringList ids = idsOf(store.pending());
    EXPECT_EQ(ids.size(), 20);
    EXPECT_FALSE(ids.contains(QStringLiteral("r19")));
    EXPECT_TRUE(ids.contains(QStringLiteral("late")));

    store.recordAttempt(QStringLiteral("r0"), QStringLiteral("ReportSubmitFailure(503, terminal: false, x)"));
    store.recordAttempt(QStringLiteral("r0"), QStringLiteral("again"));
    store.recordAttempt(QStringLiteral("nobody"), QStringLiteral("ignored"));
    const auto pending = store.pending();
    const auto r0 =
        std::find_if(pending.begin(), pending.end(), [](const OutboxEntry &e) { return e.reportId == "r0"; });
    ASSERT_NE(r0, pending.end());
    EXPECT_EQ(r0->attempts, 2);
    EXPECT_EQ(r0->lastError, QStringLiteral("again"));

    store.remove(QStringLiteral("r0"));
    EXPECT_FALSE(idsOf(store.pending()).contains(QStringLiteral("r0")));
    store.clear();
    EXPECT_TRUE(store.pending().empty());
    EXPECT_FALSE(QFile::exists(store.path()));
}

QFileDevice::Permissions othersOf(const QString &path)
{
    return QFileInfo(path).permissions() &
           (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
            QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

TEST(ReportOutboxStore, WritesItsOwnFilesForTheOwnerOnly)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("reports/field_report_outbox_v1")));
    OutboxEntry e = entryAt(QStringLiteral("a"), 1);
    e.screenshot = samplePng();
    store.enqueue(e);
    ASSERT_TRUE(QFileInfo::exists(store.path()));
    EXPECT_EQ(othersOf(store.path()), QFileDevice::Permissions());
    EXPECT_EQ(othersOf(store.picturesDir()), QFileDevice::Permissions());
    const QStringList pictures = QDir(store.picturesDir()).entryList(QDir::Files);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(othersOf(store.picturesDir() + QLatin1Char('/') + pictures[0]), QFileDevice::Permissions());
    EXPECT_EQ(store.pending().front(), e); // the picture beside the payload
    // Keys as the entry lists them; the picture is not in the row.
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const boost::json::object row = json::parse(file.readLine().trimmed()).as_object();
    std::vector<std::string> keys;
    for (const auto &kv : row)
        keys.emplace_back(kv.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"reportId", "payload", "createdAt", "composerSub", "attempts"}));
    // A change to the list leaves the picture; the entry's going takes it.
    store.recordAttempt(QStringLiteral("a"), QStringLiteral("failed"));
    EXPECT_EQ(store.pending().front().screenshot, e.screenshot);
    store.remove(QStringLiteral("a"));
    EXPECT_TRUE(QDir(store.picturesDir()).entryList(QDir::Files).isEmpty());
}

TEST(ReportOutboxStore, TakesAPictureWrittenIntoItsRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("field_report_outbox_v1"));
    OutboxEntry inline_ = entryAt(QStringLiteral("inline"), 1);
    inline_.screenshot = samplePng(40, 30);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json::serialize(inline_.toJson()) + "\n");
    }
    ReportOutboxStore store(path);
    EXPECT_EQ(store.pending().front().screenshot, inline_.screenshot);
    // The next write moves it beside the row; nothing of it is lost.
    store.enqueue(entryAt(QStringLiteral("next"), 2));
    EXPECT_EQ(store.pending().front().screenshot, inline_.screenshot);
    EXPECT_EQ(QDir(store.picturesDir()).entryList(QDir::Files).size(), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("\"screenshot\""));
}

TEST(ReportOutboxStore, StoresAnOversizedScreenshotWithoutIt)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    OutboxEntry big = entryAt(QStringLiteral("big"), 1);
    big.screenshot = QByteArray(ReportOutboxStore::kScreenshotLimit + 1, 'p');
    OutboxEntry fits = entryAt(QStringLiteral("fits"), 2);
    fits.screenshot = QByteArray(ReportOutboxStore::kScreenshotLimit, 'p');
    store.enqueue(big);
    store.enqueue(fits);
    const auto kept = store.pending();
    EXPECT_EQ(kept[0].screenshot, std::nullopt);
    EXPECT_EQ(kept[1].screenshot->size(), ReportOutboxStore::kScreenshotLimit);
}

TEST(ReportOutboxStore, IgnoresRowsItCannotReadAndDropsThemAtTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("field_report_outbox_v1"));
    const QByteArray good = json::serialize(entryAt(QStringLiteral("good"), 5).toJson());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not json at all\n");
        f.write(R"({"reportId":"no-payload","createdAt":"2026-12-16T09:00:00.000Z"})"
                "\n");
        f.write(R"({"reportId":"bad-time","payload":"{}","createdAt":"soon"})"
                "\n");
        f.write(R"({"reportId":7,"payload":"{}","createdAt":"2026-12-16T09:00:00.000Z"})"
                "\n");
        f.write(R"(["an", "array"])"
                "\n");
        f.write(
            R"({"reportId":"odd","payload":"{}","createdAt":"2026-12-16T09:01:00Z","attempts":"2","screenshot":"@@@","composerSub":42})"
            "\n");
        f.write(good + "\n");
    }
    ReportOutboxStore store(path);
    const auto entries = store.pending();
    ASSERT_EQ(idsOf(entries), (QStringList{QStringLiteral("odd"), QStringLiteral("good")}));
    EXPECT_EQ(entries[0].attempts, 0);
    EXPECT_EQ(entries[0].screenshot, std::nullopt);
    EXPECT_EQ(entries[0].composerSub, QStringLiteral("42"));
    store.remove(QStringLiteral("odd"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), good + "\n");
}

TEST(ReportOutboxStore, RemovesOnlyTheReportsOfTheUserWhoFiledThem)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    store.enqueue(entryAt(QStringLiteral("mine"), 1, QStringLiteral("user-a")));
    store.enqueue(entryAt(QStringLiteral("theirs"), 2, QStringLiteral("user-b")));
    store.enqueue(entryAt(QStringLiteral("anonymous"), 3, QString()));
    store.removeFiledBy(QStringLiteral("user-a"));
    EXPECT_EQ(idsOf(store.pending()), (QStringList{QStringLiteral("theirs"), QStringLiteral("anonymous")}));
    store.removeFiledBy(QString());
    EXPECT_EQ(store.pending().size(), 2u);
}

void writeRows(const QString &path, const QList<QByteArray> &rows)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    for (const QByteArray &row : rows)
        f.write(row + "\n");
}

TEST(ReportOutboxStore, KeepsTheViewAsIdentityAnEntryWasFiledUnder)
{
    QTemporaryDir dir;
    ReportOutboxStore store(dir.filePath(QStringLiteral("field_report_outbox_v1")));
    OutboxEntry viewing = entryAt(QStringLiteral("viewing"), 1, QStringLiteral("admin-sub"));
    viewing.actingAs = QStringLiteral("operator-id");
    store.enqueue(viewing);
    {
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const boost::json::object row = json::parse(file.readLine().trimmed()).as_object();
        std::vector<std::string> keys;
        for (const auto &kv : row)
            keys.emplace_back(kv.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"reportId", "payload", "createdAt", "composerSub",
                                                  "actingAs", "attempts"}));
    }
    // Rows of an earlier version know no view-as identity: filed as oneself.
    // So are those whose identity is blank or no text.
    QList<QByteArray> rows;
    for (const auto &[id, acting] : std::vector<std::pair<const char *, const char *>>{
             {"earlier", nullptr}, {"blank", R"("")"}, {"number", "7"}, {"null", "null"}}) {
        boost::json::object o = entryAt(QString::fromLatin1(id), 2, QStringLiteral("admin-sub")).toJson();
        if (acting)
            o["actingAs"] = json::parse(std::string_view(acting));
        rows << QByteArray::fromStdString(boost::json::serialize(o));
    }
    writeRows(store.path(), rows);
    const std::vector<OutboxEntry> read = store.pending();
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0], viewing);
    for (size_t i = 1; i < read.size(); ++i)
        EXPECT_EQ(read[i].actingAs, std::nullopt) << read[i].reportId.toStdString();
}

TEST(ReportOutboxBackoff, WaitsLongerAfterEachFailure)
{
    const std::vector<std::chrono::seconds> waits{5s, 15s, 60s, 300s, 1800s, 1800s, 1800s};
    for (int before = 0; before < int(waits.size()); ++before)
        EXPECT_EQ(reportBackoffAfter(before), waits[size_t(before)]) << before;
}

// ---- the drainer against the stand-in --------------------------------------------

TEST(ReportOutboxDrainer, FilesAReportOnceAndEmptiesTheOutbox)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    const FieldReport report = sampleReport();
    const ReportFiling filing = runTask(rig.drainer->file(report));
    ASSERT_EQ(filing.kind, ReportFiling::Kind::delivered);
    ASSERT_TRUE(filing.receipt);
    EXPECT_EQ(filing.receipt->reportId, report.reportId);
    EXPECT_TRUE(filing.receipt->humanId->startsWith(QStringLiteral("FR-")));
    EXPECT_FALSE(filing.receipt->duplicate);
    EXPECT_TRUE(rig.store->pending().empty());
    const auto stored = rig.stored(kOutboxUser);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first().reportId, report.reportId);
    EXPECT_TRUE(stored.first().hasScreenshot);
    processUntil([&] { return !rig.drainer->isDraining(); });
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 1);
}

TEST(ReportOutboxDrainer, KeepsAReportTheBackendDidNotAnswerAndSendsItAfterItsWait)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.fault("POST /me/reports drop count=2");
    const FieldReport report = sampleReport();
    EXPECT_EQ(runTask(rig.drainer->file(report)).kind, ReportFiling::Kind::queued);
    ASSERT_EQ(rig.store->pending().size(), 1u);
    EXPECT_EQ(rig.store->pending()[0].attempts, 1);
    EXPECT_EQ(rig.drainer->nextAttemptOf(report.reportId), rig.clock.now().addSecs(5));

    // The second failure waits 15 s: skipped 10 s after it, sent 16 s after it.
    rig.clock.advance(6s);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 1, 0}));
    EXPECT_EQ(rig.store->pending()[0].attempts, 2);
    rig.clock.advance(10s);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 1}));
    rig.clock.advance(6s);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{1, 0, 0}));
    EXPECT_TRUE(rig.store->pending().empty());
    EXPECT_EQ(rig.stored(kOutboxUser).first().reportId, report.reportId);
}

TEST(ReportOutboxDrainer, DropsWhatTheBackendRefusesForGoodAndKeepsTheRest)
{
    struct Case {
        const char *rule;
        bool kept;
        ReportFiling::Kind kind;
    };
    for (
        const Case &c : std::vector<Case>{
            {"POST /me/reports status=403", false, ReportFiling::Kind::refused},
            {"POST /me/reports status=422", false, ReportFiling::Kind::refused},
            {"POST /me/reports status=429", true, ReportFiling::Kind::queued},
            {"POST /me/reports status=401", true, ReportFiling::Kind::queued},
            {"POST /me/reports status=503", true, ReportFiling::Kind::queued},
            {R"(POST /me/reports status=503 body={"terminal":true,"detail":"report rejected"})", false,
             ReportFiling::Kind::refused},
            // A read-only view-as session or a beta build refused: the moment is refused, not the report.
            {R"(POST /me/reports status=403 body={"detail":{"code":"impersonating_read_only","detail":"Read only"}})",
             true, ReportFiling::Kind::queued},
            {R"(POST /me/reports status=403 body={"error":"beta_access_required"})", true,
             ReportFiling::Kind::queued},
        }) {
        SCOPED_TRACE(c.rule);
        OutboxRig rig;
        rig.signIn(kOutboxUser);
        rig.fault(c.rule);
        EXPECT_EQ(runTask(rig.drainer->file(sampleReport())).kind, c.kind);
        EXPECT_EQ(rig.store->pending().size(), c.kept ? 1u : 0u);
    }
}

TEST(ReportOutboxDrainer, SendsATooLargeReportAgainWithoutItsScreenshot)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.fault(R"(POST /me/reports status=413 count=1 body={"detail":"too large"})");
    const FieldReport report = sampleReport();
    const ReportFiling filing = runTask(rig.drainer->file(report));
    EXPECT_EQ(filing.kind, ReportFiling::Kind::delivered);
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 2);
    const auto stored = rig.stored(kOutboxUser);
    EXPECT_EQ(stored.first().reportId, report.reportId);
    EXPECT_FALSE(stored.first().hasScreenshot);
    EXPECT_TRUE(rig.store->pending().empty());

    // Without a screenshot to leave behind, a 413 is final.
    rig.fault("POST /me/reports status=413 count=1");
    FieldReport plain = sampleReport();
    plain.screenshot.reset();
    EXPECT_EQ(runTask(rig.drainer->file(plain)).kind, ReportFiling::Kind::refused);
}

TEST(ReportOutboxDrainer, SendsEachUsersReportsOnlyForThem)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.fault("POST /me/reports drop count=1");
    const FieldReport operators = sampleReport();
    runTask(rig.drainer->file(operators));
    rig.subject.reset(); // signed out: kept, not sent, and for nobody yet
    const FieldReport anonymous = sampleReport();
    const int sentBefore = rig.sent(QStringLiteral("POST /me/reports"));
    const ReportFiling filing = runTask(rig.drainer->file(anonymous));
    EXPECT_EQ(filing.kind, ReportFiling::Kind::queued);
    EXPECT_TRUE(filing.signedOut);
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), sentBefore);
    ASSERT_EQ(rig.store->pending().size(), 2u);
    EXPECT_EQ(rig.store->pending()[1].composerSub, QString());

    // Nobody signed in: both wait, and nobody is asked.
    rig.clock.advance(6s);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 2}));
    EXPECT_EQ(rig.claimAsked, 0);
    // Another user signed in: the operator's waits; the one filed signed out
    // goes only for a user who says it is theirs. The manager says no, and
    // is not asked again.
    rig.signIn(kOutboxOther);
    rig.claimAnswer = false;
    rig.clock.advance(20s);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 2}));
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 2}));
    EXPECT_EQ(rig.claimAsked, 1);
    for (const sim::FiledReport &r : rig.stored(kOutboxOther))
        EXPECT_NE(r.reportId, anonymous.reportId);
    // The operator comes back and says it is theirs: both go, as the operator.
    rig.signIn(kOutboxUser);
    rig.claimAnswer = true;
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{2, 0, 0}));
    EXPECT_EQ(rig.claimAsked, 2);
    QStringList ids;
    for (const sim::FiledReport &r : rig.stored(kOutboxUser))
        ids << r.reportId;
    EXPECT_TRUE(ids.contains(operators.reportId) && ids.contains(anonymous.reportId));
    EXPECT_TRUE(rig.store->pending().empty());
}

// A user who could not be asked yet (no window shown) is asked at the next
// drain, and then sends it as themselves.
TEST(ReportOutboxDrainer, AReportFiledSignedOutWaitsUntilAUserClaimsIt)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.subject.reset();
    const FieldReport anonymous = sampleReport();
    runTask(rig.drainer->file(anonymous));
    rig.signIn(kOutboxOther);
    rig.claimAnswer = std::nullopt;
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 1}));
    EXPECT_EQ(rig.claimAsked, 1);
    rig.claimAnswer = true;
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{1, 0, 0}));
    EXPECT_EQ(rig.claimAsked, 2);
    ASSERT_FALSE(rig.stored(kOutboxOther).isEmpty());
    EXPECT_EQ(rig.stored(kOutboxOther).first().reportId, anonymous.reportId);
}

TEST(ReportOutboxDrainer, NeverSendsTheSameReportTwiceAtOnce)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    // The stand-in files it at once and answers 30 s later.
    rig.fault("POST /me/reports delay_ms=30000 count=1");
    std::optional<ReportFiling> filing;
    const FieldReport report = sampleReport();
    auto filingTask = [&]() -> QCoro::Task<> { filing = co_await rig.drainer->file(report); };
    auto running = filingTask();
    ASSERT_TRUE(processUntil(
        [&] { return rig.sim.backend().reports().countOf(rig.subject.value(), report.reportId) == 1; }));
    // A drain meanwhile leaves it alone; a drain while one runs does nothing.
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 1}));
    rig.clock.advance(30s);
    ASSERT_TRUE(processUntil([&] { return filing.has_value(); }));
    EXPECT_EQ(filing->kind, ReportFiling::Kind::delivered);
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 1);
    EXPECT_TRUE(rig.store->pending().empty());
}

TEST(ReportOutboxDrainer, ADrainWhileOneRunsDoesNothing)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    const QString id = newReportId();
    rig.store->enqueue(entryAt(id, 1, rig.subject.value()));
    rig.fault("POST /me/reports delay_ms=5000 count=1");
    std::optional<DrainResult> first;
    auto draining = [&]() -> QCoro::Task<> { first = co_await rig.drainer->drain(); };
    auto running = draining();
    EXPECT_TRUE(rig.drainer->isDraining());
    EXPECT_EQ(runTask(rig.drainer->drain()), DrainResult{});
    ASSERT_TRUE(
        processUntil([&] { return rig.sim.backend().reports().countOf(rig.subject.value(), id) == 1; }));
    rig.clock.advance(5s);
    ASSERT_TRUE(processUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, (DrainResult{1, 0, 0}));
}

TEST(ReportOutboxDrainer, DropsARowWhosePayloadCannotBeRebuilt)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    OutboxEntry broken = entryAt(QStringLiteral("broken"), 1, rig.subject.value());
    broken.payload = QStringLiteral("[not an object]");
    OutboxEntry other = entryAt(QStringLiteral("other"), 2, rig.subject.value());
    other.payload =
        QString::fromUtf8(json::serialize(sampleReport(QStringLiteral("not-other")).toJson(false)));
    rig.store->enqueue(broken);
    rig.store->enqueue(other);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 2, 0}));
    EXPECT_TRUE(rig.store->pending().empty());
    EXPECT_EQ(rig.sent(QStringLiteral("POST")), 0);
}

TEST(ReportOutboxDrainer, SendsAnywayWhenTheOutboxCannotBeWritten)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    // A folder where the file should be: nothing can be kept.
    QDir().mkpath(rig.store->path());
    EXPECT_EQ(runTask(rig.drainer->file(sampleReport())).kind, ReportFiling::Kind::delivered);
    rig.fault("POST /me/reports drop count=1");
    EXPECT_THROW(runTask(rig.drainer->file(sampleReport())), ReportNotQueued);
    EXPECT_EQ(QString::fromUtf8(ReportNotQueued().what()),
              QStringLiteral("the report could not be sent or saved"));
}

// A stored count is taken as far as it is sane: one too large for the reader
// is still many failures, not none, and keeps the longest wait.
TEST(ReportOutboxDrainer, TakesAStoredAttemptCountWithinBounds)
{
    constexpr int cap = OutboxEntry::kAttemptsCap;
    struct Case {
        const char *attempts;
        int read;
        int afterFailure;
        std::chrono::seconds wait;
    };
    for (const Case &c : std::vector<Case>{
             {"1e9", cap, cap, 1800s},
             {"1e12", cap, cap, 1800s},
             {"999999999", 999999999, cap, 1800s},
             {"2.9", 2, 3, 60s},
             {"-3", 0, 1, 5s},
             {"-1e12", 0, 1, 5s},
             {R"("7")", 0, 1, 5s},
         }) {
        SCOPED_TRACE(c.attempts);
        OutboxRig rig;
        rig.signIn(kOutboxUser);
        boost::json::object row = entryAt(newReportId(), 1, rig.subject.value()).toJson();
        row["attempts"] = json::parse(std::string_view(c.attempts));
        writeRows(rig.store->path(), {QByteArray::fromStdString(boost::json::serialize(row))});
        ASSERT_EQ(rig.store->pending().size(), 1u);
        EXPECT_EQ(rig.store->pending()[0].attempts, c.read);

        rig.fault("POST /me/reports status=503 count=1");
        EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 1, 0}));
        const OutboxEntry after = rig.store->pending().at(0);
        EXPECT_EQ(after.attempts, c.afterFailure);
        EXPECT_EQ(rig.drainer->nextAttemptOf(after.reportId), rig.clock.now().addSecs(c.wait.count()));
    }
}

TEST(ReportOutboxDrainer, FilingSendsOnlyTheNewReport)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.fault("POST /me/reports drop count=1");
    const FieldReport older = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(older)).kind, ReportFiling::Kind::queued);
    rig.clock.advance(6s); // its wait is over: the next drain sends it

    const FieldReport newer = sampleReport();
    EXPECT_EQ(runTask(rig.drainer->file(newer)).kind, ReportFiling::Kind::delivered);
    processUntil([&] { return !rig.drainer->isDraining(); });
    drainEvents();
    EXPECT_EQ(rig.reportsSentAs.size(), 2) << "the older one's failed send and the newer one";
    EXPECT_EQ(idsOf(rig.store->pending()), QStringList{older.reportId});
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{1, 0, 0}));
    EXPECT_EQ(rig.stored(kOutboxUser).first().reportId, older.reportId);
}

// A super admin who views the app as others: each report goes only as the
// identity it was filed under, "X-Acting-As" included, and waits meanwhile.
TEST(ReportOutboxDrainer, FilesEachReportOnlyUnderTheIdentityItWasFiledUnder)
{
    OutboxRig rig;
    rig.signIn(kOutboxAdmin);
    rig.viewAs(kOutboxUser);
    const QString operatorName = rig.acting->username;
    const std::optional<ActingAs> viewingOperator = rig.acting;
    rig.acting.reset();
    rig.fault("POST /me/reports drop count=2");

    const FieldReport own = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(own)).kind, ReportFiling::Kind::queued);
    rig.acting = viewingOperator;
    const FieldReport viewed = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(viewed)).kind, ReportFiling::Kind::queued);
    // Kept by an earlier version, which knew no view-as identity: the admin's own.
    const QString earlier = newReportId();
    rig.store->enqueue(entryAt(earlier, 1, rig.subject.value()));
    EXPECT_EQ(rig.reportsSentAs, (QStringList{QStringLiteral("-"), operatorName}));
    rig.clock.advance(6s);

    // Viewing as the operator: only the report filed so goes, as the operator.
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{1, 0, 2}));
    EXPECT_EQ(rig.reportsSentAs.mid(2), QStringList{operatorName});
    EXPECT_EQ(rig.stored(kOutboxUser).first().reportId, viewed.reportId);
    EXPECT_TRUE(rig.stored(kOutboxAdmin).isEmpty());

    // Viewing as someone else, nothing of the admin's own goes either.
    rig.viewAs(kOutboxOther);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 2}));
    EXPECT_EQ(rig.reportsSentAs.size(), 3);

    // As themself again: their own two, without the header, filed as the admin.
    rig.acting.reset();
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{2, 0, 0}));
    EXPECT_EQ(rig.reportsSentAs.mid(3), (QStringList{QStringLiteral("-"), QStringLiteral("-")}));
    QStringList adminReports;
    for (const sim::FiledReport &r : rig.stored(kOutboxAdmin))
        adminReports << r.reportId;
    adminReports.sort();
    QStringList expected{earlier, own.reportId};
    expected.sort();
    EXPECT_EQ(adminReports, expected);
    EXPECT_TRUE(rig.store->pending().empty());
}

// Hands each report on only after the view-as session changed: as when the
// administrator stops or switches while a report is on its way out.
class IdentitySwitchingClient final : public OrbendReportClient {
public:
    IdentitySwitchingClient(std::shared_ptr<http::Client> http, std::function<void()> switchIdentity)
        : OrbendReportClient(std::move(http)), m_switch(std::move(switchIdentity))
    {}
    QCoro::Task<ReportReceipt> submit(FieldReport report, std::optional<QString> actingAs,
                                      QString composerSub) override
    {
        m_switch();
        co_return co_await OrbendReportClient::submit(std::move(report), std::move(actingAs),
                                                      std::move(composerSub));
    }

private:
    std::function<void()> m_switch;
};

TEST(ReportOutboxDrainer, KeepsAReportWhoseIdentityChangesOnItsWayOut)
{
    OutboxRig rig;
    rig.signIn(kOutboxAdmin);
    rig.viewAs(kOutboxUser);
    const std::optional<ActingAs> viewingOperator = rig.acting;
    rig.fault("POST /me/reports drop count=1");
    const FieldReport first = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(first)).kind, ReportFiling::Kind::queued);
    rig.clock.advance(6s);
    const std::optional<QDateTime> due = rig.drainer->nextAttemptOf(first.reportId);
    const std::shared_ptr<OrbendReportClient> plain = rig.client;

    // The session ends as the drain hands the report over: nothing goes out,
    // and it counts as no failure.
    rig.client = std::make_shared<IdentitySwitchingClient>(rig.http, [&] { rig.acting.reset(); });
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 1}));
    EXPECT_EQ(rig.reportsSentAs.size(), 1);
    EXPECT_EQ(rig.store->pending().at(0).attempts, 1);
    EXPECT_EQ(rig.drainer->nextAttemptOf(first.reportId), due);

    // Filing meets the switch to another viewed user the same way: kept, unsent.
    rig.acting = viewingOperator;
    rig.client = std::make_shared<IdentitySwitchingClient>(rig.http, [&] { rig.viewAs(kOutboxOther); });
    const FieldReport second = sampleReport();
    EXPECT_EQ(runTask(rig.drainer->file(second)).kind, ReportFiling::Kind::queued);
    EXPECT_EQ(rig.reportsSentAs.size(), 1);
    ASSERT_EQ(rig.store->pending().size(), 2u);
    EXPECT_EQ(rig.store->pending().at(1).attempts, 0);

    // Back as the operator, both go under that name.
    rig.client = plain;
    rig.viewAs(kOutboxUser);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{2, 0, 0}));
    EXPECT_EQ(rig.reportsSentAs.mid(1), (QStringList{viewingOperator->username, viewingOperator->username}));
    EXPECT_TRUE(rig.stored(kOutboxAdmin).isEmpty());
}

// Which of these reports the stand-in holds for that user.
QStringList filedOf(OutboxRig &rig, const char *email, const QStringList &ids)
{
    QStringList out;
    for (const sim::FiledReport &r : rig.stored(email))
        if (ids.contains(r.reportId))
            out << r.reportId;
    out.sort();
    return out;
}

// One user's reports never go out with the next user's token: not when a
// drain outlasts a sign-out and another sign-in (the next user's drain,
// refused meanwhile, runs when it ends), and not when the user changes as a
// report is handed over.
TEST(ReportOutboxDrainer, AUsersReportsNeverGoOutUnderTheNextUser)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    const QString managerSub = rig.sim.backend().accounts().findByEmail(kOutboxOther)->userId;
    rig.fault("POST /me/reports drop count=2");
    const FieldReport first = sampleReport();
    const FieldReport second = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(first)).kind, ReportFiling::Kind::queued);
    ASSERT_EQ(runTask(rig.drainer->file(second)).kind, ReportFiling::Kind::queued);
    const QString managers = newReportId();
    rig.store->enqueue(entryAt(managers, 1, managerSub)); // filed by the manager before
    rig.clock.advance(6s);

    // The operator's first report is on its way when the manager signs in.
    rig.fault("POST /me/reports delay_ms=5000 count=1");
    std::optional<DrainResult> operatorsDrain;
    auto draining = [&]() -> QCoro::Task<> { operatorsDrain = co_await rig.drainer->drain(); };
    auto running = draining();
    ASSERT_TRUE(processUntil(
        [&] { return rig.sim.backend().reports().countOf(rig.subject.value(), first.reportId) == 1; }));
    rig.signIn(kOutboxOther);
    EXPECT_EQ(runTask(rig.drainer->drain()), DrainResult{});
    rig.clock.advance(5s);
    ASSERT_TRUE(processUntil([&] { return operatorsDrain.has_value(); }));
    // First pass: the operator's first delivered, the manager's and the
    // operator's second left; once more for the manager: theirs delivered.
    EXPECT_EQ(*operatorsDrain, (DrainResult{2, 0, 3}));
    const QStringList ours{first.reportId, second.reportId, managers};
    EXPECT_EQ(filedOf(rig, kOutboxUser, ours), QStringList{first.reportId});
    EXPECT_EQ(filedOf(rig, kOutboxOther, ours), QStringList{managers});
    ASSERT_EQ(rig.store->pending().size(), 1u);

    // Checked as the operator's, handed over as the manager signs in: it
    // goes out with nobody's token and waits, no attempt counted.
    rig.signIn(kOutboxUser);
    const int attempts = rig.store->pending().at(0).attempts;
    const std::shared_ptr<OrbendReportClient> plain = rig.client;
    rig.client = std::make_shared<IdentitySwitchingClient>(rig.http, [&] { rig.signIn(kOutboxOther); });
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{0, 0, 1}));
    EXPECT_EQ(filedOf(rig, kOutboxOther, ours), QStringList{managers});
    EXPECT_EQ(rig.store->pending().at(0).attempts, attempts);

    rig.client = plain;
    rig.signIn(kOutboxUser);
    EXPECT_EQ(runTask(rig.drainer->drain()), (DrainResult{1, 0, 0}));
    QStringList both{first.reportId, second.reportId};
    both.sort();
    EXPECT_EQ(filedOf(rig, kOutboxUser, ours), both);
    EXPECT_TRUE(rig.store->pending().empty());
}

// The sync starts a drain when it starts and each time the device comes back
// online; there is no timer in between.
TEST(ReportOutboxSync, DrainsAtStartAndWhenTheDeviceComesOnline)
{
    OutboxRig rig;
    rig.signIn(kOutboxUser);
    rig.fault("POST /me/reports drop count=1");
    const FieldReport report = sampleReport();
    ASSERT_EQ(runTask(rig.drainer->file(report)).kind, ReportFiling::Kind::queued);

    std::optional<reactive::Emitter<bool>> online;
    reactive::Container container({
        reportOutboxDrainerProvider.overrideWithValue(rig.drainer),
        onlineStatusProvider.overrideWith([&online](reactive::Ref &, reactive::Emitter<bool> send) {
            online = send;
            send(false);
        }),
        sessionStateProvider.overrideWithValue(reactive::AsyncValue<AuthState>::data(Unauthenticated{})),
    });
    const reactive::Subscription sync = container.listen(reportOutboxSyncProvider, [](const auto &) {});
    // The drain at start finds the report still in its wait.
    ASSERT_TRUE(processUntil([&] { return online && !rig.drainer->isDraining(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 1);
    ASSERT_EQ(rig.store->pending().size(), 1u);

    rig.clock.advance(6s);
    (*online)(true);
    ASSERT_TRUE(processUntil([&] { return rig.store->pending().empty(); }));
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 2);
    EXPECT_EQ(rig.stored(kOutboxUser).first().reportId, report.reportId);

    // Offline and back again with nothing waiting: nothing is sent.
    (*online)(false);
    (*online)(true);
    processUntil([&] { return !rig.drainer->isDraining(); });
    EXPECT_EQ(rig.sent(QStringLiteral("POST /me/reports")), 2);
}

} // namespace
} // namespace vo::test
