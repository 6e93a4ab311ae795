#pragma once

// The outbox: every filed report is first written to a file of its own on the
// device and then sent; a report whose sending failed stays and is sent again
// by later drains, waiting longer after each failure (5, 15, 60, 300 s, then
// 30 minutes), until the backend takes it or refuses it for good. The report
// id makes a repeated submission harmless: the backend answers a second copy
// as a duplicate.

#include "app/features/field_report/field_report.h"
#include "lib/reactive/reactive.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vo {

class AppLogger;
class OrbendReportClient;

// One queued report.
struct OutboxEntry {
    QString reportId;
    QString payload; // the report's JSON without its screenshot
    QDateTime createdAt;
    QString composerSub; // who filed it; empty when nobody was signed in
    // The user a view-as session viewed when it was filed; none when it was
    // filed as oneself (and for every entry stored before this was kept).
    std::optional<QString> actingAs;
    int attempts = 0; // failed sends so far, at most kAttemptsCap
    std::optional<QString> lastError;
    std::optional<QByteArray> screenshot;

    // Far beyond any real count; a stored count above it reads as it.
    static constexpr int kAttemptsCap = 1'000'000'000;

    boost::json::object toJson() const;
    // None for a row the outbox cannot use (no id, no payload, no readable time).
    static std::optional<OutboxEntry> fromJson(const boost::json::value &json);
    OutboxEntry withAttempt(int newAttempts, std::optional<QString> newLastError) const;
    bool operator==(const OutboxEntry &) const = default;
};

// The outbox file: one entry's JSON per line, oldest first, at most 20, owner
// read and write only; each entry's picture in a file of its own beside it
// ("<file>.pictures/"), written once when the entry is queued, so that a
// change to the list rewrites no picture. Every operation reads the list,
// changes it and replaces the file whole (a write cut short leaves the
// previous file), so nothing is held in memory and operations never
// interleave. Lines that cannot be read are skipped, and gone after the next
// write, their pictures with them.
class ReportOutboxStore {
public:
    static constexpr int kLimit = 20;
    // A bigger screenshot is not kept; the first send still carries it.
    static constexpr qsizetype kScreenshotLimit = 716800;

    explicit ReportOutboxStore(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // Adds the entry unless one with its id is stored. Throws when the file
    // cannot be written.
    void enqueue(OutboxEntry entry);
    std::vector<OutboxEntry> pending() const;
    void recordAttempt(const QString &reportId, const QString &lastError);
    void remove(const QString &reportId);
    // Removes the entries filed by that user; those of others stay.
    void removeFiledBy(const QString &composerSub);
    // Gives the entries filed while nobody was signed in to that user, who
    // said they are theirs to send.
    void claimSignedOut(const QString &composerSub);
    void clear();

    QString picturesDir() const;

private:
    // With the pictures (for sending), or without (to change the list).
    std::vector<OutboxEntry> read(bool withPictures) const;
    void write(std::vector<OutboxEntry> entries);
    QString picturePath(const QString &reportId) const;

    QString m_path;
};

// "the report could not be sent or saved"
class ReportNotQueued : public std::runtime_error {
public:
    ReportNotQueued() : std::runtime_error("the report could not be sent or saved") {}
};

// What became of a filed report.
struct ReportFiling {
    enum class Kind {
        delivered, // the backend took it now
        queued,    // kept; later drains send it
        refused,   // the backend refused it for good; it was not kept
    };
    Kind kind = Kind::queued;
    std::optional<ReportReceipt> receipt; // delivered only
    // Queued only: the backend answered, but could not take it now (a
    // server error, too many reports); false when no answer came at all.
    bool backendAnswered = false;
    // Queued only: filed while nobody was signed in, so not sent; it waits
    // for a user who says it is theirs.
    bool signedOut = false;

    bool operator==(const ReportFiling &) const = default;
};

struct DrainResult {
    int delivered = 0;
    int failed = 0;
    int skipped = 0;
    bool operator==(const DrainResult &) const = default;
};

// The wait before the next attempt after a failure, by the failed attempts
// before it: 5 s after the first, then 15, 60, 300 and 1800 s.
std::chrono::seconds reportBackoffAfter(int attemptsBefore);

class ReportOutboxDrainer : public std::enable_shared_from_this<ReportOutboxDrainer> {
public:
    struct Deps {
        std::shared_ptr<ReportOutboxStore> store;
        std::function<std::shared_ptr<OrbendReportClient>()> client;
        // The signed-in user's subject (else e-mail); none when nobody is signed in.
        std::function<std::optional<QString>()> composerSubject;
        // The user a view-as session views now; none while acting as oneself.
        std::function<std::optional<QString>()> actingAs;
        std::function<std::shared_ptr<AppLogger>()> logger;
        // "Now" for the back-off; the system clock unless one is given.
        std::function<QDateTime()> now;
        // Asks the signed-in user whether the reports filed while nobody was
        // signed in (how many) are theirs to send: true sends them as that
        // user, false leaves them for another; none when nobody could be
        // asked now. Without it those reports wait.
        std::function<QCoro::Task<std::optional<bool>>(int waiting)> claimSignedOut;
    };
    // Made with std::make_shared: its sends keep it alive until they end.
    explicit ReportOutboxDrainer(Deps deps) : m_deps(std::move(deps)) {}

