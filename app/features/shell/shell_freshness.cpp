#include "app/features/shell/shell_freshness.h"

#include "app/features/alerts/alert_provider.h"

#include <memory>

namespace vo {

AlertDeliveries shellAlertDeliveries()
{
    return [](reactive::Ref &ref, std::function<void()> delivered) {
        // A delivery is a list a read brought. While a read is out the list
        // shown again with a confirmed acknowledgement on it is no news from
        // the backend: counted, an outage would look live.
        const std::shared_ptr<alerts::AlertFetchCoalescer> reads = ref.read(alerts::alertFetchCoalescerProvider);
        auto counted = std::make_shared<std::optional<quint64>>();
        ref.listen(alerts::activeAlertsProvider,
                   [delivered = std::move(delivered), reads,
                    counted](const reactive::AsyncValue<std::vector<alerts::Alert>> &v) {
                       if (v.kind() != reactive::AsyncValue<std::vector<alerts::Alert>>::Kind::Data)
                           return;
                       const std::optional<quint64> read =
                           reads && reads->shown ? std::optional<quint64>(reads->shown->read.ticket) : std::nullopt;
                       if (read && read == *counted)
                           return;
                       *counted = read;
                       delivered();
                   });
    };
}

} // namespace vo
