/*
 * Fills the two cards of the devices settings page and handles taps on their rows.
 * mergedDeviceRowsProvider joins this device's id, the account's list, the notification summary
 * and version details into one list; ThisDeviceBody shows its first entry and DevicesBody the
 * rest. Both rebuild their column in render() when that list changes, so rows are not updated in
 * place. A tap spawns a coroutine that waits for the device sheet, then opens the notification
 * settings or, for another device, asks for confirmation and passes the row to DeviceRemovals. A
 * QPointer covers the body going away meanwhile.
 */
#include "app/features/settings/sections/device_views.h"

#include "app/core/config/app_config.h"
#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/core/error/app_exception.h"
#include "app/core/update/app_version.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/devices/device_copy.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/settings/sections/device_removals.h"
#include "app/features/settings/sections/device_sheet.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/settings_progress.h"
#include "app/features/settings/sections/settings_spinner_row.h"
#include "app/routing/app_router_provider.h"
#include "app/routing/app_screens.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vo {

namespace {

using DevicesValue = reactive::AsyncValue<QList<DeviceSummary>>;

constexpr char16_t kDeviceRetryGlyph = 0xE145;

// The retry glyph at the end of the error row, in the warning colour.
class DeviceRetryButton final : public ThemedWidget {
public:
    DeviceRetryButton()
    {
        setObjectName(QStringLiteral("devices-error-retry"));
        const int side = int(5 * spacing().xs);
        setFixedSize(side, side);
        // The glyph has no tap handler of its own: the whole row takes the tap, so a screen reader
        // should meet only the row.
        hideFromAccessibility(this);
    }
    // The row leaves room for what its trailing part asks.
    // The row leaves room for what its trailing part asks.
    QSize sizeHint() const override { return QSize(int(5 * spacing().xs), int(5 * spacing().xs)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paintIcon(p, rect(), kDeviceRetryGlyph, 5 * spacing().xs, colors().warning);
    }
};

void reloadDevices(reactive::Container &container)
{
    DevicesList &list = container.notifier(devicesProvider);
    async::spawn(list.reload(), QStringLiteral("devices-reload"));
}

SolvaneSettingRow *errorRow(reactive::Container &container, const std::exception_ptr &error)
{
    auto *row = new SolvaneSettingRow(QStringLiteral("Couldn't load your other devices"));
    row->setObjectName(QStringLiteral("devices-error-row"));
    row->setKind(SolvaneRowKind::action);
    // The local owner keeps the exception alive while its raw pointer is examined. A dynamic_cast
    // of null gives null, so anything that is not a NetworkException, a null cause included, gets
    // the server wording.
    const AppExceptionPtr cause = appExceptionOf(error);
    row->setSubtitle(dynamic_cast<const NetworkException *>(cause.get())
                         ? QStringLiteral("Check your connection, then tap to retry.")
                         : QStringLiteral("The server could not list them. Tap to retry."));
    row->setTrailing(new DeviceRetryButton);
    row->setValue(QStringLiteral("Unknown"));
    row->setAttention(true);
    reactive::Container *c = &container;
    row->setOnTap([c] { reloadDevices(*c); });
    return row;
}

// Back to this section from the notification settings.
void openNotificationSettings(reactive::Container &container)
{
    container.read(appRouterProvider)
        ->push(QStringLiteral("/settings/notifications"),
               QVariant::fromValue(SettingsBackTo{QStringLiteral("Devices")}));
}

// Replaces what a body shows with a fresh column of rows.
QWidget *swapContent(QVBoxLayout *layout, QWidget *&content, const QList<QWidget *> &rows)
{
    // content is null on the first render and the previous column afterwards. It refers to the
    // body's member, so the assignment below makes the new column the one retired next time.
    retireView(content);
    auto *column = new QWidget;
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    for (QWidget *row : rows)
        inner->addWidget(row);
    layout->addWidget(column);
    content = column;
    return column;
}

} // namespace

// Without a usable id there is no telling which listed device is this one, so loading, a failed
// read and an empty id all give nullopt. Once the id is known, the list, the descriptor and the
// version are optional: a missing value leaves its field at the default, so a slow list does not
// hold back the merge.
const reactive::Provider<std::optional<QList<DeviceRow>>>
    mergedDeviceRowsProvider(QStringLiteral("mergedDeviceRowsProvider"),
                             [](reactive::Ref &ref) -> std::optional<QList<DeviceRow>> {
                                 const reactive::AsyncValue<QString> &id = ref.watch(thisDeviceIdProvider);
                                 const QString *thisDeviceId = id.hasError() ? nullptr : id.valueOrNull();
                                 if (!thisDeviceId || thisDeviceId->isEmpty())
                                     return std::nullopt;
                                 DeviceRowInputs in;
                                 in.thisDeviceId = *thisDeviceId;
                                 const auto &devices = ref.watch(devicesProvider);
                                 if (const QList<DeviceSummary> *listed = devices.valueOrNull())
                                     in.devices = *listed;
                                 in.notifications = ref.watch(notificationsSummaryProvider);
                                 const auto &descriptor = ref.watch(deviceDescriptorProvider);
                                 if (const DeviceDescriptor *known = descriptor.valueOrNull()) {
                                     in.descriptorLabel = known->label;
                                     in.descriptorOsVersion = known->osVersion;
                                 }
                                 in.appChannel = appChannelOf(*ref.watch(appConfigProvider));
                                 const auto &version = ref.watch(appVersionProvider);
                                 if (const QString *known = version.valueOrNull())
                                     in.appVersion = *known;
                                 // The provider holds a function, not a time: the call reads the
                                 // clock anew at each recomputation.
                                 in.now = ref.watch(devicesClockProvider)();
                                 return mergeDeviceRows(in, SolvaneFormats::localZone());
                             });

// A busy view never receives onTap, so the sheet cannot be opened again during a removal. The view
// is not switched back afterwards; the next render() builds a new one.
SolvaneSettingRow *deviceRowView(const DeviceRow &row, bool busy, std::function<void()> onTap)
{
    auto *view = new SolvaneSettingRow(row.label);
    view->setObjectName(row.isThisDevice ? QStringLiteral("device-row-this")
                                         : QStringLiteral("device-row-") + row.deviceId);
    view->setKind(SolvaneRowKind::navigate);
    view->setSubtitle(row.subtitle);
    view->setLeadingGlyph(platformIcon(row.platform));
    if (!row.status.isEmpty())
        view->setValue(row.status);
    view->setAttention(row.attention);
    view->setSemanticLabel(row.spokenLabel);
    if (row.isThisDevice) {
        auto *pill = new RolePill(QStringLiteral("This device"), RoleEmphasis::primary);
        // The spoken label already says it.
        hideFromAccessibility(pill);
        view->setTag(pill);
    }
    if (busy)
        view->setTrailing(new RowProgressCircle);
    else
        view->setOnTap(std::move(onTap));
    return view;
}

ThisDeviceBody::ThisDeviceBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("this-device-body"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    reactive::listen(
        container, mergedDeviceRowsProvider, this, [this](const auto &) { render(); }, false);
    render();
}

void ThisDeviceBody::render()
{
    const std::optional<QList<DeviceRow>> rows = m_container.read(mergedDeviceRowsProvider);
    QWidget *row = nullptr;
    // An empty list is treated like an unknown id, which keeps first() below from being called on
    // it.
    if (!rows || rows->isEmpty()) {
        row = settingsSpinnerRow(QStringLiteral("Checking this device…"),
                                 QStringLiteral("this-device-loading"));
    } else {
        // Copied because rows ends with this function, while the tap handler may run much later.
        const DeviceRow me = rows->first();
        QPointer<ThisDeviceBody> self(this);
        row = deviceRowView(
            me, false, [self, me] { async::spawn(openSheet(self, me), QStringLiteral("device-sheet")); });
    }
    swapContent(m_layout, m_content, {row});
    updateGeometry();
}

// Waits for the sheet and acts on its answer. Both arguments come by value, so the coroutine holds
// its own copies even after a render() has replaced the row that started it.
QCoro::Task<> ThisDeviceBody::openSheet(QPointer<ThisDeviceBody> self, DeviceRow row)
{
    if (!self)
        co_return;
    reactive::Container *container = &self->m_container;
    QWidget *context = self.data();
    const std::optional<DeviceSheetAction> action =
        co_await showDeviceSheet(*container, context, std::move(row));
    // A dismissed sheet gives an empty optional, which equals no action, so nothing happens. A
    // remove answer is ignored here too, since this card offers no removal.
    if (self && action == DeviceSheetAction::openNotifications)
        openNotificationSettings(*container);
}

DevicesBody::DevicesBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this)),
      m_removals(new DeviceRemovals(container))
{
    setObjectName(QStringLiteral("devices-body"));
    m_removals->setParent(this);
    // The merged rows do not depend on the removal state, so it needs its own trigger: through
    // this call a row gains or loses its progress circle.
    m_removals->onChanged = [this] { render(); };
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    reactive::listen(
        container, mergedDeviceRowsProvider, this, [this](const auto &) { render(); }, false);
    // Loading and failing may leave the rows as they were.
    reactive::listen(
        container, devicesProvider, this, [this](const auto &) { render(); }, false);
    render();

    // A fresh list each time the section opens, once the page is built; a
    // first read already under way is fresh enough.
    QPointer<DevicesBody> self(this);
    async::microtask([self] {
        if (!self)
            return;
        const DevicesValue &devices = self->m_container.read(devicesProvider);
        // Only a first read is left alone: loading with neither a value nor an error. A refresh
        // that still carries an older list or error does not count, and the list is reloaded
        // again.
        if (devices.isLoading() && !devices.hasValue() && !devices.hasError())
            return;
        reloadDevices(self->m_container);
    });
}

