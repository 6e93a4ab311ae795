/*
 * Keeps filed reports on disk until the backend accepts or finally refuses them. The store holds
 * one JSON row per report, with pictures in separate files, and each change reads the list, edits
 * it and replaces it whole. The drainer queues a new report before sending it, and later drains
 * retry rows whose recorded user and view-as identity match the current ones. Waits, in-flight ids
 * and declined offers live in the drainer's memory; attempt counts live in the rows. The providers
 * at the end tie both to the session, clock, logger and claim dialog.
 */
#include "app/features/field_report/report_outbox.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/network/request_options.h"
#include "app/core/observability/logger.h"
#include "app/core/observability/logger_providers.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/field_report/orbend_report_client.h"
#include "app/features/field_report/report_json.h"
#include "lib/async/shared_task.h"
#include "lib/async/spawn.h"
#include "lib/json/reader.h"
#include "lib/time/wire_instant.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace vo {

using namespace reportjson;

namespace {

constexpr auto kFileName = "field_report_outbox_v1";
const QString kLogPrefix = QStringLiteral("[field-report] ");

// Rethrowing is the way to recover the type of a stored exception; a submit failure has its own
// wording, and everything else goes to the general description.
QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ReportSubmitFailure &f) {
        return f.text();
    } catch (...) {
        return async::describe(error);
    }
}

} // namespace

// ---- entry -------------------------------------------------------------------

boost::json::object OutboxEntry::toJson() const
{
    boost::json::object o;
    o["reportId"] = textValue(reportId);
    o["payload"] = textValue(payload);
    o["createdAt"] = instantValue(createdAt);
    o["composerSub"] = textValue(composerSub);
    // Absent optionals leave their key out instead of writing null, and fromJson reads a missing
    // key as none.
    if (actingAs)
        o["actingAs"] = textValue(*actingAs);
    o["attempts"] = attempts;
    if (lastError)
        o["lastError"] = textValue(*lastError);
    if (screenshot)
        o["screenshot"] = boost::json::string(screenshot->toBase64().toStdString());
    return o;
}

std::optional<OutboxEntry> OutboxEntry::fromJson(const boost::json::value &json)
{
    if (!json.is_object())
        return std::nullopt;
    const boost::json::object &o = json.get_object();
    const boost::json::value *id = member(o, "reportId");
    const boost::json::value *payload = member(o, "payload");
    const boost::json::value *created = member(o, "createdAt");
    // Id, payload and creation time are required, since a row can't be matched, sent or ordered
    // without them. The remaining fields fall back to defaults.
    if (!id || !id->is_string() || !payload || !payload->is_string() || !created || !created->is_string())
        return std::nullopt;
    const std::optional<QDateTime> at = wiretime::parseIsoInstant(json::toQString(created->get_string()));
    if (!at)
        return std::nullopt;
    OutboxEntry e;
    e.reportId = json::toQString(id->get_string());
    e.payload = json::toQString(payload->get_string());
    e.createdAt = *at;
    e.composerSub = json::jsText(member(o, "composerSub"));
    // An empty text counts as no view-as identity, so such a row matches a user who is acting as
    // nobody.
    if (const boost::json::value *v = member(o, "actingAs"); v && v->is_string() && !v->get_string().empty())
        e.actingAs = json::toQString(v->get_string());
    if (const boost::json::value *n = member(o, "attempts"); n && n->is_number()) {
        // A count beyond the cap is still many failures: it keeps the longest wait.
        const double d = n->to_number<double>();
        // Compared as a double before the cast, because converting one outside the int range is
        // undefined. 7.9 becomes 7, and a negative count becomes 0.
        e.attempts = d >= double(kAttemptsCap) ? kAttemptsCap : d > 0 ? int(d) : 0;
    }
    if (const boost::json::value *err = member(o, "lastError"); err && err->is_string())
        e.lastError = json::toQString(err->get_string());
    e.screenshot = base64Bytes(member(o, "screenshot"));
    return e;
}

// Returns a changed copy. The previous error is replaced even when the new one is none.
OutboxEntry OutboxEntry::withAttempt(int newAttempts, std::optional<QString> newLastError) const
{
    OutboxEntry e = *this;
    e.attempts = newAttempts;
    e.lastError = std::move(newLastError);
    return e;
}