    // Queues the report (the file is written before anything is sent), then
    // sends it, and only it, at once, as the identity it is filed under.
    // Throws ReportNotQueued when the report could neither be kept nor
    // delivered.
    QCoro::Task<ReportFiling> file(FieldReport report);
    // One pass over the outbox; a pass asked while another runs does nothing
    // itself, and the running one goes over the outbox once more when it
    // ends (a sign-in meanwhile finds its reports sent). Each entry goes only
    // under the identity it was filed under (the signed-in user, and the
    // user viewed as, if any), checked before each send and tied to its
    // request; the others wait.
    QCoro::Task<DrainResult> drain();

    bool isDraining() const { return m_draining; }
    // Ids being sent now; a drain leaves them alone.
    const QSet<QString> &inFlight() const { return m_inFlight; }
    std::optional<QDateTime> nextAttemptOf(const QString &reportId) const;

private:
    enum class SendOutcome {
        delivered,
        failed,
        refused,
        held, // not sent: the identity it was filed under is no longer current
    };
    struct Sent {
        SendOutcome outcome = SendOutcome::failed;
        std::optional<ReportReceipt> receipt;
        bool answered = false; // failed with an answer from the backend
    };
    QCoro::Task<Sent> send(FieldReport report, std::optional<QString> actingAs, QString composerSub,
                           int attempts, bool persisted);
    std::optional<QString> currentSubject() const;
    std::optional<QString> currentActingAs() const;
    QCoro::Task<DrainResult> drainPass();
    void offerSignedOutReports();
    static QCoro::Task<> askToClaim(std::shared_ptr<ReportOutboxDrainer> self, QString subject, int waiting);
    void recordFailure(const QString &reportId, int attempts, const QString &text);
    void dropEntry(const QString &reportId);
    QDateTime now() const;
    void warn(const QString &message) const;
    void logError(std::exception_ptr error, const QString &message) const;

    Deps m_deps;
    QHash<QString, QDateTime> m_nextAttempt;
    QSet<QString> m_inFlight;
    bool m_draining = false;
    bool m_drainAgain = false; // a drain was asked while one ran
    // Users asked about the reports filed signed out and who said no: asked
    // again only after the application starts anew.
    QSet<QString> m_declinedSignedOut;
    bool m_asking = false; // a user is being asked now
};

// The signed-in user's subject (else e-mail); none when nobody is signed in.
std::optional<QString> reportComposerSubject(reactive::Container &container);
// The user name a view-as session views ("X-Acting-As"); none without a session.
std::optional<QString> reportActingAs(reactive::Container &container);

// The question put to a user who signs in while reports filed signed out
// wait (how many; the user's e-mail), and asking it over the application's
// window once one is shown.
struct SolvaneConfirmSpec;
SolvaneConfirmSpec claimSignedOutReportsQuestion(int waiting, const QString &email);
QCoro::Task<std::optional<bool>> askToClaimSignedOutReports(reactive::Container &container, int waiting);

// The reports the signed-in user filed that still wait in the outbox: they go
// out only while that user is signed in here. 0 when nobody is signed in or
// the outbox cannot be read.
int reportsWaitingForSignedInUser(reactive::Container &container);
// What someone signing out is told of the reports they leave waiting; none
// without any.
std::optional<QString> signOutWaitingReportsNotice(int waiting);

// Where the outbox file lives: "field_report_outbox_v1" in the application's data directory.
extern const reactive::Provider<QString> reportOutboxFileProvider;
extern const reactive::Provider<std::shared_ptr<ReportOutboxStore>> reportOutboxStoreProvider;
// Kept alive: its back-off and the sends in flight last as long as the application.
extern const reactive::Provider<std::shared_ptr<ReportOutboxDrainer>> reportOutboxDrainerProvider;

} // namespace vo
