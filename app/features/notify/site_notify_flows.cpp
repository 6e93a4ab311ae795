#include "app/features/notify/site_notify_flows.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/notify/contact_method_modals.h"
#include "app/features/notify/notify_providers.h"
#include "lib/reactive/reactive.h"

#include <QWidget>

namespace vo {

namespace {

// An add whose answer names no method: there is nothing to verify here, but
// the method may well be there now.
const QString kOpenItBelow =
    QStringLiteral("Your new contact method is saved. Open it below to enter its code.");

} // namespace

SiteNotifyFlows::SiteNotifyFlows(QWidget *view, reactive::Container &container, std::function<void()> changed)
    : QObject(view), m_view(view), m_container(container), m_changed(std::move(changed))
{}

std::optional<QString> SiteNotifyFlows::errorFor(const QString &key) const
{
    const auto at = m_errors.constFind(key);
    if (at == m_errors.constEnd())
        return std::nullopt;
    return at.value();
}

void SiteNotifyFlows::setError(const QString &key, const QString &text)
{
    m_errors.insert(key, text);
    if (m_changed)
        m_changed();
}

void SiteNotifyFlows::markBusy(const QString &key)
{
    m_busy.insert(key);
    m_errors.remove(key);
    if (m_changed)
        m_changed();
}

void SiteNotifyFlows::clearBusy(const QString &key)
{
    m_busy.remove(key);
    if (m_changed)
        m_changed();
}

QCoro::Task<void> SiteNotifyFlows::runWrite(QString key, std::function<QCoro::Task<void>()> write,
                                            std::optional<QString> success)
{
    if (!m_view)
        co_return;
    const QPointer<SiteNotifyFlows> self(this);
    // Taken now: the message still shows when the view has closed meanwhile.
    const QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(m_view);
    markBusy(key);
    std::exception_ptr other;
    try {
        co_await write();
        if (success && snack)
            snack->show(*success);
    } catch (const NotifyException &e) {
        if (self)
            self->m_errors.insert(key, e.text());
    } catch (const ActingReadOnlyException &e) {
        if (self)
            self->m_errors.insert(key, e.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (self)
        self->clearBusy(key);
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<void> SiteNotifyFlows::addMethodFlow(NotifySelf document, NotifyChannel channel, Site site,
                                                 QString key)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    reactive::Container &container = m_container;
    QString siteName = site.name;
    const std::optional<AddMethodResult> typed =
        co_await showAddMethodSheet(view, channel, document, std::move(siteName));
    if (!typed || !self || !self->m_view)
        co_return;

    self->markBusy(key);
    std::optional<NotifyAddReceipt> receipt;
    std::exception_ptr other;
    try {
        SelfNotify &notifier = container.notifier(selfNotifyProvider(site.slug));
        QString channelKey = channel.channel;
        QString label = typed->label;
        QString value = typed->value;
        receipt = co_await notifier.addMethod(std::move(channelKey), std::move(label), std::move(value));
    } catch (const NotifyException &e) {
        if (self)
            self->m_errors.insert(key, e.text());
    } catch (const ActingReadOnlyException &e) {
        if (self)
            self->m_errors.insert(key, e.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (self)
        self->clearBusy(key);
    if (other)
        std::rethrow_exception(other);
    if (!receipt || !self || !self->m_view)
        co_return;

    if (receipt->id.isEmpty()) {
        // No id to verify with (the path would name no method): read again so
        // that the new method shows, and say where to find it.
        self->setError(key, kOpenItBelow);
        SelfNotify &notifier = container.notifier(selfNotifyProvider(site.slug));
        co_await notifier.reload();
        co_return;
    }
    VerifySheetArgs args;
    args.channel = channel.channel;
    args.site = site.slug;
    args.cooldownEndsAt = receipt->cooldownEndsAt;
    args.display = typed->value;
    args.isNew = true;
    args.methodId = receipt->id;
    args.siteName = site.name;
    args.start = receipt->verificationSent ? VerifyStart::codeSent : VerifyStart::sendFailed;
    QWidget *anchor = self->m_view;
    co_await showVerifyCodeSheet(anchor, container, std::move(args));
}

QCoro::Task<void> SiteNotifyFlows::verifyExistingFlow(NotifyMethod method, Site site)
{
    QWidget *view = m_view;
    if (!view)
        co_return;
    VerifySheetArgs args;
    args.channel = method.channel;
    args.site = site.slug;
    args.cooldownEndsAt = method.cooldownEndsAt;
    args.display = method.display;
    args.isNew = false;
    args.methodId = method.id;
    args.siteName = site.name;
    args.start =
        method.state == NotifyMethodState::stopped ? VerifyStart::needsNewCode : VerifyStart::codeSent;
    co_await showVerifyCodeSheet(view, m_container, std::move(args));
}

QCoro::Task<void> SiteNotifyFlows::routeNow(QString site, NotifyMethod method)
{
    reactive::Container *container = &m_container;
    const QString id = method.id;
    std::function<QCoro::Task<void>()> write = [container, site, id]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(site));
        QString methodId = id;
        std::vector<qint64> immediately{0};
        co_await notifier.setRules(std::move(methodId), std::move(immediately), false);
    };
    QString key = method.id;
    std::optional<QString> success =
        method.label + QStringLiteral(" will be used as soon as an alarm starts");
    co_await runWrite(std::move(key), std::move(write), std::move(success));
}

} // namespace vo

#include "moc_site_notify_flows.cpp"