// ---- store -------------------------------------------------------------------

namespace {

constexpr auto kPictureSuffix = ".pictures";

QFileDevice::Permissions ownerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves the
// previous contents standing. Every failure is thrown, and callers must not go on as if the data
// were stored.
void saveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the report outbox cannot be written: " + file.errorString().toStdString());
    // Reports carry what was on screen: for this user's eyes only.
    file.setPermissions(ownerOnly());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the report outbox cannot be written: " + file.errorString().toStdString());
}

} // namespace

QString ReportOutboxStore::picturesDir() const
{
    return m_path + QLatin1String(kPictureSuffix);
}

QString ReportOutboxStore::picturePath(const QString &reportId) const
{
    // Named by a digest: an id from the file never names a path of its own.
    const QByteArray digest = QCryptographicHash::hash(reportId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return picturesDir() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".png");
}

// Rows come back oldest first. The methods that change the list pass false: they need no picture
// bytes, and write leaves the files of entries it still names in place. Pass true only where the
// pictures are going to be sent.
std::vector<OutboxEntry> ReportOutboxStore::read(bool withPictures) const
{
    std::vector<OutboxEntry> entries;
    QFile file(m_path);
    // No file yet is an ordinary empty outbox, not an error.
    if (!file.exists())
        return entries;
    // A file that is there but cannot be read must not be written over.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the report outbox cannot be read: " + file.errorString().toStdString());
    const QByteArray all = file.readAll();
    for (const QByteArray &line : all.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A damaged line costs only its own row; the rows after it are still read.
        const auto value = json::tryParse(std::string_view(line.constData(), size_t(line.size())));
        if (!value)
            continue;
        if (std::optional<OutboxEntry> e = OutboxEntry::fromJson(*value)) {
            // A picture written into the row itself is taken as it is.
            if (withPictures && !e->screenshot) {
                QFile picture(picturePath(e->reportId));
                if (picture.open(QIODevice::ReadOnly))
                    e->screenshot = picture.readAll();
                // An empty picture file counts as no picture, as does a missing one.
                if (e->screenshot && e->screenshot->isEmpty())
                    e->screenshot.reset();
            }
            entries.push_back(std::move(*e));
        }
    }
    // Stable, so reports with the same creation time keep their order in the file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OutboxEntry &a, const OutboxEntry &b) { return a.createdAt < b.createdAt; });
    return entries;
}

// Replaces the whole list. The order is pictures, then rows, then clean-up, and each step relies
// on the one before it. Entries are taken by value because their pictures are stripped as they are
// saved.
void ReportOutboxStore::write(std::vector<OutboxEntry> entries)
{
    // Drops from the front, which read has sorted to be the oldest. With five rows too many, the
    // first five go; an entry just appended by enqueue stays.
    if (entries.size() > size_t(kLimit))
        entries.erase(entries.begin(), entries.end() - kLimit);
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error("no folder for the report outbox");
    // A picture goes to a file of its own before the list names its entry: a
    // write cut short leaves at most a picture nobody names, cleared later.
    QSet<QString> named;
    for (OutboxEntry &e : entries) {
        // Recorded for every entry, including those without a picture in memory. Entries read
        // without pictures may still have one on disk, and the clean-up below would delete it if
        // its name were missing here.
        named.insert(QFileInfo(picturePath(e.reportId)).fileName());
        if (!e.screenshot)
            continue;
        if (!QDir().mkpath(picturesDir()))
            throw std::runtime_error("no folder for the report outbox's pictures");
        QFile::setPermissions(picturesDir(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        saveWhole(picturePath(e.reportId), *e.screenshot);
        e.screenshot.reset(); // the row names no picture: it is beside it
    }
    QByteArray text;
    for (const OutboxEntry &e : entries) {
        text += json::serialize(e.toJson());
        text += '\n';
    }
    // From here on the new list counts. If this throws, the old list is still in place and its
    // pictures have not been cleared yet.
    saveWhole(m_path, text);
    // Pictures of entries that left the list.
    QDir pictures(picturesDir());
    // Must follow the saved list: clearing earlier could leave the old rows without their pictures
    // if the save then failed.
    if (pictures.exists())
        for (const QString &name : pictures.entryList(QDir::Files))
            if (!named.contains(name))
                pictures.remove(name);
}

// An id already queued is left as it is, with its attempts and error, so filing the same report
// twice adds no second row.
void ReportOutboxStore::enqueue(OutboxEntry entry)
{
    std::vector<OutboxEntry> entries = read(false);
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const OutboxEntry &e) { return e.reportId == entry.reportId; }))
        return;
    // An oversized picture is given up so that the report itself can still be queued.
    if (entry.screenshot && entry.screenshot->size() > kScreenshotLimit)
        entry.screenshot.reset();
    entries.push_back(std::move(entry));
    write(std::move(entries));
}

