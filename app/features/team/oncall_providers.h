#pragma once

// The light on-call snapshot of each site and its e-mail index, for the team
// pages. A failed read stays a failure, which the index reads as knowing
// nobody: every member then shows as unknown, never as off duty.

#include "app/features/team/oncall_client.h"
#include "app/features/team/oncall_status.h"
#include "lib/reactive/reactive.h"

#include <QString>

namespace vo {

// Keyed by the site's client id; read again with a new backend client.
class SiteOnCall final : public reactive::FamilyAsyncNotifier<OnCallSnapshot, QString> {
public:
    QCoro::Task<OnCallSnapshot> build(const QString &clientId) override;
};

extern const reactive::AsyncNotifierFamily<SiteOnCall, QString> siteOnCallProvider;

// The index of the site's snapshot as it stands: the empty index while the
// first read runs or after a failure, the previous snapshot's while a new one loads.
extern const reactive::Family<OnCallIndex, QString> siteOnCallIndexProvider;

} // namespace vo
