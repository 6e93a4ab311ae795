/*
 * Gives the badge provider a default that computes an empty summary and watches nothing.
 */
#include "app/features/shell/shell_alert_badge.h"

namespace vo {

const reactive::Provider<std::optional<AlertBadgeSummary>>
    shellAlertBadgeProvider("shellAlertBadgeProvider",
                            [](reactive::Ref &) { return std::optional<AlertBadgeSummary>(); });

} // namespace vo