// Applies the limit to what is returned without touching the file, so a file with too many rows
// still yields only the newest ones.
std::vector<OutboxEntry> ReportOutboxStore::pending() const
{
    std::vector<OutboxEntry> entries = read(true);
    if (entries.size() > size_t(kLimit))
        entries.erase(entries.begin(), entries.end() - kLimit);
    return entries;
}

void ReportOutboxStore::recordAttempt(const QString &reportId, const QString &lastError)
{
    std::vector<OutboxEntry> entries = read(false);
    bool found = false;
    for (OutboxEntry &e : entries)
        if (e.reportId == reportId) {
            // Taking the minimum before adding one stops the count at the cap: at the cap it
            // becomes cap - 1 and then cap again, with no overflow.
            e = e.withAttempt(std::min(e.attempts, OutboxEntry::kAttemptsCap - 1) + 1, lastError);
            found = true;
        }
    // An id that has left the list in the meantime changes nothing and causes no write.
    if (found)
        write(std::move(entries));
}

void ReportOutboxStore::remove(const QString &reportId)
{
    std::vector<OutboxEntry> entries = read(false);
    const auto gone = std::remove_if(entries.begin(), entries.end(),
                                     [&](const OutboxEntry &e) { return e.reportId == reportId; });
    if (gone == entries.end())
        return;
    entries.erase(gone, entries.end());
    write(std::move(entries));
}

// An empty subject marks reports written while signed out. Without this guard, removing for
// "nobody" would delete all of those.
void ReportOutboxStore::removeFiledBy(const QString &composerSub)
{
    if (composerSub.isEmpty())
        return;
    std::vector<OutboxEntry> entries = read(false);
    const auto gone = std::remove_if(entries.begin(), entries.end(),
                                     [&](const OutboxEntry &e) { return e.composerSub == composerSub; });
    if (gone == entries.end())
        return;
    entries.erase(gone, entries.end());
    write(std::move(entries));
}

// Gives the unowned reports to this user. Rows with a view-as identity are left out, the same test
// that offerSignedOutReports uses for its count, so the number asked about matches what is
// claimed.
void ReportOutboxStore::claimSignedOut(const QString &composerSub)
{
    if (composerSub.isEmpty())
        return;
    std::vector<OutboxEntry> entries = read(false);
    bool found = false;
    for (OutboxEntry &e : entries)
        if (e.composerSub.isEmpty() && !e.actingAs) {
            e.composerSub = composerSub;
            found = true;
        }
    if (found)
        write(std::move(entries));
}

// The list goes first, so an interruption leaves pictures without rows rather than rows without
// their pictures.
void ReportOutboxStore::clear()
{
    QFile::remove(m_path);
    QDir(picturesDir()).removeRecursively();
}

// ---- drainer -----------------------------------------------------------------

std::chrono::seconds reportBackoffAfter(int attemptsBefore)
{
    static constexpr std::chrono::seconds kWaits[] = {std::chrono::seconds(0),   std::chrono::seconds(5),
                                                      std::chrono::seconds(15),  std::chrono::seconds(60),
                                                      std::chrono::seconds(300), std::chrono::seconds(1800)};
    // The argument counts the failures before the current one: 0 gives 5 seconds, 1 gives 15, 2
    // gives 60, 3 gives 300, and 4 or more gives 1800. The clamp also keeps a negative or very
    // large count inside the table.
    return kWaits[std::clamp(attemptsBefore, 0, 4) + 1];
}

