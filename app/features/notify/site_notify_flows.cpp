/*
 * Takes a user through changing how a site's alarms reach them: a sheet or question where one is
 * needed, then the write to the site's SelfNotify, then feedback. Most writes go through
 * runWrite(), which marks a key busy, keeps a refusal as text under it and clears the mark;
 * addMethodFlow() and removeFlow() do this by hand because they need their write's receipt. The
 * busy set and the error map are the shared state, and `changed` is called once they have been
 * altered. The view may close during a co_await, so a flow that goes on afterwards checks a
 * QPointer to itself before touching members.
 */
#include "app/features/notify/site_notify_flows.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/notify/contact_method_modals.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "lib/reactive/reactive.h"

#include <QWidget>

namespace vo {

namespace {

// An add whose answer names no method: there is nothing to verify here, but
// the method may well be there now.
const QString kOpenItBelow =
    QStringLiteral("Your new contact method is saved. Open it below to enter its code.");

// The user's own numbers that alarms may text.
std::vector<NotifyMethod> textNumbers(const NotifySelf &document)
{
    std::vector<NotifyMethod> out;
    // Managed methods are left out, so the text switch never rewrites their rules. Document order
    // is kept, and turnTextOn() relies on it when it takes the first number to verify.
    for (const NotifyMethod &m : document.methods)
        if (!m.managed && m.channel == QLatin1String("sms"))
            out.push_back(m);
    return out;
}

} // namespace

// The view is the parent and is also held weakly, so a flow can tell that it has gone. The
// container is a plain reference that writes still use after the view has closed, so it must
// outlive them too. `changed` may be empty.
SiteNotifyFlows::SiteNotifyFlows(QWidget *view, reactive::Container &container, std::function<void()> changed)
    : QObject(view), m_view(view), m_container(container), m_changed(std::move(changed))
{}

// nullopt means that nothing is kept under the key; a stored empty text would still come back as
// an error.
std::optional<QString> SiteNotifyFlows::errorFor(const QString &key) const
{
    const auto at = m_errors.constFind(key);
    if (at == m_errors.constEnd())
        return std::nullopt;
    return at.value();
}

// Replaces an earlier text and leaves the busy mark alone. markBusy() wipes the key's error, so a
// message that should stay has to be set after the write was marked, not before.
void SiteNotifyFlows::setError(const QString &key, const QString &text)
{
    m_errors.insert(key, text);
    if (m_changed)
        m_changed();
}

// Drops the key's old error in the same step, so the view redraws once with a busy control and no
// stale failure. The marks are a set, not a count: marking twice adds nothing and the first
// clearBusy() frees the key, so a key should carry one write at a time.
void SiteNotifyFlows::markBusy(const QString &key)
{
    m_busy.insert(key);
    m_errors.remove(key);
    if (m_changed)
        m_changed();
}

// Keeps the error and notifies even when the key was not busy. runWrite() depends on that to
// publish an error it has put into the map without a call of its own.
void SiteNotifyFlows::clearBusy(const QString &key)
{
    m_busy.remove(key);
    if (m_changed)
        m_changed();
}

// `write` is taken by value for a reason: the lambdas passed in are coroutines, and their captures
// live in the closure, not in the coroutine's own frame. The copy here keeps the closure alive
// until the write has ended; a reference could dangle after the first suspension.
QCoro::Task<void> SiteNotifyFlows::runWrite(QString key, std::function<QCoro::Task<void>()> write,
                                            std::optional<QString> success)
{
    // With the view already gone nothing is written. Once write() has begun, a closing view no
    // longer stops it; only the marks and the error text are dropped.
    if (!m_view)
        co_return;
    // This object can be deleted during the co_await below. The parameters and the locals stay
    // usable because they sit in the coroutine frame; members may be reached only through `self`.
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
        // Goes straight into the map instead of through setError(): clearBusy() below notifies the
        // view, which then sees the error and the idle control together.
        if (self)
            self->m_errors.insert(key, e.text());
    } catch (const ActingReadOnlyException &e) {
        if (self)
            self->m_errors.insert(key, e.message());
    } catch (...) {
        // Held back until the busy mark is cleared. Rethrown from here, it would leave the control
        // busy for as long as the view lives.
        other = std::current_exception();
    }
    if (self)
        self->clearBusy(key);
    if (other)
        std::rethrow_exception(other);
}

