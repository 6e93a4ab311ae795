#pragma once

// What every view that changes a user's contact methods shares: a write runs
// marked busy under a key, its failure is kept under that key for the view to
// show beside the control, a success says so on the snack bar, and adding a
// method leads on to its verification. Owned by its view (a child QObject),
// so its state lives exactly as long as the view.

#include "app/core/sites/site.h"
#include "app/features/notify/notify_self.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace reactive {
class Container;
}

namespace vo {

class SiteNotifyFlows final : public QObject {
    Q_OBJECT
public:
    // Keys beside a method's id.
    static inline const QString kAddKey = QStringLiteral("__add");
    static inline const QString kPushKey = QStringLiteral("__push");
    static inline const QString kTextKey = QStringLiteral("__text");

    // `changed` is called whenever the busy marks or the errors change.
    SiteNotifyFlows(QWidget *view, reactive::Container &container, std::function<void()> changed);

    bool isBusy(const QString &key) const { return m_busy.contains(key); }
    std::optional<QString> errorFor(const QString &key) const;
    const QSet<QString> &busyKeys() const { return m_busy; }
    const QHash<QString, QString> &writeErrors() const { return m_errors; }
    void setError(const QString &key, const QString &text);
    void markBusy(const QString &key);
    void clearBusy(const QString &key);

    // Runs `write` marked busy under `key`. A routing failure or a read-only
    // refusal is kept under the key; any other error goes on. `success` is
    // shown on the snack bar of the view's window, even once the view is gone.
    QCoro::Task<void> runWrite(QString key, std::function<QCoro::Task<void>()> write,
                               std::optional<QString> success = std::nullopt);

    // The add sheet, the add under `key`, then the verification sheet of the new method.
    QCoro::Task<void> addMethodFlow(NotifySelf document, NotifyChannel channel, Site site, QString key);
    // The verification sheet of a method that waits for its code or was switched off.
    QCoro::Task<void> verifyExistingFlow(NotifyMethod method, Site site);
    // Routes alarms to the method as soon as they start.
    QCoro::Task<void> routeNow(QString site, NotifyMethod method);
    // The method's sheet, then what it closes with: the method's timing, its
    // name, its verification, its status updates or its removal.
    QCoro::Task<void> methodFlow(NotifySelf document, NotifyMethod method, Site site);

    // The site's push switch, under kPushKey.
    QCoro::Task<void> setPush(Site site, bool on);
    // The site's text switch, under kTextKey: off stops texting every live
    // number; on texts the silent ones again, else verifies a number that
    // waits for its code, else adds one.
    QCoro::Task<void> turnTextOff(Site site, NotifySelf document);
    QCoro::Task<void> turnTextOn(Site site, NotifySelf document);

    // A flow with nothing to do.
    static QCoro::Task<void> nothing();

    QWidget *view() const { return m_view; }

private:
    QCoro::Task<void> setTimingFlow(Site site, NotifyMethod method);
    QCoro::Task<void> renameFlow(Site site, NotifyMethod method);
    QCoro::Task<void> toggleStatusUpdates(Site site, NotifyMethod method);
    // Confirmed first; the snack bar says what the removal left.
    QCoro::Task<void> removeFlow(Site site, NotifySelf document, NotifyMethod method);

    QPointer<QWidget> m_view;
    reactive::Container &m_container;
    std::function<void()> m_changed;
    QSet<QString> m_busy;
    QHash<QString, QString> m_errors;
};

} // namespace vo
