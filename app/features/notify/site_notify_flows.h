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

    QWidget *view() const { return m_view; }

private:
    QPointer<QWidget> m_view;
    reactive::Container &m_container;
    std::function<void()> m_changed;
    QSet<QString> m_busy;
    QHash<QString, QString> m_errors;
};

} // namespace vo
