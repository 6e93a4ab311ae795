#pragma once

// Starts outbox drains: once when the app shell first watches it, each time
// the device comes online and each time a user is signed in (a token refresh
// too). No timer: an entry whose back-off has passed goes with the next drain
// that one of these starts, or after the next report filed.

#include "lib/reactive/reactive.h"

#include <variant>

namespace vo {

class ReportOutboxSync final : public reactive::Notifier<std::monostate> {
public:
    std::monostate build() override;
};

// Kept alive; the app shell watches it while it is shown.
extern const reactive::NotifierProvider<ReportOutboxSync> reportOutboxSyncProvider;

} // namespace vo