// If the view closes while the add is under way, the add still runs to its end, but no
// verification sheet opens.
QCoro::Task<void> SiteNotifyFlows::addMethodFlow(NotifySelf document, NotifyChannel channel, Site site,
                                                 QString key)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    // Bound before the first wait, so that later steps reach the container without going through a
    // flow that may be deleted.
    reactive::Container &container = m_container;
    QString siteName = site.name;
    const std::optional<AddMethodResult> typed =
        co_await showAddMethodSheet(view, channel, document, std::move(siteName));
    if (!typed || !self || !self->m_view)
        co_return;

    self->markBusy(key);
    // Stays empty when the add throws, which is how the code after the error handling knows that
    // there is no method to verify.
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

    // The text set below is no failure, but it uses the error slot because that is what the view
    // shows beside the control. It must come after markBusy(), which would have wiped it.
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
    // The value as the user typed it; verifyExistingFlow() shows the method's own display text
    // instead.
    args.display = typed->value;
    args.isNew = true;
    args.methodId = receipt->id;
    args.siteName = site.name;
    // The method exists even when its code could not be sent, so the sheet still opens, but in a
    // state that does not claim a code is on its way.
    args.start = receipt->verificationSent ? VerifyStart::codeSent : VerifyStart::sendFailed;
    QWidget *anchor = self->m_view;
    co_await showVerifyCodeSheet(anchor, container, std::move(args));
}

// Runs no write itself, so it sets neither a busy mark nor an error; the sheet is handed the
// container for its calls.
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
    // Only a stopped method has to ask for a new code first. Any other state opens ready for a
    // code that was sent before.
    args.start =
        method.state == NotifyMethodState::stopped ? VerifyStart::needsNewCode : VerifyStart::codeSent;
    co_await showVerifyCodeSheet(view, m_container, std::move(args));
}

QCoro::Task<void> SiteNotifyFlows::routeNow(QString site, NotifyMethod method)
{
    reactive::Container *container = &m_container;
    const QString id = method.id;
    // Captures the container's address and plain copies, not `this`, so the write can finish after
    // the flow was deleted with its view.
    std::function<QCoro::Task<void>()> write = [container, site, id]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(site));
        QString methodId = id;
        // Braces make a list with one element, 0 minutes after the start. `immediately(0)` would
        // be an empty list, which goes with "never" in turnTextOff().
        std::vector<qint64> immediately{0};
        co_await notifier.setRules(std::move(methodId), std::move(immediately), false);
    };
    QString key = method.id;
    std::optional<QString> success =
        method.label + QStringLiteral(" will be used as soon as an alarm starts");
    co_await runWrite(std::move(key), std::move(write), std::move(success));
}

QCoro::Task<void> SiteNotifyFlows::nothing()
{
    co_return;
}

QCoro::Task<void> SiteNotifyFlows::methodFlow(NotifySelf document, NotifyMethod method, Site site)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    // Copies for the sheet, since they are moved into it while the flow chosen below still needs
    // the originals.
    NotifyMethod shownMethod = method;
    NotifySelf shown = document;
    QString siteName = site.name;
    const std::optional<MethodSheetAction> action =
        co_await showMethodSheet(view, std::move(shownMethod), std::move(shown), std::move(siteName));
    if (!action || !self || !self->m_view)
        co_return;
    // The sheet only names an action; the work starts here, once it has closed. `document` and
    // `method` are still the ones the flow was started with, not read again.
    switch (*action) {
    case MethodSheetAction::setTiming:
        co_await self->setTimingFlow(site, method);
        break;
    case MethodSheetAction::rename:
        co_await self->renameFlow(site, method);
        break;
    case MethodSheetAction::verify:
        co_await self->verifyExistingFlow(method, site);
        break;
    case MethodSheetAction::toggleStatusUpdates:
        co_await self->toggleStatusUpdates(site, method);
        break;
    case MethodSheetAction::remove:
        // The one branch that needs the whole document, to count the ways that would be left.
        co_await self->removeFlow(site, document, method);
        break;
    }
}

QCoro::Task<void> SiteNotifyFlows::toggleStatusUpdates(Site site, NotifyMethod method)
{
    reactive::Container *container = &m_container;
    const QString id = method.id;
    // An absolute value, not a request to flip: with updates shown as on, the write asks for off,
    // whatever has changed elsewhere since.
    const bool on = !method.statusUpdates;
    const QString slug = site.slug;
    std::function<QCoro::Task<void>()> write = [container, slug, id, on]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
        QString methodId = id;
        co_await notifier.setStatusUpdates(std::move(methodId), on);
    };
    QString key = method.id;
    co_await runWrite(std::move(key), std::move(write));
}

