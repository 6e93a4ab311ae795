#pragma once

// Removing another device from the account, as a value the devices card
// draws: which device is going. What became of it is told on the snack bar
// of the card's window, even once the card has closed.

#include "app/features/settings/sections/device_rows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace reactive {
class Container;
}

namespace vo {

class SolvaneSnackHost;

// A QObject only so that the removal under way can tell it is gone.
class DeviceRemovals final : public QObject {
public:
    explicit DeviceRemovals(reactive::Container &container);

    // The device being removed, if any: the latest asked for.
    const std::optional<QString> &removing() const { return removing_; }
    // When a removal starts and when it ended.
    std::function<void()> onChanged;

    // Removes `row`'s device and tells the outcome on `snack`.
    void remove(DeviceRow row, QPointer<SolvaneSnackHost> snack);

private:
    static QCoro::Task<> run(QPointer<DeviceRemovals> self, reactive::Container *container, DeviceRow row,
                             QPointer<SolvaneSnackHost> snack);

    reactive::Container *container_;
    std::optional<QString> removing_;
};

} // namespace vo
