#pragma once

// The user's routing document of each site in the container, and the one way
// the screens change it: every write passes the read-only gate, is sent once,
// and reads the document again, so screens never patch it themselves.

#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_self.h"
#include "app/features/notify/notify_write.h"
#include "app/features/notify/orbend_notify_client.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vo {

// Keyed by site slug. A failed first read stays failed until reload() or a
// rebuild; writes never leave an error state.
class SelfNotify final : public reactive::FamilyAsyncNotifier<NotifySelf, QString> {
public:
    QCoro::Task<NotifySelf> build(const QString &site) override;

    // Reads again, keeping what is shown meanwhile; a failure becomes the error state.
    QCoro::Task<void> reload();

    // Each: the read-only gate (ActingReadOnlyException, nothing sent), the
    // call, then the document read again (unknown when that read fails). A
    // failed call is followed by a read too, since the change may have landed
    // all the same. When the answer was lost (a dropped connection, a time-out,
    // a gateway's 502 or 504), or a removal found the method gone already, the
    // document read again decides: a change it shows ends as if answered, with
    // what the document holds; otherwise a NotifyException says that nothing
    // changed, or that it may have and the list was or could not be read
    // again (what was shown then stays). Other failures go to the caller, and
    // when that read fails as well, the document stays as it was.
    QCoro::Task<NotifyAddReceipt> addMethod(QString channel, QString label, QString value);
    QCoro::Task<NotifyMethod> verify(QString methodId, qint64 code);
    QCoro::Task<NotifyResendReceipt> resend(QString methodId);
    QCoro::Task<NotifyMethod> setRules(QString methodId, std::vector<qint64> minutes,
                                       bool acknowledgeSilent = false);
    QCoro::Task<void> rename(QString methodId, QString label);
    QCoro::Task<void> setStatusUpdates(QString methodId, bool on);
    QCoro::Task<NotifyDeleteReceipt> deleteMethod(QString methodId);
    QCoro::Task<void> setPush(bool on);

private:
    // The answer the call would have given, made from the document read again.
    template <typename T> using FromReadBack = std::function<T(const NotifyReadBack &, const NotifySelf &)>;
    template <typename T>
    QCoro::Task<T> runWrite(std::function<QCoro::Task<T>(OrbendNotifyClient &)> call, NotifyWrite write,
                            FromReadBack<T> fromReadBack);
    enum class After { answer, refusal, lostAnswer };
    // Reads the document again and shows it; gives what it read, none when the
    // read failed. When it fails: the unknown document after an answer (what
    // was shown is out of date), else what was shown stays; after a lost answer
    // an unknown document read leaves what was shown too.
    QCoro::Task<std::optional<NotifySelf>> refresh(After after);

    // Every read started counts one; only the newest one's answer is shown.
    std::uint64_t m_reads = 0;
};

extern const reactive::AsyncNotifierFamily<SelfNotify, QString> selfNotifyProvider;

// A site whose read was refused because its alerting service has no match for
// the user's account. The backend did answer, so the site's rows say that the
// user is not set up there, with the backend's own sentence when it sent one,
// and not that nothing could be checked. None for every other routing state.
std::optional<notify_copy::Reading> notSetUpReading(const reactive::AsyncValue<NotifySelf> &routing,
                                                    const QString &site);

// "Now" for the routing screens: the application's freshness clock, unchanged.
using NotifyClock = std::function<QDateTime()>;
extern const reactive::Provider<NotifyClock> notifyClockProvider;

} // namespace vo