// Known only for failures seen by this drainer. After a restart there are no waits, although the
// stored attempt counts still set the length of the next one.
std::optional<QDateTime> ReportOutboxDrainer::nextAttemptOf(const QString &reportId) const
{
    const auto it = m_nextAttempt.constFind(reportId);
    return it == m_nextAttempt.constEnd() ? std::nullopt : std::optional<QDateTime>(*it);
}

// A missing callback and a callback that returns none both mean nobody is signed in, which callers
// treat alike.
std::optional<QString> ReportOutboxDrainer::currentSubject() const
{
    return m_deps.composerSubject ? m_deps.composerSubject() : std::nullopt;
}

std::optional<QString> ReportOutboxDrainer::currentActingAs() const
{
    return m_deps.actingAs ? m_deps.actingAs() : std::nullopt;
}

QDateTime ReportOutboxDrainer::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
}

void ReportOutboxDrainer::warn(const QString &message) const
{
    if (auto logger = m_deps.logger ? m_deps.logger() : nullptr)
        logger->warning(message);
}

void ReportOutboxDrainer::logError(std::exception_ptr error, const QString &message) const
{
    if (auto logger = m_deps.logger ? m_deps.logger() : nullptr)
        logger->handle(error, message);
}

// Here attempts is the count before this failure, as reportBackoffAfter expects. The wait is set
// before the store is touched, so the pause holds even if the row can't be updated.
void ReportOutboxDrainer::recordFailure(const QString &reportId, int attempts, const QString &text)
{
    m_nextAttempt.insert(reportId, now().addSecs(reportBackoffAfter(attempts).count()));
    try {
        m_deps.store->recordAttempt(reportId, text);
    } catch (...) {
        // The entry stays as it was; the next failure counts again.
    }
}

void ReportOutboxDrainer::dropEntry(const QString &reportId)
{
    m_nextAttempt.remove(reportId);
    try {
        m_deps.store->remove(reportId);
    } catch (...) {
        // A row left behind is sent again and answered as a duplicate.
    }
}

