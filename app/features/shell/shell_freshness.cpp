#include "app/features/shell/shell_freshness.h"

#include "app/features/alerts/alert_provider.h"

namespace vo {

AlertDeliveries shellAlertDeliveries()
{
    return [](reactive::Ref &ref, std::function<void()> delivered) {
        ref.listen(
            alerts::activeAlertsProvider,
            [delivered = std::move(delivered)](const reactive::AsyncValue<std::vector<alerts::Alert>> &v) {
                if (v.kind() == reactive::AsyncValue<std::vector<alerts::Alert>>::Kind::Data)
                    delivered();
            });
    };
}

} // namespace vo
