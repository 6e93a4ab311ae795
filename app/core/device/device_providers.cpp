#include "app/core/device/device_providers.h"

namespace vo {

QCoro::Task<QString> stableDeviceIdOf(std::shared_ptr<DeviceIdentity> identity)
{
    co_return identity->stableDeviceId();
}

} // namespace vo
