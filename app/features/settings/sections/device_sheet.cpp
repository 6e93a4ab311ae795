/*
 * Shows one device in a modal sheet and reports which action the user picked there.
 * showDeviceSheet reads the clock once, opens the sheet and waits; the sheet builds its cards from
 * the row in its constructor and does not update them later. Tapping an action closes the modal
 * with that action as a number, which showDeviceSheet turns back into a DeviceSheetAction.
 * Carrying out the action is left to the caller.
 */
#include "app/features/settings/sections/device_sheet.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/devices/device_copy.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/settings/screens/settings_icon_tile.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kRemoveGlyph = 0xE18E;

// The platform's glyph in a tile as large as a person's avatar.
class DeviceIconBox final : public ThemedWidget {
public:
    explicit DeviceIconBox(char16_t glyph) : m_glyph(glyph)
    {
        setObjectName(QStringLiteral("device-sheet-icon"));
        // The picture says nothing that the header's spoken label leaves out, so screen readers
        // skip it.
        hideFromAccessibility(this);
        const int side = int(spacing().avatarLarge);
        setFixedSize(side, side);
    }
    QSize sizeHint() const override { return QSize(int(spacing().avatarLarge), int(spacing().avatarLarge)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double side = spacing().avatarLarge;
        // The other two measures follow the side: a side of 48 gives 24 and 12.
        const SettingsIconTileMetrics metrics{side, side / 2, side / 4};
        paintSettingsIconTile(p, QRectF(rect()), m_glyph, metrics, settingsIconTileLook(colors(), elevation(), false));
    }

private:
    char16_t m_glyph;
};

// A read-only line with a label and a value. The key becomes the object name, by which the row can
// be found; the row has no parent until a card takes it.
SolvaneSettingRow *factRow(const QString &label, const QString &value, const QString &key)
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::readOnly);
    row->setValue(value);
    return row;
}

} // namespace

// The row and the time must be stored before the cards are made, because the card builders read
// them. The cards go in from top to bottom, with the same gap between each two.
DeviceSheet::DeviceSheet(DeviceRow row, QDateTime now, QWidget *parent)
    : ThemedWidget(parent), m_row(std::move(row)), m_now(std::move(now)), m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("device-sheet"));
    setModalTitle(this, m_row.label); // the identity header's title
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    const int gap = int(spacing().md);
    m_body->addContent(identityCard());
    m_body->addGap(gap);
    m_body->addContent(alertsCard());
    m_body->addGap(gap);
    m_body->addContent(detailsCard());
    m_body->addGap(gap);
    m_body->addContent(manageCard());
}

// The layout has no margins and holds only the body, so the body's measures are the sheet's own;
// heightForWidth passes the question on in the same way.
QSize DeviceSheet::sizeHint() const
{
    return m_body->sizeHint();
}

int DeviceSheet::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

QWidget *DeviceSheet::identityCard()
{
    auto *card = new SolvaneSettingCard(QString());
    card->setObjectName(QStringLiteral("device-sheet-identity"));
    auto *header = new SolvaneIdentityHeader(new DeviceIconBox(platformIcon(m_row.platform)), m_row.label);
    header->setObjectName(QStringLiteral("device-sheet-header"));
    // Without a known system version the platform's default label stands in, so the subtitle has a
    // text either way.
    header->setSubtitle(m_row.osVersion.value_or(deviceDefaultLabel(m_row.platform)));
    header->setTitleMaxLines(2);
    // The row's spoken label joins name, app and system or last sighting in one sentence, so a
    // screen reader hears more than the title and subtitle show.
    header->setSemanticLabel(m_row.spokenLabel);
    if (m_row.isThisDevice) {
        auto *pill = new RolePill(QStringLiteral("This device"), RoleEmphasis::primary);
        pill->setSemanticLabel(QStringLiteral("this device"));
        header->setTag(pill);
    }
    card->addRow(header);
    return card;
}

QWidget *DeviceSheet::alertsCard()
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Alerts"));
    card->setObjectName(QStringLiteral("device-sheet-alerts"));
    auto *row = new SolvaneSettingRow(QStringLiteral("Push alerts"));
    row->setObjectName(QStringLiteral("device-sheet-push-alerts"));
    row->setKind(SolvaneRowKind::readOnly);
    // An empty status means there is nothing to show, so the value is left unset.
    if (!m_row.status.isEmpty())
        row->setValue(m_row.status);
    row->setAttention(m_row.attention);
    // For another device this is the sentence stored in its row; for this device it is derived
    // from the status, and an unknown status gives no subtitle.
    if (const std::optional<QString> why = alertsExplanation(m_row))
        row->setSubtitle(*why);
    card->addRow(row);
    return card;
}

