#pragma once

// A device's sheet: who it is, whether it receives alerts and why, its
// details, and what can be done about it (remove another device; open this
// device's notification settings).

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/sections/device_rows.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>

#include <optional>

namespace vo {

class SolvaneModalBody;

enum class DeviceSheetAction { remove, openNotifications };

class DeviceSheet final : public ThemedWidget {
    Q_OBJECT
public:
    // `now` is the time of the device texts when the sheet opened.
    DeviceSheet(DeviceRow row, QDateTime now, QWidget *parent = nullptr);

    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QWidget *identityCard();
    QWidget *alertsCard();
    QWidget *detailsCard();
    QWidget *manageCard();
    void close(DeviceSheetAction action);

    DeviceRow m_row;
    QDateTime m_now;
    SolvaneModalBody *m_body;
};

// Opens the row's sheet over `context`; the action chosen, or none when it was dismissed.
QCoro::Task<std::optional<DeviceSheetAction>> showDeviceSheet(reactive::Container &container,
                                                              QWidget *context, DeviceRow row);

} // namespace vo
