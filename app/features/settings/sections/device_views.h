#pragma once

// The two cards of the devices settings section: this device's row, and the
// other devices on the account with their removal.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/settings/sections/device_rows.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vo {

class DeviceRemovals;
class SolvaneSettingRow;

// This device's row, then the others; none while this device's id is unknown.
extern const reactive::Provider<std::optional<QList<DeviceRow>>> mergedDeviceRowsProvider;

// A device's row: its platform glyph, label, app line and status. A busy row
// shows a progress circle and cannot be tapped.
SolvaneSettingRow *deviceRowView(const DeviceRow &row, bool busy, std::function<void()> onTap);

// The "This device" card's content.
class ThisDeviceBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit ThisDeviceBody(reactive::Container &container, QWidget *parent = nullptr);

private:
    void render();
    static QCoro::Task<> openSheet(QPointer<ThisDeviceBody> self, DeviceRow row);

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

// The "Your devices" card's content: every device but this one, fresh each
// time the card is shown.
class DevicesBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit DevicesBody(reactive::Container &container, QWidget *parent = nullptr);

    // The device being removed, if any.
    const std::optional<QString> &removing() const;

private:
    void render();
    static QCoro::Task<> openSheet(QPointer<DevicesBody> self, DeviceRow row);
    static QCoro::Task<> confirmRemove(QPointer<DevicesBody> self, DeviceRow row);

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    // The removals: their state and their calls.
    DeviceRemovals *m_removals;
};

} // namespace vo