QWidget *DeviceSheet::detailsCard()
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Details"));
    card->setObjectName(QStringLiteral("device-sheet-details"));
    QList<QWidget *> rows;
    rows << factRow(QStringLiteral("App"), deviceAppName(m_row.appChannel, m_row.appVersion),
                    QStringLiteral("device-sheet-app"));
    // Left out when unknown, unlike the last sighting below, which keeps its line and shows a
    // dash.
    if (m_row.osVersion)
        rows << factRow(QStringLiteral("System"), *m_row.osVersion, QStringLiteral("device-sheet-system"));
    // This device is the one in use, so a last sighting would tell the user nothing.
    if (!m_row.isThisDevice)
        rows << factRow(QStringLiteral("Last seen"),
                        m_row.lastSeen ? lastSeenLabel(*m_row.lastSeen, m_now) : QStringLiteral("—"),
                        QStringLiteral("device-sheet-last-seen"));
    rows << factRow(QStringLiteral("Device ID"), deviceIdShort(m_row.deviceId),
                    QStringLiteral("device-sheet-device-id"));
    card->addRows(rows);
    return card;
}

QWidget *DeviceSheet::manageCard()
{
    auto *card = new SolvaneSettingCard(QStringLiteral("Manage"));
    card->setObjectName(QStringLiteral("device-sheet-manage"));
    // Another device offers only its removal, and the early return keeps the rows below for this
    // device, which cannot be removed from here.
    if (!m_row.isThisDevice) {
        auto *remove = new SolvaneSettingRow(QStringLiteral("Remove device"));
        remove->setObjectName(QStringLiteral("device-sheet-remove"));
        remove->setKind(SolvaneRowKind::action);
        remove->setLeadingGlyph(kRemoveGlyph);
        // Only closes the sheet with the choice; nothing is removed at this point.
        remove->setOnTap([this] { close(DeviceSheetAction::remove); });
        card->addRow(remove);
        return card;
    }
    auto *notifications = new SolvaneSettingRow(QStringLiteral("Notification settings"));
    notifications->setObjectName(QStringLiteral("device-sheet-notifications"));
    notifications->setKind(SolvaneRowKind::navigate);
    notifications->setOnTap([this] { close(DeviceSheetAction::openNotifications); });
    auto *hint = new SolvaneSettingRow(
        QStringLiteral("To stop alerts on this device, mute it in Notifications or sign out."));
    hint->setObjectName(QStringLiteral("device-sheet-stop-hint"));
    hint->setKind(SolvaneRowKind::readOnly);
    card->addRows({notifications, hint});
    return card;
}

void DeviceSheet::close(DeviceSheetAction action)
{
    // The action travels as an int inside the QVariant. showDeviceSheet awaits an int, so the two
    // types have to change together.
    closeModal(this, QVariant(int(action)));
}

QCoro::Task<std::optional<DeviceSheetAction>> showDeviceSheet(reactive::Container &container,
                                                              QWidget *context, DeviceRow row)
{
    // Read once and captured, so "Last seen" is measured from the moment the sheet was asked for.
    const QDateTime now = container.read(devicesClockProvider)();
    ModalBuilder builder = [row = std::move(row), now](QWidget *parent) -> QWidget * {
        // The captured row is const in this lambda and is copied into the sheet, so the builder
        // still holds it after a call.
        return new DeviceSheet(row, now, parent);
    };
    const std::optional<int> chosen = co_await showAdaptiveModal<int>(context, std::move(builder));
    // Closing the sheet without picking an action ends here with no value.
    if (!chosen)
        co_return std::nullopt;
    // Each known number is matched by name instead of being cast, so an unexpected one yields no
    // action. A new DeviceSheetAction needs its own case here, or picking it would do nothing.
    switch (*chosen) {
    case int(DeviceSheetAction::remove):
        co_return DeviceSheetAction::remove;
    case int(DeviceSheetAction::openNotifications):
        co_return DeviceSheetAction::openNotifications;
    default:
        co_return std::nullopt;
    }
}

} // namespace vo

#include "moc_device_sheet.cpp"
