/*
 * Shows one status row for the push state of this device and, while it is registered, a divider
 * and a test row below. Changes in the watched providers lead to render(), which reads the state
 * afresh and replaces the status row. The permission, registration, mute and confirmation
 * providers are left alone until the session is known not to be a demo and push is known to be
 * supported. Taps start coroutines, and their outcome comes back through the same providers.
 */
#include "app/features/settings/sections/push_alerts_body.h"

#include "app/design_system/theme/theme_access.h"
#include "app/core/push/push_providers.h"
#include "app/core/push/push_state.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/auth/demo_session.h"
#include "app/features/settings/sections/device_mute.h"
#include "app/features/settings/sections/notifications_summary.h"
#include "app/features/settings/sections/settings_progress.h"
#include "app/features/settings/sections/test_push_row.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kBellGlyph = 0xE224;
constexpr char16_t kRetryGlyph = 0xE145;

const QString kPushLabel = QStringLiteral("Alert push notifications");

QString spoken(const QString &detail)
{
    return kPushLabel + QStringLiteral(". ") + detail;
}

// The retry glyph at the end of the not-receiving row, in the warning colour.
class RetryGlyph final : public ThemedWidget {
public:
    RetryGlyph()
    {
        setObjectName(QStringLiteral("push-alerts-retry"));
        const int side = int(voSpacing(this).lg + voSpacing(this).xs); // the 20-wide row glyph
        setFixedSize(side, side);
    }
    // The row makes room for its trailing part by this; without it the glyph lands past the row's end.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paintIcon(p, rect(), kRetryGlyph, 20, colors().warning);
    }
};

// With a detail, the spoken text starts with kPushLabel whatever label the row shows, so a caller
// with another label has to reset it.
SolvaneSettingRow *pushRow(const QString &label, SolvaneRowKind kind, const QString &detail = {})
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(QStringLiteral("push-alerts-status"));
    row->setKind(kind);
    if (!detail.isEmpty()) {
        row->setSubtitle(detail);
        row->setSemanticLabel(spoken(detail));
    }
    return row;
}

// Called once the registration is known not to be registered. The default branch takes the unknown
// state and names no cause, since none is known.
QString notReceivingDetail(PushRegistration registration)
{
    switch (registration) {
    case PushRegistration::noToken:
        return QStringLiteral(
            "Notifications are allowed, but this device has no push token yet. Make sure you "
            "are on the latest build, then tap to retry.");
    case PushRegistration::failed:
        return QStringLiteral("Couldn't reach the server to register this device. Tap to retry.");
    default:
        return QStringLiteral("This device is not confirmed for push yet. Tap to register.");
    }
}

} // namespace

PushAlertsBody::PushAlertsBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("push-alerts-body"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // These two decide whether the other push providers may be touched, so they are listened to
    // from the start; the rest waits for listenToPush().
    reactive::listen(
        container, demoSessionProvider, this, [this](bool) { render(); }, false);
    reactive::listen(
        container, pushServiceProvider, this, [this](const auto &) { render(); }, false);
    render();
    scheduleHealing();
}

// render() comes here on each pass through its push branch, and the flag keeps the listeners from
// being added twice. They stay attached if a demo session starts later; render() then simply takes
// its demo branch.
void PushAlertsBody::listenToPush()
{
    if (m_listeningToPush)
        return;
    m_listeningToPush = true;
    reactive::listen(
        m_container, notificationPermissionProvider, this, [this](const auto &) { render(); }, false);
    reactive::listen(
        m_container, pushPermissionAskedProvider, this, [this](bool) { render(); }, false);
    reactive::listen(
        m_container, pushRegistrationProvider, this, [this](PushRegistration) { render(); }, false);
    reactive::listen(
        m_container, pushConfirmedProvider, this, [this](bool) { render(); }, false);
    reactive::listen(
        m_container, deviceMutedUntilProvider, this,
        [this](const std::optional<QDateTime> &end) {
            // An empty end can mean that the mute ran out while the card was showing, so the
            // stored mute is checked after the redraw.
            render();
            if (!end)
                scheduleHealing();
        },
        false);
}

