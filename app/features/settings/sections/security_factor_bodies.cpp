// The mobile-number, approval-devices and e-mail cards of the sign-in and
// verification section.

#include "app/features/settings/sections/security_bodies.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/auth/demo_session.h"
#include "app/features/devices/device_copy.h"
#include "app/features/security/phone_verify_sheet.h"
#include "app/features/security/security_providers.h"
#include "app/features/settings/sections/approver_changes.h"
#include "app/features/settings/sections/security_copy.h"
#include "app/features/settings/sections/settings_progress.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kEmailGlyph = 0xE10F;

// Builds the heading above the removed devices as a widget without a parent, to be passed to
// setRows among the ordinary rows. The key names the holder, and the label inside gets the same
// key with "-text" added.
QWidget *removedDevicesHeading(const QString &text, const QString &key)
{
    auto *holder = new QWidget;
    holder->setObjectName(key);
    auto *layout = new QVBoxLayout(holder);
    const VorantisSpacing &space = voSpacing(holder);
    layout->setContentsMargins(0, int(space.md), 0, int(space.xs));
    auto *label = new QLabel(text.toUpper(), holder);
    label->setObjectName(key + QStringLiteral("-text"));
    // Plain text keeps Qt from guessing that the string is rich text and interpreting markup in
    // it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(voType(holder).overline.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, voColors(holder).textSecondary);
    label->setPalette(palette);
    // The label shows capitals, but assistive technology gets the text in its original case, which
    // screen readers are less likely to spell out letter by letter.
    label->setAccessibleName(text);
    setAccessibleRole(label, QAccessible::Heading);
    layout->addWidget(label);
    return holder;
}

} // namespace

// ---- mobile number -----------------------------------------------------------

MobileNumberBody::MobileNumberBody(reactive::Container &container, QWidget *parent)
    : SecurityCardBody(container, QStringLiteral("security-phone-body"), parent)
{
    watchOverview();
    // The parameter is generic because the three providers carry different types. The value is
    // ignored: render() reads all of them afresh. These are the inputs it uses besides the
    // overview, and one left out here would leave the rows stale when it changed.
    const auto changed = [this](const auto &) { scheduleRender(); };
    reactive::listen(container, demoSessionProvider, this, changed, false);
    reactive::listen(container, canSetUpOwnAlertsProvider, this, changed, false);
    reactive::listen(container, clientsProvider, this, changed, false);
    render();
}

// Resolves the slug against the loaded sites and falls back to the slug itself while the list is
// absent or holds no match. The line may therefore first say "at hillside" and change to the
// site's full name when clientsProvider delivers and the card renders again.
std::optional<QString> MobileNumberBody::siteName(const std::optional<QString> &slug) const
{
    if (!slug || slug->isEmpty())
        return std::nullopt;
    if (const SiteList *sites = m_container.read(clientsProvider).valueOrNull()) {
        for (const Site &site : *sites) {
            if (site.slug == *slug)
                return site.name;
        }
    }
    return slug;
}

// Gathers the current values into one input, lets mobileNumberRows decide what to show, and turns
// each described row into a widget. Wording and case choices belong there; this method only maps
// them to setters and taps.
void MobileNumberBody::render()
{
    if (QWidget *placeholder = placeholderRow(QStringLiteral("Loading…"))) {
        setRows({placeholder});
        return;
    }
    // The dereference depends on the placeholder check above: a null placeholder means an overview
    // is at hand.
    const SecurityOverview &overview = *overviewState().valueOrNull();
    MobileNumberInput in;
    in.phone = overview.phone;
    in.siteName = overview.phone ? siteName(overview.phone->sourceClient) : std::nullopt;
    in.demo = m_container.read(demoSessionProvider);
    in.canSetUpOwnAlerts = m_container.read(canSetUpOwnAlertsProvider);
    in.now = now();
    QList<QWidget *> rows;
    for (const MobileNumberRow &wanted : mobileNumberRows(in, SolvaneFormats::localZone())) {
        auto *row = securityRow(wanted.key, wanted.label, wanted.kind);
        row->setSubtitle(wanted.subtitle);
        row->setValue(wanted.value);
        row->setAttention(wanted.attention);
        row->setLeadingGlyph(wanted.leadingGlyph);
        switch (wanted.action) {
        case MobileNumberAction::openNotifications:
            row->setOnTap([this] { openNotifications(); });
            break;
        case MobileNumberAction::verify:
            // The label of a verify row is the masked number. It is copied into the handler
            // because the vector of row descriptions is gone once the loop ends, long before a
            // tap.
            row->setOnTap([this, masked = wanted.label] { verify(masked); });
            break;
        case MobileNumberAction::none:
            break;
        }
        rows << row;
    }
    setRows(rows);
}