QCoro::Task<void> SiteNotifyFlows::setTimingFlow(Site site, NotifyMethod method)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    std::vector<qint64> current = method.firesAfterMinutes;
    QString label = method.label;
    const std::optional<std::vector<qint64>> chosen =
        co_await showFiresSheet(view, std::move(current), std::move(label));
    // The sheet has three answers: nullopt leaves the timing alone, a list with times is written
    // without a question, and an empty list means never and is confirmed first.
    if (!chosen || !self || !self->m_view)
        co_return;
    if (chosen->empty()) {
        SolvaneConfirmSpec question{
            QStringLiteral("Stop using ") + method.label + QStringLiteral(" for alarms?"),
            QStringLiteral("It keeps ") + method.display + QStringLiteral(", but an alarm at ") + site.name +
                QStringLiteral(" will never be sent to it again."),
            QStringLiteral("Stop using it")};
        QString key = QStringLiteral("timing-never-confirm");
        QWidget *anchor = self->m_view;
        const bool confirmed = co_await showSolvaneConfirm(anchor, std::move(question), std::move(key));
        // The question was one more wait, so the view is checked again before members are used.
        if (!confirmed || !self || !self->m_view)
            co_return;
    }
    reactive::Container *container = &self->m_container;
    const QString id = method.id;
    const QString slug = site.slug;
    const std::vector<qint64> minutes = *chosen;
    // Sent even when the timing chosen is the one it has.
    std::function<QCoro::Task<void>()> write = [container, slug, id, minutes]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
        QString methodId = id;
        std::vector<qint64> after = minutes;
        // The list and the flag have to agree: {0, 10} goes with false, {} with true.
        co_await notifier.setRules(std::move(methodId), std::move(after), minutes.empty());
    };
    QString key = method.id;
    std::optional<QString> success =
        minutes.empty() ? method.label + QStringLiteral(" will not be used for alarms")
                        : method.label + QStringLiteral(": ") + notify_copy::firesPhrase(minutes).toLower();
    co_await self->runWrite(std::move(key), std::move(write), std::move(success));
}

QCoro::Task<void> SiteNotifyFlows::renameFlow(Site site, NotifyMethod method)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    QString current = method.label;
    QString display = method.display;
    const std::optional<QString> name =
        co_await showRenameMethodSheet(view, std::move(current), std::move(display));
    // An unchanged name ends the flow like a dismissed sheet, with no write and no busy mark. The
    // comparison is exact, so a change of case alone is still written.
    if (!name || *name == method.label || !self || !self->m_view)
        co_return;
    reactive::Container *container = &self->m_container;
    const QString id = method.id;
    const QString slug = site.slug;
    const QString newName = *name;
    std::function<QCoro::Task<void>()> write = [container, slug, id, newName]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
        QString methodId = id;
        QString label = newName;
        co_await notifier.rename(std::move(methodId), std::move(label));
    };
    QString key = method.id;
    co_await self->runWrite(std::move(key), std::move(write));
}

