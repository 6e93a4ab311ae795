/*
 * Ties outbox draining to three triggers: the build itself, an online status that reads true and a
 * session state that counts as signed in. All three end in the same helper, which spawns the drain
 * and doesn't wait for it.
 */
#include "app/features/field_report/report_outbox_sync.h"

#include "app/core/platform/connectivity_providers.h"
#include "app/core/session/session_providers.h"
#include "app/features/field_report/report_outbox.h"
#include "lib/async/spawn.h"

namespace vo {

namespace {

void startDrain(const std::shared_ptr<ReportOutboxDrainer> &drainer)
{
    if (drainer)
        async::spawn(drainer->drain(), QStringLiteral("field report outbox"));
}

} // namespace

std::monostate ReportOutboxSync::build()
{
    reactive::Ref &r = ref();
    const std::shared_ptr<ReportOutboxDrainer> drainer = r.watch(reportOutboxDrainerProvider);
    // The listeners hold the drainer weakly so that they don't extend its life; once it is gone,
    // lock() gives null and startDrain() does nothing.
    const std::weak_ptr<ReportOutboxDrainer> weak = drainer;
    r.listen(onlineStatusProvider, [weak](const reactive::AsyncValue<bool> &online) {
        if (const bool *up = online.valueOrNull(); up && *up)
            startDrain(weak.lock());
    });
    r.listen(sessionStateProvider, [weak](const reactive::AsyncValue<AuthState> &session) {
        if (signedInSessionOf(session))
            startDrain(weak.lock());
    });
    startDrain(drainer);
    return {};
}

const reactive::NotifierProvider<ReportOutboxSync> reportOutboxSyncProvider =
    reactive::NotifierProvider<ReportOutboxSync>(QStringLiteral("reportOutboxSyncProvider")).keepAlive();

} // namespace vo