void MobileNumberBody::openNotifications()
{
    // The number is managed with the notification settings; their contact
    // methods page is not built yet, so this goes to the page itself.
    m_container.read(appRouterProvider)->go(QStringLiteral("/settings/notifications"));
}

void MobileNumberBody::verify(const QString &masked)
{
    // The lambda captures nothing and takes its values as parameters, which a coroutine copies
    // into its own frame. Captures would live in the lambda object, which is destroyed when
    // verify() returns, while the sheet may still be open.
    auto run = [](QPointer<MobileNumberBody> self, QString masked) -> QCoro::Task<> {
        // The card redraws from the overview the notifier reloads once the number is verified.
        co_await showPhoneVerifySheet(self, self->m_container, std::move(masked));
    };
    async::spawn(run(QPointer<MobileNumberBody>(this), masked), QStringLiteral("phone verify"));
}

// ---- approval devices --------------------------------------------------------

ApprovalDevicesBody::ApprovalDevicesBody(reactive::Container &container, QWidget *parent)
    : SecurityCardBody(container, QStringLiteral("security-approvers-body"), parent),
      m_changes(new ApproverChanges(container))
{
    // The helper is created without a parent in the initializer list; from here on the card owns
    // it and deletes it with itself.
    m_changes->setParent(this);
    // A change starting or ending redraws the rows through this callback, which is how the
    // progress circle and the tap handlers follow the helper's state.
    m_changes->onChanged = [this] { render(); };
    m_changes->onTold = [this](const QString &words) { showSnackBar(this, words); };
    watchOverview();
    reactive::listen(
        container, demoSessionProvider, this, [this](bool) { scheduleRender(); }, false);
    render();
}

// The one rule for removing and re-allowing: no change already running, and not the demo session.
// It is asked when rows are drawn, again on a tap, and once more after the removal question,
// because the answer can change between those moments.
bool ApprovalDevicesBody::actionsAllowed() const
{
    return !m_changes->running() && !m_container.read(demoSessionProvider);
}

// Returns a reference into the helper, so a caller that needs the value beyond the card's lifetime
// must copy it.
const std::optional<QString> &ApprovalDevicesBody::runningId() const
{
    return m_changes->running();
}

// Draws the devices that can approve, then the removed ones under a heading. The heading appears
// only when something was removed, while the "No devices yet" row depends on the first list alone,
// so both can show together.
void ApprovalDevicesBody::render()
{
    if (QWidget *placeholder = placeholderRow(QStringLiteral("Loading…"))) {
        setRows({placeholder});
        return;
    }
    const SecurityOverview &overview = *overviewState().valueOrNull();
    const bool demo = m_container.read(demoSessionProvider);
    const bool allowed = actionsAllowed();
    // Demo rows are read-only. During a running change the rows keep the action kind and merely
    // get no tap handler, so the kind doesn't flip for the length of a call.
    const SolvaneRowKind kind = demo ? SolvaneRowKind::readOnly : SolvaneRowKind::action;
    // Read once, so all rows of this drawing judge "today" and "yesterday" by the same clock.
    const QDateTime at = now();
    QList<QWidget *> rows;
    QList<QWidget *> undivided;

    if (overview.approvalDevices.empty())
        rows << securityRow(QStringLiteral("security-approvers-empty"), QStringLiteral("No devices yet"),
                            SolvaneRowKind::readOnly);
    for (const ApprovalDeviceSummary &device : overview.approvalDevices) {
        const QString title = approverDeviceTitle(device.label, device.platform);
        auto *row = securityRow(QStringLiteral("approver-") + device.deviceId, title, kind);
        const QString subtitle = approverRowSubtitle(device, at);
        if (!subtitle.isEmpty())
            row->setSubtitle(subtitle);
        row->setLeadingGlyph(platformIcon(devicePlatformFromWire(device.platform)));
        row->setValue(QStringLiteral("Remove"));
        if (device.thisDevice) {
            auto *pill = new RolePill(QStringLiteral("This device"), RoleEmphasis::primary);
            // The pill is hidden from assistive technology because the row's semantic label
            // already says "this device"; otherwise it could be announced twice.
            hideFromAccessibility(pill);
            row->setTag(pill);
            row->setSemanticLabel(title + QStringLiteral(", this device"));
        }
        // An empty optional doesn't equal any string, so no row shows the circle while nothing
        // runs.
        if (m_changes->running() == device.deviceId)
            row->setTrailing(new RowProgressCircle);
        // The device is captured by value: the overview it comes from can be replaced by a reload
        // before the tap.
        if (allowed)
            row->setOnTap([this, device] { askRemove(device); });
        rows << row;
    }

    if (!overview.removedApprovalDevices.empty()) {
        rows << removedDevicesHeading(QStringLiteral("Removed devices"),
                                      QStringLiteral("security-removed-heading"));
        bool first = true;
        for (const RemovedApprovalDevice &device : overview.removedApprovalDevices) {
            const QString title = approverDeviceTitle(device.label, device.platform);
            auto *row = securityRow(QStringLiteral("approver-removed-") + device.deviceId, title, kind);
            if (device.removedAt)
                row->setSubtitle(QStringLiteral("Removed ") + securityDayLabel(*device.removedAt, at));
            row->setLeadingGlyph(platformIcon(devicePlatformFromWire(device.platform)));
            row->setValue(QStringLiteral("Allow again"));
            if (m_changes->running() == device.deviceId)
                row->setTrailing(new RowProgressCircle);
            if (allowed) {
                row->setOnTap([this, id = device.deviceId, title] {
                    // The handler was attached when changes were allowed, but a later demo switch
                    // redraws the card only once its turn has settled, so a tap asks again.
                    if (!actionsAllowed())
                        return;
                    m_changes->run(ApproverChanges::Change::allow, id,
                                   QStringLiteral("Couldn't allow ") + title +
                                       QStringLiteral(" again. Please try again."),
                                   title + QStringLiteral(" can approve requests again."));
                });
            }
            // With one device A and removed devices B and C, dividers go before the heading and
            // before C, but not before B.
            if (first)
                undivided << row; // right under its heading
            first = false;
            rows << row;
        }
    }
    setRows(rows, undivided);
}