// Sends one report and settles its row: removed when delivered or refused, given a wait when
// failed, untouched when held. Parameters are taken by value because they must last across the
// awaits. Callers choose the identity to send under; persisted says whether there is a row whose
// failures can be recorded.
QCoro::Task<ReportOutboxDrainer::Sent> ReportOutboxDrainer::send(FieldReport report,
                                                                 std::optional<QString> actingAs,
                                                                 QString composerSub, int attempts,
                                                                 bool persisted)
{
    const QString id = report.reportId;
    // While the id is in this set drain passes skip the report, so a drain running beside file()
    // does not send it a second time.
    m_inFlight.insert(id);
    std::shared_ptr<OrbendReportClient> client = m_deps.client();
    std::optional<ReportReceipt> receipt;
    std::exception_ptr failure;
    try {
        receipt = co_await client->submit(report, actingAs, composerSub);
    } catch (...) {
        // The exception is kept for later because C++ allows no co_await inside a catch handler,
        // and the resend below needs one.
        failure = std::current_exception();
    }
    // Too large for the backend: the report goes again once without its
    // screenshot, rather than not at all.
    bool tooLarge = false;
    if (failure && report.screenshot) {
        try {
            std::rethrow_exception(failure);
        } catch (const ReportSubmitFailure &f) {
            // A failure without a status compares unequal to 413, so a lost connection never costs
            // the report its picture.
            tooLarge = f.status == 413;
        } catch (...) {
        }
    }
    if (tooLarge) {
        warn(kLogPrefix + id + QStringLiteral(" was too large (413): sending it without its screenshot"));
        FieldReport smaller = report.withScreenshot(std::nullopt);
        // From here only the second try decides the outcome. Both tries together count as one
        // attempt, and another 413 is handled like any other failure.
        failure = nullptr;
        try {
            receipt = co_await client->submit(std::move(smaller), actingAs, composerSub);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Nothing is awaited after this, so the row is settled before another coroutine on this thread
    // can pick the report up again.
    m_inFlight.remove(id);
    if (!failure) {
        dropEntry(id);
        co_return Sent{SendOutcome::delivered, receipt};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ActingIdentityChanged &) {
        // Nothing went out; it waits for its own identity, with no attempt counted.
        co_return Sent{SendOutcome::held, std::nullopt};
    } catch (const SessionIdentityChanged &) {
        // As with a changed view-as identity, no wait and no attempt are recorded, so the next
        // drain under the right user may send it at once.
        co_return Sent{SendOutcome::held, std::nullopt};
    } catch (const ReportSubmitFailure &f) {
        // Repeating a terminal refusal would not help, so the row is dropped and the log line is
        // what remains of the reason.
        if (f.terminal) {
            const QString why = f.detail ? *f.detail : f.cause ? f.cause->message() : QString();
            warn(kLogPrefix + id +
                 QStringLiteral(" rejected terminally (%1): %2")
                     .arg(f.status ? QString::number(*f.status) : QStringLiteral("null"), why));
            dropEntry(id);
            co_return Sent{SendOutcome::refused, std::nullopt};
        }
        if (persisted)
            recordFailure(id, attempts, f.text());
        // The last field tells whether a status came back, which separates a backend that answered
        // with an error from one that was not reached.
        co_return Sent{SendOutcome::failed, std::nullopt, f.status.has_value()};
    } catch (...) {
        // Unexpected exceptions also count as an attempt, so a report that keeps causing them is
        // slowed down like the rest.
        if (persisted)
            recordFailure(id, attempts, describeError(failure));
    }
    co_return Sent{SendOutcome::failed, std::nullopt};
}

// Queues first and sends second, so a report survives if the application stops during the send. It
// throws ReportNotQueued only when the report was neither delivered nor stored; otherwise an
// undelivered report is reported as queued.
QCoro::Task<ReportFiling> ReportOutboxDrainer::file(FieldReport report)
{
    // Keeps the drainer alive until the coroutine ends, even if its owner lets go of it during the
    // send.
    const std::shared_ptr<ReportOutboxDrainer> self = shared_from_this();
    bool persisted = true;
    // Both identities are read once, before any await, so the row and the immediate send carry the
    // same ones even if the user changes in between.
    const std::optional<QString> actingAs = currentActingAs();
    const QString composerSub = currentSubject().value_or(QString());
    try {
        OutboxEntry entry;
        entry.reportId = report.reportId;
        entry.payload = QString::fromUtf8(json::serialize(report.toJson(false)));
        entry.createdAt = report.capturedAt;
        entry.composerSub = composerSub;
        entry.actingAs = actingAs;
        // Stored beside the payload; drainPass joins the two again before sending.
        entry.screenshot = report.screenshot;
        m_deps.store->enqueue(std::move(entry));
    } catch (...) {
        // A full disk, for example, need not stop a report that can still go out now. The flag
        // then keeps send from recording failures for a row that may not exist.
        logError(std::current_exception(), kLogPrefix + QStringLiteral("could not queue — sending anyway"));
        persisted = false;
    }
    // Nobody to send it as: it waits for whoever wrote it to sign in and claim it.
    if (composerSub.isEmpty()) {
        // With nobody to send as and no stored copy, the report would be lost silently, so the
        // caller is told.
        if (!persisted)
            throw ReportNotQueued();
        co_return ReportFiling{ReportFiling::Kind::queued, std::nullopt, false, true};
    }
    // Only this report: the others wait for the drains of the sync.
    const Sent sent = co_await send(std::move(report), actingAs, composerSub, 0, persisted);
    switch (sent.outcome) {
    case SendOutcome::delivered:
        co_return ReportFiling{ReportFiling::Kind::delivered, sent.receipt};
    case SendOutcome::refused:
        co_return ReportFiling{ReportFiling::Kind::refused, std::nullopt};
    // Neither outcome ended the report: a stored row waits for a later drain, after its pause if
    // the send failed and without one if it was held.
    case SendOutcome::failed:
    case SendOutcome::held:
        break;
    }
    if (!persisted)
        throw ReportNotQueued();
    co_return ReportFiling{ReportFiling::Kind::queued, std::nullopt, sent.answered};
}

// Runs one series of passes at a time. A call during a running drain returns zero counts at once
// and asks for another pass; this picks up rows added after the running pass took its list, and
// their counts go to the first caller.
QCoro::Task<DrainResult> ReportOutboxDrainer::drain()
{
    if (m_draining) {
        m_drainAgain = true;
        co_return DrainResult{};
    }
    const std::shared_ptr<ReportOutboxDrainer> self = shared_from_this();
    m_draining = true;
    DrainResult result;
    do {
        // Cleared before the pass, not after it, so a request that arrives while the pass is
        // waiting is not lost.
        m_drainAgain = false;
        // drainPass catches its own exceptions, which lets the loop reach the line that clears
        // m_draining. An exception escaping here would leave later drains blocked.
        const DrainResult pass = co_await drainPass();
        result.delivered += pass.delivered;
        result.failed += pass.failed;
        result.skipped += pass.skipped;
    } while (m_drainAgain);
    m_draining = false;
    co_return result;
}

// A report filed while nobody was signed in belongs to whoever wrote it, who
// need not be the next to sign in: it goes out only as a user who says it is
// theirs, asked once a run. The question waits for its answer beside the
// drains, which meanwhile leave those reports alone.
void ReportOutboxDrainer::offerSignedOutReports()
{
    const std::optional<QString> subject = currentSubject();
    // A user viewing as someone else isn't asked, since a claimed report carries no view-as
    // identity and would not match theirs. m_asking prevents a second dialog when several passes
    // run while the first is open.
    if (!subject || currentActingAs() || !m_deps.claimSignedOut || m_asking ||
        m_declinedSignedOut.contains(*subject))
        return;
    const std::vector<OutboxEntry> entries = m_deps.store->pending();
    const int waiting = int(std::count_if(entries.begin(), entries.end(), [](const OutboxEntry &e) {
        return e.composerSub.isEmpty() && !e.actingAs;
    }));
    if (waiting == 0)
        return;
    // Set before the task is spawned, so no other pass can get in a question of its own first.
    m_asking = true;
    async::spawn(askToClaim(shared_from_this(), *subject, waiting), kLogPrefix + QStringLiteral("claim"));
}

// Takes the drainer as a shared pointer by value, because the answer may come long after the drain
// that asked and the object must still exist then.
QCoro::Task<> ReportOutboxDrainer::askToClaim(std::shared_ptr<ReportOutboxDrainer> self, QString subject,
                                              int waiting)
{
    std::optional<bool> claimed;
    try {
        claimed = co_await self->m_deps.claimSignedOut(waiting);
    } catch (...) {
        // Cleared on failure too; otherwise one failed dialog would prevent the question for the
        // rest of the run.
        self->m_asking = false;
        throw;
    }
    self->m_asking = false;
    // The answer is the user's who was asked: one who signed out meanwhile gave it for nobody else.
    if (!claimed || self->currentSubject() != subject || self->currentActingAs())
        co_return;
    // Only an explicit no is remembered, and only for this user. No answer, or a change of user,
    // has already returned above, so a later drain may ask again.
    if (!*claimed) {
        self->m_declinedSignedOut.insert(subject);
        co_return;
    }
    self->m_deps.store->claimSignedOut(subject);
    // The claimed rows now match the current user. If a drain is already running, this call only
    // requests one more pass.
    co_await self->drain();
}

// Goes through a snapshot of the outbox, oldest first, one send at a time. Rows that must wait or
// belong to someone else are counted as skipped and stay unchanged.
QCoro::Task<DrainResult> ReportOutboxDrainer::drainPass()
{
    DrainResult counts;
    try {
        offerSignedOutReports();
        const std::vector<OutboxEntry> entries = m_deps.store->pending();
        // One fixed time for the whole pass: a wait that runs out while earlier reports are being
        // sent is left to the next pass.
        const QDateTime passStart = now();
        for (const OutboxEntry &entry : entries) {
            // Asked before each send, not once for the pass: the sends before
            // this one may have outlasted the user who was signed in then.
            const std::optional<QString> subject = currentSubject();
            const std::optional<QString> actingAs = currentActingAs();
            // Filed by someone else, by nobody the user claimed, or by this
            // user under another view-as identity.
            if (entry.composerSub.isEmpty() || entry.composerSub != subject || entry.actingAs != actingAs) {
                ++counts.skipped;
                continue;
            }
            // The id may also be in flight because file() is sending it right now; its row exists
            // already, as queuing comes first.
            const auto next = m_nextAttempt.constFind(entry.reportId);
            if ((next != m_nextAttempt.constEnd() && *next > passStart) ||
                m_inFlight.contains(entry.reportId)) {
                ++counts.skipped;
                continue;
            }
            const QByteArray payload = entry.payload.toUtf8();
            const auto parsed = json::tryParse(std::string_view(payload.constData(), size_t(payload.size())));
            std::optional<FieldReport> report;
            // Text that does not parse or is no object leaves the report unset, and the branch
            // below removes the row, since no retry could make it readable.
            if (parsed && parsed->is_object()) {
                report = FieldReport::fromJson(*parsed);
                // A payload of another report is no copy of this one.
                if (report->reportId != entry.reportId)
                    report.reset();
            }
            if (!report) {
                warn(kLogPrefix + QStringLiteral("dropping an unreadable outbox row ") + entry.reportId);
                dropEntry(entry.reportId);
                ++counts.failed;
                continue;
            }
            FieldReport withPicture = report->withScreenshot(entry.screenshot);
            // Sends under the identity stored in the row, which the test above has just matched to
            // the current one. The stored attempt count sets the next wait.
            const Sent sent = co_await send(std::move(withPicture), entry.actingAs, entry.composerSub,
                                            entry.attempts, true);
            // A held report counts as skipped because nothing was tried; a refused one counts as
            // failed although its row is gone.
            if (sent.outcome == SendOutcome::delivered)
                ++counts.delivered;
            else if (sent.outcome == SendOutcome::held)
                ++counts.skipped;
            else
                ++counts.failed;
        }
    } catch (...) {
        // An exception outside a send, such as an unreadable outbox, ends the pass. The counts
        // reached so far are still returned.
        logError(std::current_exception(), kLogPrefix + QStringLiteral("drain failed"));
    }
    co_return counts;
}

// ---- providers ---------------------------------------------------------------

SolvaneConfirmSpec claimSignedOutReportsQuestion(int waiting, const QString &email)
{
    // Without an address the sentence still reads correctly, as "Send it as you only if you wrote
    // it".
    const QString as = email.isEmpty() ? QStringLiteral("you") : email;
    if (waiting == 1)
        return {
            QStringLiteral("Send the report written while signed out?"),
            QStringLiteral("A field report was written on this device while nobody was signed in. Send it "
                           "as %1 only if you wrote it; otherwise it waits for the person who did.")
                .arg(as),
            QStringLiteral("Send as me")};
    return {
        QStringLiteral("Send the reports written while signed out?"),
        QStringLiteral("%1 field reports were written on this device while nobody was signed in. Send them "
                       "as %2 only if you wrote them; otherwise they wait for the person who did.")
            .arg(waiting)
            .arg(as),
        QStringLiteral("Send as me")};
}

namespace {

// Popups and tooltips are passed over because they count as windows in Qt but vanish by
// themselves, which makes them unfit to carry a dialog. Null means nothing suitable is visible.
QWidget *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return w;
    return nullptr;
}

// Tells, a turn after a window of the application is first shown, that it is.
class WindowShownWatch final : public QObject {
public:
    // Filters the events of the whole application, as the window to come is not known yet. The
    // application owns the watch, which deletes itself once it has told.
    explicit WindowShownWatch(async::Completer<bool> shown) : QObject(qApp), m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow() && !m_told) {
            // Marked before the queued call, so a second window shown in the same turn can't
            // complete the task twice.
            m_told = true;
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_shown.complete(true);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        // Show events are only observed; returning true would keep them from their widgets.
        return false;
    }

private:
    async::Completer<bool> m_shown;
    bool m_told = false;
};

} // namespace