// Builds a new status row on each call but keeps the test row while the device stays registered,
// so a redraw does not disturb a test in progress. The registered flag is set in the authorized
// branch alone, so the test row goes away for a demo session, an unsupported build, and a
// permission that is loading, unreadable or refused.
void PushAlertsBody::render()
{
    QWidget *status = nullptr;
    bool registered = false;
    if (m_container.read(demoSessionProvider)) {
        const QString detail =
            QStringLiteral("The shared demo account doesn't send push alerts. Sign in with your "
                           "own account to get them on this device.");
        auto *row = pushRow(kPushLabel, SolvaneRowKind::readOnly, detail);
        row->setLeadingGlyph(icons::bellOff);
        row->setValue(QStringLiteral("Off"));
        status = row;
    } else if (m_container.read(pushServiceProvider)->unsupportedReason()) {
        auto *row =
            pushRow(QStringLiteral("Push alerts aren't available in this build"), SolvaneRowKind::readOnly);
        row->setLeadingGlyph(icons::bellOff);
        status = row;
    } else {
        listenToPush();
        const reactive::AsyncValue<PushPermission> &permission =
            m_container.read(notificationPermissionProvider);
        const bool failed = permission.kind() == reactive::AsyncValue<PushPermission>::Kind::Error;
        // An error counts as no value, so a permission kept from an earlier read cannot hide the
        // failure. The failed case is then tested before the empty one, or an error would show the
        // progress circle.
        const PushPermission *value = failed ? nullptr : permission.valueOrNull();
        if (failed) {
            auto *row = pushRow(kPushLabel, SolvaneRowKind::readOnly,
                                QStringLiteral("Couldn't read this device's notification permission"));
            row->setValue(QStringLiteral("Unknown"));
            row->setAttention(true);
            status = row;
        } else if (!value) {
            auto *row = pushRow(kPushLabel, SolvaneRowKind::readOnly);
            row->setTrailing(new RowProgressCircle);
            status = row;
        } else if (*value == PushPermission::authorized) {
            // A muted or unconfirmed device is registered as well and keeps its test row, which
            // the unconfirmed text tells the user to tap.
            registered = m_container.read(pushRegistrationProvider) == PushRegistration::registered;
            status = authorizedRow();
        } else {
            status = permissionRow();
        }
    }

    retireView(m_status);
    m_status = status;
    // Index 0 keeps the new row above the divider and the test row, which are already in the
    // layout on a redraw.
    m_layout->insertWidget(0, status);

    if (registered && !m_testRow) {
        m_divider = new SolvaneRowDivider;
        m_testRow = new TestPushRow(m_container);
        m_layout->addWidget(m_divider);
        m_layout->addWidget(m_testRow);
    } else if (!registered && m_testRow) {
        retireView(m_divider);
        retireView(m_testRow);
        // m_testRow also tells whether the pair exists. Left set, it would stop a later
        // registration from adding the rows, and testPushRow() would hand out a retired widget.
        m_divider = nullptr;
        m_testRow = nullptr;
    }
    updateGeometry();
}

// render() calls this only after the permission loaded without an error, which is why the value is
// dereferenced unchecked. While pushPermissionAskable() holds, the row starts enablePush();
// otherwise a tap opens the system settings.
QWidget *PushAlertsBody::permissionRow()
{
    const PushPermission permission = *m_container.read(notificationPermissionProvider).valueOrNull();
    const std::shared_ptr<PushService> push = m_container.read(pushServiceProvider);
    if (pushPermissionAskable(*push, permission, m_container.read(pushPermissionAskedProvider))) {
        auto *row = pushRow(QStringLiteral("Enable push alerts"), SolvaneRowKind::navigate,
                            QStringLiteral("Get critical alarms on this device"));
        // Drops the spoken text that pushRow() set, as it begins with a label this row does not
        // show.
        row->setSemanticLabel(QString());
        row->setLeadingGlyph(kBellGlyph);
        row->setOnTap([this] { enablePush(); });
        return row;
    }
    auto *row = pushRow(kPushLabel, SolvaneRowKind::action,
                        QStringLiteral("Off at the system level · tap to open device Settings"));
    row->setLeadingGlyph(icons::bellOff);
    row->setValue(QStringLiteral("Off"));
    // Holds the service itself and not the card, so the call can finish after a redraw has retired
    // this row.
    row->setOnTap([push] {
        // The service is a parameter because a coroutine's frame keeps its parameters, while
        // captures would live in the lambda object, which ends with the tap handler.
        auto open = [](std::shared_ptr<PushService> service) -> QCoro::Task<> {
            co_await service->openSystemSettings();
        };
        async::spawn(open(push), QStringLiteral("push-settings"));
    });
    return row;
}

