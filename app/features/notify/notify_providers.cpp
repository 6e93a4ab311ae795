#include "app/features/notify/notify_providers.h"

#include "app/core/config/freshness_clock.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/admin/read_only_gate.h"

#include <optional>

namespace vo {

QCoro::Task<NotifySelf> SelfNotify::build(const QString &site)
{
    ++m_reads;
    const QString slug = site;
    std::shared_ptr<OrbendNotifyClient> client = ref().watch(orbendNotifyClientProvider);
    // Another person's routing is read when the app is shown for someone else.
    ref().watch(effectiveIdentityProvider);
    co_return co_await client->read(slug);
}

QCoro::Task<void> SelfNotify::reload()
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    const std::uint64_t mine = ++m_reads;
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    const QString site = arg();
    std::optional<NotifySelf> document;
    std::exception_ptr failure;
    try {
        document = co_await client->read(site);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted() || mine != m_reads)
        co_return;
    if (document)
        setData(std::move(*document));
    else
        setError(failure);
}

QCoro::Task<void> SelfNotify::refresh(bool failedWrite)
{
    auto hold = this->hold();
    if (!mounted())
        co_return;
    const std::uint64_t mine = ++m_reads;
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    const QString site = arg();
    std::optional<NotifySelf> document;
    try {
        document = co_await client->read(site);
    } catch (...) {
        // Below: the unknown document, or what was shown.
    }
    if (!mounted() || mine != m_reads)
        co_return;
    if (document)
        setData(std::move(*document));
    else if (!failedWrite)
        // The change went through, so what was shown is out of date.
        setData(NotifySelf::unknownDocument());
}

template <typename T>
QCoro::Task<T> SelfNotify::runWrite(std::function<QCoro::Task<T>(OrbendNotifyClient &)> call)
{
    auto hold = this->hold();
    requireActionsAllowed(ref().read(actingAsProvider));
    std::shared_ptr<OrbendNotifyClient> client = ref().read(orbendNotifyClientProvider);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result = co_await call(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    if (mounted())
        co_await refresh(failure != nullptr);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<NotifyAddReceipt> SelfNotify::addMethod(QString channel, QString label, QString value)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyAddReceipt>(OrbendNotifyClient &)> call =
        [site, channel, label, value](OrbendNotifyClient &client) {
            return client.addMethod(site, channel, label, value);
        };
    co_return co_await runWrite(std::move(call));
}

QCoro::Task<NotifyMethod> SelfNotify::verify(QString methodId, qint64 code)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, code](OrbendNotifyClient &client) { return client.verify(site, methodId, code); };
    co_return co_await runWrite(std::move(call));
}

QCoro::Task<NotifyResendReceipt> SelfNotify::resend(QString methodId)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyResendReceipt>(OrbendNotifyClient &)> call =
        [site, methodId](OrbendNotifyClient &client) { return client.resend(site, methodId); };
    co_return co_await runWrite(std::move(call));
}

QCoro::Task<NotifyMethod> SelfNotify::setRules(QString methodId, std::vector<qint64> minutes,
                                               bool acknowledgeSilent)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, minutes, acknowledgeSilent](OrbendNotifyClient &client) {
            return client.setRules(site, methodId, minutes, acknowledgeSilent);
        };
    co_return co_await runWrite(std::move(call));
}

QCoro::Task<void> SelfNotify::rename(QString methodId, QString label)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call =
        [site, methodId, label](OrbendNotifyClient &client) { return client.rename(site, methodId, label); };
    co_await runWrite(std::move(call));
}

QCoro::Task<void> SelfNotify::setStatusUpdates(QString methodId, bool on)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call = [site, methodId,
                                                                           on](OrbendNotifyClient &client) {
        return client.setStatusUpdates(site, methodId, on);
    };
    co_await runWrite(std::move(call));
}

QCoro::Task<NotifyDeleteReceipt> SelfNotify::deleteMethod(QString methodId)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyDeleteReceipt>(OrbendNotifyClient &)> call =
        [site, methodId](OrbendNotifyClient &client) { return client.deleteMethod(site, methodId); };
    co_return co_await runWrite(std::move(call));
}

QCoro::Task<void> SelfNotify::setPush(bool on)
{
    const QString site = arg();
    std::function<QCoro::Task<NotifyMethod>(OrbendNotifyClient &)> call = [site,
                                                                           on](OrbendNotifyClient &client) {
        return on ? client.enablePush(site) : client.disablePush(site);
    };
    co_await runWrite(std::move(call));
}

const reactive::AsyncNotifierFamily<SelfNotify, QString>
    selfNotifyProvider(QStringLiteral("selfNotifyProvider"));

const reactive::Provider<NotifyClock> notifyClockProvider = reactive::Provider<NotifyClock>(
    QStringLiteral("notifyClockProvider"),
    [](reactive::Ref &ref) -> NotifyClock { return ref.watch(freshnessClockProvider); });

} // namespace vo