QCoro::Task<std::optional<bool>> askToClaimSignedOutReports(reactive::Container &container, int waiting)
{
    // Over the application's window: a session restored at start comes back
    // before the window is shown, so the question waits for it.
    QPointer<QWidget> window = shownWindow();
    // Looks again after each wait, because the window that woke it may be a popup, which
    // shownWindow rejects, or may be hidden again by then.
    while (!window) {
        async::Completer<bool> shown;
        new WindowShownWatch(shown);
        co_await shown.task().toTask();
        window = shownWindow();
    }
    // Read after the wait, so the question names whoever is signed in when it appears.
    const Authenticated *signedIn = signedInSessionOf(container.read(sessionStateProvider));
    const QString email = signedIn ? signedIn->email : QString();
    const bool yes = co_await showSolvaneConfirm(window, claimSignedOutReportsQuestion(waiting, email),
                                                 QStringLiteral("report-claim-signed-out"));
    co_return yes;
}

// Signed out, an empty subject and an unbound session all give none, so an empty string never
// passes for a user.
std::optional<QString> reportComposerSubject(reactive::Container &container)
{
    try {
        const QString subject = sessionSubjectOf(container.read(sessionStateProvider));
        if (subject.isEmpty())
            return std::nullopt;
        return subject;
    } catch (const reactive::ProviderNotOverridden &) {
        return std::nullopt; // no session bound: nobody is signed in
    }
}