// Checks registration, mute and confirmation in the same order as notificationsSummaryFor(), so
// that this card and the hub's line agree. A change of order here needs the same change there. The
// routing at a single site is weighed in the hub's line only.
QWidget *PushAlertsBody::authorizedRow()
{
    const PushRegistration registration = m_container.read(pushRegistrationProvider);
    if (registration != PushRegistration::registered) {
        auto *row = pushRow(kPushLabel, SolvaneRowKind::action, notReceivingDetail(registration));
        row->setValue(QStringLiteral("Not receiving"));
        row->setAttention(true);
        row->setTrailing(new RetryGlyph);
        reactive::Container *container = &m_container;
        row->setOnTap([container] {
            // The outcome comes back through the registration state.
            std::shared_ptr<DeviceRegistrar> registrar = container->read(deviceRegistrarProvider);
            auto retry = [](std::shared_ptr<DeviceRegistrar> r) -> QCoro::Task<> { co_await r->sync(); };
            async::spawn(retry(std::move(registrar)), QStringLiteral("push-register"));
        });
        return row;
    }
    if (const std::optional<QDateTime> end = m_container.read(deviceMutedUntilProvider)) {
        auto *row = pushRow(kPushLabel, SolvaneRowKind::readOnly,
                            QStringLiteral("Muted until ") + muteUntilLabel(*end));
        row->setLeadingGlyph(icons::bellOff);
        row->setValue(QStringLiteral("Muted"));
        return row;
    }
    if (!m_container.read(pushConfirmedProvider)) {
        auto *row =
            pushRow(kPushLabel, SolvaneRowKind::readOnly,
                    QStringLiteral("Allowed and registered — tap Send a test alert to prove it shows"));
        row->setValue(QStringLiteral("Not confirmed"));
        row->setAttention(true);
        return row;
    }
    auto *row = pushRow(kPushLabel, SolvaneRowKind::readOnly,
                        QStringLiteral("Critical alarms and warnings on this device"));
    row->setLeadingGlyph(kBellGlyph);
    row->setValue(QStringLiteral("On"));
    return row;
}

// The result of the request is not used directly: the permission is invalidated and read again,
// and the listeners redraw the row. Asked is set first, so that permissionRow() judges a refusal
// with the question already counted.
void PushAlertsBody::enablePush()
{
    auto run = [](QPointer<PushAlertsBody> self, reactive::Container *container) -> QCoro::Task<> {
        std::shared_ptr<DeviceRegistrar> registrar = container->read(deviceRegistrarProvider);
        co_await registrar->enableAndRegister();
        // After the wait the container is touched only while the card still exists, as it is held
        // by a plain pointer taken from the card.
        if (!self)
            co_return;
        container->notifier(pushPermissionAskedProvider).setAsked();
        container->invalidate(notificationPermissionProvider);
    };
    async::spawn(run(QPointer<PushAlertsBody>(this), &m_container), QStringLiteral("push-enable"));
}

// Called from the constructor and from a listener, so the work is put off to a microtask and the
// invalidation does not run inside either. The support check comes first and keeps the mute
// providers unread where push does not work. A stored mute without a running end is one that ran
// out; with nothing stored there is nothing to heal.
void PushAlertsBody::scheduleHealing()
{
    QPointer<PushAlertsBody> self(this);
    async::microtask([self] {
        if (!self)
            return;
        reactive::Container &c = self->m_container;
        // A mute that ran out still leaves its end stored: the hub must stop saying "Muted until".
        if (c.read(pushSupportedProvider) && !c.read(deviceMutedUntilProvider) && c.read(deviceMuteProvider))
            c.invalidate(notificationsSummaryProvider);
    });
}

} // namespace vo

#include "moc_push_alerts_body.cpp"
