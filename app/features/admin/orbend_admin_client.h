#pragma once

// The backend's super-admin endpoints: the view-as (impersonation) session,
// the people recently viewed, everyone the backend knows, the per-person
// beta-access switch and the on-call phone import. None of these requests
// opts out of "X-Acting-As": during a view-as session they carry it.

#include "app/core/session/acting_as_providers.h"
#include "app/features/admin/import_phones_report.h"
#include "app/features/admin/view_as_user.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/value.hpp>

#include <memory>
#include <optional>

namespace http {
class Client;
}

namespace vo {

// Someone the administrator viewed as lately.
struct RecentTarget {
    QString username;
    QString email;
    std::optional<QString> name;
    std::optional<QString> site;
    QDateTime startedAt; // the epoch when the backend sent none

    static RecentTarget fromJson(const boost::json::value &element);
    QString displayName() const;
    bool operator==(const RecentTarget &) const = default;
};

class OrbendAdminClient : public ActingAsBackend {
public:
    explicit OrbendAdminClient(std::shared_ptr<http::Client> http) : m_http(std::move(http)) {}

    // GET /admin/impersonate: the session the backend holds, none when inactive.
    QCoro::Task<std::optional<ActingAs>> current() override;
    // POST /admin/impersonate {"username", "reason"?}; an inactive answer is a FormatError.
    QCoro::Task<ActingAs> start(QString username, std::optional<QString> reason) override;
    // PATCH /admin/impersonate {"allow_actions"}.
    QCoro::Task<ActingAs> setAllowActions(bool allow) override;
    // DELETE /admin/impersonate.
    QCoro::Task<void> stop() override;
    // GET /admin/impersonate/recent, in the backend's order.
    virtual QCoro::Task<QList<RecentTarget>> recent();
    // GET /admin/users, in the backend's order.
    virtual QCoro::Task<QList<ViewAsUser>> listUsers();
    // PUT /admin/users/<id>/beta-access {"enabled"}: the backend's resulting value.
    virtual QCoro::Task<bool> setBetaAccess(QString personId, bool enabled);
    // POST /admin/security/import-phones?dry_run=true|false, no body.
    virtual QCoro::Task<ImportPhonesReport> importPhones(bool dryRun);

private:
    std::shared_ptr<http::Client> m_http;
};

extern const reactive::Provider<std::shared_ptr<OrbendAdminClient>> orbendAdminClientProvider;

// Everyone the backend knows; the view-as picker and the beta-access list
// share it, and invalidating it reloads both.
extern const reactive::FutureProvider<QList<ViewAsUser>> viewAsUsersProvider;

} // namespace vo