void ApprovalDevicesBody::askRemove(const ApprovalDeviceSummary &device)
{
    // Avoids opening a question whose confirmation could not be acted on.
    if (!actionsAllowed())
        return;
    async::spawn(runRemove(QPointer<ApprovalDevicesBody>(this), device), QStringLiteral("approver remove"));
}

// Static, with the card held by QPointer and the device by value, so the coroutine can outlive
// both the card and the overview row it was started from.
QCoro::Task<> ApprovalDevicesBody::runRemove(QPointer<ApprovalDevicesBody> self, ApprovalDeviceSummary device)
{
    const QString title = approverDeviceTitle(device.label, device.platform);
    const QString effect =
        QStringLiteral(" will no longer approve requests from your other devices. It won't be "
                       "added back until you allow it again here.");
    // The device in hand is called "this device" rather than by its title, so the person sees that
    // the removal affects the one they are using. Another device titled "Front desk" gives "Remove
    // Front desk?".
    SolvaneConfirmSpec question =
        device.thisDevice
            ? SolvaneConfirmSpec{QStringLiteral("Remove this device?"),
                                 QStringLiteral("This device") + effect, QStringLiteral("Remove")}
            : SolvaneConfirmSpec{QStringLiteral("Remove ") + title + QLatin1Char('?'), title + effect,
                                 QStringLiteral("Remove")};
    const bool confirmed =
        co_await showSolvaneConfirm(self, std::move(question), QStringLiteral("approver-remove-confirm"));
    // The question may stay open for a long time. The order matters: self must be tested before it
    // is used, and then the rule is asked again, since another change may have started or the
    // session become a demo meanwhile.
    if (!confirmed || !self || !self->actionsAllowed())
        co_return;
    QString failureText = QStringLiteral("Couldn't remove ") + title + QStringLiteral(". Please try again.");
    QString doneText = (device.thisDevice ? QStringLiteral("This device") : title) +
                       QStringLiteral(" no longer approves requests.");
    // The call is not awaited, so the coroutine ends here; later progress reaches the card through
    // the callbacks set in its constructor.
    self->m_changes->run(ApproverChanges::Change::remove, device.deviceId, std::move(failureText),
                         std::move(doneText));
}

// ---- e-mail codes ------------------------------------------------------------

EmailCodesBody::EmailCodesBody(reactive::Container &container, QWidget *parent)
    : SecurityCardBody(container, QStringLiteral("security-email-body"), parent)
{
    // The overview is the one thing this card watches, because render() reads nothing else.
    watchOverview();
    render();
}

void EmailCodesBody::render()
{
    if (QWidget *placeholder = placeholderRow(QStringLiteral("Loading…"))) {
        setRows({placeholder});
        return;
    }
    const SecurityOverview &overview = *overviewState().valueOrNull();
    // An empty masked address would leave the row without a label, so a general one stands in. The
    // row is read-only and gets no tap handler.
    auto *row =
        securityRow(QStringLiteral("security-email"),
                    overview.emailMasked.isEmpty() ? QStringLiteral("Your email") : overview.emailMasked,
                    SolvaneRowKind::readOnly);
    row->setSubtitle(QStringLiteral("A code can always be emailed here."));
    row->setLeadingGlyph(kEmailGlyph);
    row->setValue(QStringLiteral("Always on"));
    setRows({row});
}

} // namespace vo