// Rebuilds the card from two sources: the merged rows give the devices, and the state of
// devicesProvider decides whether a spinner, an error or the empty note follows. One change may
// reach it through both listeners; the second run just builds the same content again.
void DevicesBody::render()
{
    const std::optional<QList<DeviceRow>> rows = m_container.read(mergedDeviceRowsProvider);
    if (!rows) {
        swapContent(
            m_layout, m_content,
            {settingsSpinnerRow(QStringLiteral("Loading your devices…"), QStringLiteral("devices-loading"))});
        updateGeometry();
        return;
    }
    const DevicesValue &devices = m_container.read(devicesProvider);
    // A list that cannot be read shows no stale devices, only the way to retry.
    const bool failed = devices.kind() == DevicesValue::Kind::Error;
    QList<QWidget *> shown;
    if (!failed) {
        QPointer<DevicesBody> self(this);
        // Index 0 is this device, which the other card shows. A divider goes before each row but
        // the first: three merged rows give row 1, divider, row 2.
        for (qsizetype i = 1; i < rows->size(); ++i) {
            const DeviceRow &row = rows->at(i);
            if (!shown.isEmpty())
                shown << new SolvaneRowDivider;
            // removing() is an optional, and an empty one equals no id, so no row is busy when
            // nothing is being removed. Capturing row by value copies the DeviceRow, which the
            // list would otherwise take with it.
            shown << deviceRowView(row, m_removals->removing() == row.deviceId, [self, row] {
                async::spawn(openSheet(self, row), QStringLiteral("device-sheet"));
            });
        }
    }
    QWidget *last = nullptr;
    // While a read runs without a value, having no rows does not mean there are no devices, so
    // this test comes before the empty one. It also precedes the error, so a retry that reports
    // loading without a value shows the spinner.
    if (devices.isLoading() && !devices.hasValue())
        last = settingsSpinnerRow(QStringLiteral("Loading your devices…"), QStringLiteral("devices-loading"));
    else if (failed)
        last = errorRow(m_container, devices.error());
    else if (shown.isEmpty()) {
        auto *none = new SolvaneSettingRow(QStringLiteral("No other devices"));
        none->setObjectName(QStringLiteral("devices-none-row"));
        none->setKind(SolvaneRowKind::readOnly);
        last = none;
    }
    if (last) {
        // Only the spinner can follow device rows: a failure has left shown empty, and the empty
        // note requires it.
        if (!shown.isEmpty())
            shown << new SolvaneRowDivider;
        shown << last;
    }
    swapContent(m_layout, m_content, shown);
    updateGeometry();
}