QCoro::Task<void> SiteNotifyFlows::removeFlow(Site site, NotifySelf document, NotifyMethod method)
{
    const QPointer<SiteNotifyFlows> self(this);
    QWidget *view = m_view;
    if (!view)
        co_return;
    int live = 0;
    bool thisLive = false;
    for (const NotifyMethod &m : document.methods)
        if (m.state == NotifyMethodState::live) {
            ++live;
            thisLive = thisLive || m.id == method.id;
        }
    // With A live and B stopped, removing A gives live 1 and thisLive true, so the user is warned.
    // Removing B also gives live 1, but thisLive is false, so the ordinary question is asked. With
    // both live the count is 2 and neither is the last. Managed methods count here too.
    const bool onlyWay = live == 1 && thisLive;
    SolvaneConfirmSpec question{
        QStringLiteral("Remove ") + method.label + QLatin1Char('?'),
        onlyWay ? QStringLiteral("This is the only way we can reach you at ") + site.name +
                      QStringLiteral(". Remove it and an alarm here will reach nobody on your account.")
                : QStringLiteral("Alarms at ") + site.name + QStringLiteral(" will stop using ") +
                      method.display + QStringLiteral("."),
        QStringLiteral("Remove")};
    QString key = QStringLiteral("remove-method-confirm");
    const bool confirmed = co_await showSolvaneConfirm(view, std::move(question), std::move(key));
    if (!confirmed || !self || !self->m_view)
        co_return;
    // Taken now: the message still shows when the view has closed meanwhile.
    const QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(self->m_view);
    // Not done through runWrite(), whose success text is fixed before the write; the words here
    // depend on the receipt.
    self->markBusy(method.id);
    std::exception_ptr other;
    try {
        SelfNotify &notifier = self->m_container.notifier(selfNotifyProvider(site.slug));
        QString id = method.id;
        const NotifyDeleteReceipt receipt = co_await notifier.deleteMethod(std::move(id));
        // The receipt decides the closing words, not onlyWay, which was worked out from the
        // document before the question was asked.
        if (snack)
            snack->show(receipt.leftUnreachable() ? QStringLiteral("Removed. Nothing at ") + site.name +
                                                        QStringLiteral(" can alert you now.")
                                                  : QStringLiteral("Removed ") + method.label);
    } catch (const NotifyException &e) {
        if (self)
            self->setError(method.id, e.text());
    } catch (const ActingReadOnlyException &e) {
        if (self)
            self->setError(method.id, e.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (self)
        self->clearBusy(method.id);
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<void> SiteNotifyFlows::setPush(Site site, bool on)
{
    reactive::Container *container = &m_container;
    const QString slug = site.slug;
    std::function<QCoro::Task<void>()> write = [container, slug, on]() -> QCoro::Task<void> {
        SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
        co_await notifier.setPush(on);
    };
    std::optional<QString> success = QStringLiteral("Alarms at ") + site.name +
                                     (on ? QStringLiteral(" will reach the Vorantis app")
                                         : QStringLiteral(" will not reach the Vorantis app"));
    co_await runWrite(kPushKey, std::move(write), std::move(success));
}

QCoro::Task<void> SiteNotifyFlows::turnTextOff(Site site, NotifySelf document)
{
    // Numbers that are silent, stopped or unverified are left as they are; only live ones get a
    // new rule.
    std::vector<QString> ids;
    for (const NotifyMethod &m : textNumbers(document))
        if (m.state == NotifyMethodState::live)
            ids.push_back(m.id);
    reactive::Container *container = &m_container;
    const QString slug = site.slug;
    // One after the other; the first failure stops the rest.
    std::function<QCoro::Task<void>()> write = [container, slug, ids]() -> QCoro::Task<void> {
        // With A, B and C, and B refused, A stays off, C is untouched, the refusal stands under
        // kTextKey and no success is shown. A later try with a fresh document picks up only the
        // numbers still live.
        for (const QString &id : ids) {
            SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
            QString methodId = id;
            // Made anew for each number because it is moved into the call. Empty together with the
            // flag true means never.
            std::vector<qint64> never;
            co_await notifier.setRules(std::move(methodId), std::move(never), true);
        }
    };
    QString key = kTextKey;
    std::optional<QString> success =
        QStringLiteral("Alarms at ") + site.name + QStringLiteral(" will not be texted to you");
    co_await runWrite(std::move(key), std::move(write), std::move(success));
}

// Takes the first step that applies and stops there: silent numbers need only a write, a waiting
// or stopped one needs its code, and adding comes last. With one silent and one unverified number,
// only the silent one is changed.
QCoro::Task<void> SiteNotifyFlows::turnTextOn(Site site, NotifySelf document)
{
    const std::vector<NotifyMethod> numbers = textNumbers(document);
    std::vector<QString> silent;
    for (const NotifyMethod &m : numbers)
        if (m.state == NotifyMethodState::silent)
            silent.push_back(m.id);
    if (!silent.empty()) {
        reactive::Container *container = &m_container;
        const QString slug = site.slug;
        std::function<QCoro::Task<void>()> write = [container, slug, silent]() -> QCoro::Task<void> {
            for (const QString &id : silent) {
                SelfNotify &notifier = container->notifier(selfNotifyProvider(slug));
                QString methodId = id;
                std::vector<qint64> immediately{0};
                co_await notifier.setRules(std::move(methodId), std::move(immediately), false);
            }
        };
        QString key = kTextKey;
        std::optional<QString> success =
            QStringLiteral("Alarms at ") + site.name + QStringLiteral(" will be texted to you");
        co_await runWrite(std::move(key), std::move(write), std::move(success));
        co_return;
    }
    // Only the first match is handled. The co_return after it is also what allows `site` to be
    // moved inside a loop.
    for (const NotifyMethod &m : numbers)
        if (m.state == NotifyMethodState::stopped || m.state == NotifyMethodState::unverified) {
            NotifyMethod method = m;
            co_await verifyExistingFlow(std::move(method), std::move(site));
            co_return;
        }
    for (const NotifyChannel &c : document.addableChannels())
        if (c.channel == QLatin1String("sms")) {
            // Copied before `document` is moved into the add flow; the loop is left right after,
            // so neither is used again.
            NotifyChannel channel = c;
            QString key = kTextKey;
            co_await addMethodFlow(std::move(document), std::move(channel), std::move(site), std::move(key));
            co_return;
        }
    // Reached when no number is silent, stopped or unverified and the site offers no sms channel
    // to add. No write ran, so the text is set directly.
    setError(kTextKey,
             QStringLiteral("Text messages can't be added at ") + site.name + QStringLiteral(" right now."));
}

} // namespace vo

#include "moc_site_notify_flows.cpp"