std::optional<QString> reportActingAs(reactive::Container &container)
{
    const std::optional<ActingAs> acting = container.read(actingAsProvider);
    // An empty username counts as acting as nobody, in line with how rows are read back.
    if (!acting || acting->username.isEmpty())
        return std::nullopt;
    return acting->username;
}

int reportsWaitingForSignedInUser(reactive::Container &container)
{
    const std::optional<QString> subject = reportComposerSubject(container);
    if (!subject)
        return 0;
    try {
        const std::vector<OutboxEntry> entries = container.read(reportOutboxStoreProvider)->pending();
        // Counts every report of this user, including those filed under a view-as identity that a
        // drain would skip at the moment.
        return int(std::count_if(entries.begin(), entries.end(),
                                 [&](const OutboxEntry &e) { return e.composerSub == *subject; }));
    } catch (...) {
        // The count only feeds a notice, so an unreadable outbox gives no number instead of an
        // error.
        return 0;
    }
}

std::optional<QString> signOutWaitingReportsNotice(int waiting)
{
    // None tells the caller that there is nothing to mention.
    if (waiting <= 0)
        return std::nullopt;
    if (waiting == 1)
        return QStringLiteral("Your field report has not been sent yet. It stays on this device and goes out "
                              "when you sign in here again.");
    return QStringLiteral("Your %1 field reports have not been sent yet. They stay on this device and go out "
                          "when you sign in here again.")
        .arg(waiting);
}