const std::optional<QString> &DevicesBody::removing() const
{
    return m_removals->removing();
}

QCoro::Task<> DevicesBody::openSheet(QPointer<DevicesBody> self, DeviceRow row)
{
    if (!self)
        co_return;
    reactive::Container *container = &self->m_container;
    QWidget *context = self.data();
    // The sheet consumes this copy; the original is still needed for the confirmation.
    DeviceRow shown = row;
    const std::optional<DeviceSheetAction> action =
        co_await showDeviceSheet(*container, context, std::move(shown));
    if (!self || !action)
        co_return;
    // Only two actions exist, so whatever is not openNotifications is a removal. A new
    // DeviceSheetAction value would end up at the removal question unless it gets its own branch.
    if (*action == DeviceSheetAction::openNotifications)
        openNotificationSettings(*container);
    else
        co_await confirmRemove(self, std::move(row));
}

// The question is built from the label, so a device called Tablet gives "Remove Tablet?". The body
// is checked again after the answer because m_removals belongs to it: if the section closes while
// the question is open, even a confirmed removal is not started.
QCoro::Task<> DevicesBody::confirmRemove(QPointer<DevicesBody> self, DeviceRow row)
{
    if (!self)
        co_return;
    SolvaneConfirmSpec question{
        QStringLiteral("Remove ") + row.label + QStringLiteral("?"),
        row.label +
            QStringLiteral(" will stop receiving Vorantis alerts. It will be added back automatically "
                           "if someone signs in on it again."),
        QStringLiteral("Remove")};
    QString key = QStringLiteral("device-remove-confirm");
    QWidget *context = self.data();
    const bool confirmed = co_await showSolvaneConfirm(context, std::move(question), std::move(key));
    if (!confirmed || !self)
        co_return;

    // The outcome is told even when the section closed meanwhile.
    self->m_removals->remove(std::move(row), SolvaneSnackHost::of(self.data()));
}

} // namespace vo

#include "moc_device_views.cpp"