const reactive::Provider<QString> reportOutboxFileProvider =
    reactive::Provider<QString>(QStringLiteral("reportOutboxFileProvider"), [](reactive::Ref &) {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1Char('/') +
               QLatin1String(kFileName);
    });

const reactive::Provider<std::shared_ptr<ReportOutboxStore>> reportOutboxStoreProvider =
    reactive::Provider<std::shared_ptr<ReportOutboxStore>>(
        QStringLiteral("reportOutboxStoreProvider"), [](reactive::Ref &ref) {
            return std::make_shared<ReportOutboxStore>(ref.watch(reportOutboxFileProvider));
        });

const reactive::Provider<std::shared_ptr<ReportOutboxDrainer>> reportOutboxDrainerProvider =
    reactive::Provider<std::shared_ptr<ReportOutboxDrainer>>(
        QStringLiteral("reportOutboxDrainerProvider"),
        [](reactive::Ref &ref) {
            // The callbacks keep this plain pointer, so the container must outlive the drainer.
            // They read their providers at each call, which is how a drain notices that the user
            // changed between two sends.
            reactive::Container *c = &ref.container();
            ReportOutboxDrainer::Deps deps;
            deps.store = ref.watch(reportOutboxStoreProvider);
            deps.client = [c] { return c->read(orbendReportClientProvider); };
            deps.composerSubject = [c]() { return reportComposerSubject(*c); };
            deps.actingAs = [c]() { return reportActingAs(*c); };
            deps.logger = [c] { return c->read(loggerProvider); };
            deps.now = [c] { return c->read(freshnessClockProvider)(); };
            deps.claimSignedOut = [c](int waiting) { return askToClaimSignedOutReports(*c, waiting); };
            return std::make_shared<ReportOutboxDrainer>(std::move(deps));
        })
        .keepAlive();

} // namespace vo
