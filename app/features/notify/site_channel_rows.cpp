/*
 * Builds the settings rows for one site's alarm channels out of a routing document, the demo
 * session and what push can do on this device. A change in a watched provider or a new document
 * leads to render(), which picks a read-only or a switch form and rewrites the row's texts from
 * scratch. A flip of a switch starts a write in SiteNotifyFlows; the flows' callback queues a
 * render that picks up the error text, while the switch position comes only from the document
 * passed to setDocument. The verdict row has no writes and reads its routing from the container
 * itself.
 */
#include "app/features/notify/site_channel_rows.h"

#include "app/core/push/push_service.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/row_progress_circle.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/features/auth/demo_session.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/site_notify_flows.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QVBoxLayout>

namespace vo {

namespace {

const QString kFixedOnDemo = QStringLiteral("Fixed on the shared demo account.");

// Gives the owner a vertical layout without gaps. rowOfForm casts owner->layout() back to
// QVBoxLayout without a check, so any widget passed to it must have been set up here first.
QVBoxLayout *rowColumn(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The row of the form asked for: the one shown when it is of that form
// already (so a switch being tapped is never deleted under the tap), else a
// new one in its place.
SolvaneSettingRow *rowOfForm(QWidget *owner, SolvaneSettingRow *&row, bool &switchShown, bool asSwitch,
                             const QString &title, const QString &key)
{
    if (row && switchShown == asSwitch) {
        row->setLabel(title);
        return row;
    }
    // row is a reference to the caller's member, so the old row has to be retired before the next
    // assignment overwrites the only pointer to it held here.
    if (row)
        retireView(row);
    row = asSwitch ? new SolvaneSwitchRow(title, false, owner) : new SolvaneSettingRow(title, owner);
    row->setObjectName(key);
    switchShown = asSwitch;
    // Index 0 keeps the row above the warning and error lines, which the constructors add to the
    // layout before any row exists.
    static_cast<QVBoxLayout *>(owner->layout())->insertWidget(0, row);
    // A child created under a parent that is already on screen starts hidden, so a row swapped in
    // later needs this to appear at once.
    row->show();
    return row;
}

// Sets every property a read-only row uses, so nothing stays from an earlier pass. The semantic
// label joins title, value and detail: "Push to the Vorantis app", "Unknown" and a detail are read
// as "Push to the Vorantis app. Unknown. " and then the detail. Without a value the middle part
// drops out. The title is taken from the row, so its label must be set before the call.
void readOnlyForm(SolvaneSettingRow *row, const QString &detail, const std::optional<QString> &value,
                  bool attention)
{
    row->setKind(SolvaneRowKind::readOnly);
    row->setSubtitle(detail);
    row->setValue(value);
    row->setAttention(attention);
    row->setSemanticLabel(row->label() + QStringLiteral(". ") +
                          (value ? *value + QStringLiteral(". ") : QString()) + detail);
}

// No message hides the line, and a hidden widget takes no room in the layout, so its bottom gap
// goes too. Presence decides, not length: an empty string that is present would still show the
// line.
void showLine(InlineError *line, const std::optional<QString> &message)
{
    line->setMessage(message.value_or(QString()));
    line->setVisible(message.has_value());
}

// The parameters are taken by value so that they live in the coroutine's frame while the question
// is open. If the anchor is gone by the time this runs, the answer is false, the same as not
// confirming.
QCoro::Task<bool> askBeforeOff(QPointer<QWidget> anchor, SolvaneConfirmSpec question, QString key)
{
    if (!anchor)
        co_return false;
    co_return co_await showSolvaneConfirm(anchor.data(), std::move(question), std::move(key));
}

} // namespace

// --- InlineError ------------------------------------------------------------

InlineError::InlineError(const QString &message, const QString &key, QWidget *parent)
    : ThemedWidget(parent),
      m_text(new SolvaneTextLabel(message, key + QStringLiteral("-text"), &VorantisTypography::bodySmall,
                                  &VorantisColors::alarmText, this))
{
    // The widget carries the key itself and its label the key with "-text": "site-push-error"
    // holds "site-push-error-text".
    setObjectName(key);
    auto *layout = rowColumn(this);
    layout->setContentsMargins(0, 0, 0, int(spacing().xs));
    layout->addWidget(m_text);
}

void InlineError::setMessage(const QString &message)
{
    m_text->setText(message);
}

QString InlineError::message() const
{
    return m_text->text();
}

// --- ContactMethodsVerdictRow -----------------------------------------------

ContactMethodsVerdictRow::ContactMethodsVerdictRow(reactive::Container &container, Site site, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)),
      m_row(new SolvaneSettingRow(QStringLiteral("Alerts at ") + m_site.name, this))
{
    setObjectName(QStringLiteral("site-verdict"));
    m_row->setObjectName(QStringLiteral("site-verdict-row"));
    m_row->setKind(SolvaneRowKind::readOnly);
    rowColumn(this)->addWidget(m_row);
    // The parameter is generic because the three providers deliver different types. The delivered
    // value is ignored, as render() reads all it needs from the container again.
    const auto changed = [this](const auto &) { render(); };
    reactive::listen(m_container, demoSessionProvider, this, changed, false);
    reactive::listen(m_container, selfNotifyProvider(m_site.slug), this, changed, false);
    reactive::listen(m_container, receivingPushDeviceCountProvider, this, changed, false);
    render();
}

// The cases are tried in order: demo account, routing still loading, then the verdict. Each one
// sets or clears the trailing widget, so the progress circle never outlasts the loading state.
void ContactMethodsVerdictRow::render()
{
    const QString title = m_row->label();
    if (m_container.read(demoSessionProvider)) {
        m_row->setTrailing(nullptr);
        readOnlyForm(
            m_row,
            QStringLiteral("The shared demo account isn't sent alarms, so nothing here reaches anyone and it "
                           "can't be changed. On your own account, this is where you choose how alarms "
                           "reach you."),
            QStringLiteral("Off"), false);
        return;
    }
    const reactive::AsyncValue<NotifySelf> &routing = m_container.read(selfNotifyProvider(m_site.slug));
    // Only a state with neither value nor error counts as loading. A reload that still carries a
    // value goes on to show a verdict instead of the progress circle.
    if (!routing.hasValue() && !routing.hasError()) {
        readOnlyForm(m_row, QString(), std::nullopt, false);
        // With an empty detail readOnlyForm leaves the title followed by a stray ". ", so the bare
        // title replaces it.
        m_row->setSemanticLabel(title);
        m_row->setTrailing(new RowProgressCircle);
        return;
    }
    m_row->setTrailing(nullptr);
    // An error wins even when an older value is still there: the verdict is then built on the
    // unknown document, not on stale routing.
    const NotifySelf document =
        routing.hasError() || !routing.hasValue() ? NotifySelf::unknownDocument() : *routing.valueOrNull();
    // value_or evaluates its argument in either case, so siteReading runs, possibly on the unknown
    // document, even when notSetUpReading supplies the answer.
    const notify_copy::Reading reading =
        notSetUpReading(routing, m_site.name)
            .value_or(notify_copy::siteReading(document, m_site.name,
                                               m_container.read(receivingPushDeviceCountProvider)));
    readOnlyForm(m_row, reading.detail, reading.headline, reading.attention);
}

// --- SitePushSwitchRow --------------------------------------------------------

SitePushSwitchRow::SitePushSwitchRow(reactive::Container &container, Site site, NotifySelf document,
                                     QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_document(std::move(document)),
      m_flows(new SiteNotifyFlows(this, container, [this] { scheduleRender(); })),
      m_warning(new InlineError({}, QStringLiteral("site-push-warning"), this)),
      m_error(new InlineError({}, QStringLiteral("site-push-error"), this))
{
    setObjectName(QStringLiteral("site-push"));
    QVBoxLayout *layout = rowColumn(this);
    layout->addWidget(m_warning);
    layout->addWidget(m_error);
    const auto changed = [this](const auto &) { render(); };
    reactive::listen(m_container, demoSessionProvider, this, changed, false);
    reactive::listen(m_container, pushServiceProvider, this, changed, false);
    reactive::listen(m_container, receivingPushDeviceCountProvider, this, changed, false);
    render();
}

// An equal document changes nothing on screen, so the parent can pass on each one it gets without
// causing a render.
void SitePushSwitchRow::setDocument(NotifySelf document)
{
    if (document == m_document)
        return;
    m_document = std::move(document);
    render();
}

// Merges several changes reported before the microtask runs into one render.
void SitePushSwitchRow::scheduleRender()
{
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // The row may be destroyed before the microtask runs, hence the guarded pointer. The flag is
    // cleared before render() so that a change reported during it queues another pass instead of
    // being lost.
    async::microtask([self = QPointer<SitePushSwitchRow>(this)] {
        if (!self)
            return;
        self->m_renderQueued = false;
        self->render();
    });
}

// The order of the cases matters: the demo account comes before everything, and an unreadable
// setting before an unsupported device, so *enabled is read only where it holds a value.
void SitePushSwitchRow::render()
{
    const QString title = QStringLiteral("Push to the Vorantis app");
    const QString key = QStringLiteral("site-push-row");
    // Empty means unknown, which differs from a known false: false passes the !enabled test below
    // and shows as off.
    const std::optional<bool> enabled = m_document.pushEnabled;
    std::optional<QString> warning;
    std::optional<QString> error;
    const std::optional<PushUnsupportedReason> unsupported =
        m_container.read(pushServiceProvider)->unsupportedReason();
    if (m_container.read(demoSessionProvider)) {
        readOnlyForm(rowOfForm(this, m_row, m_switchShown, false, title, key), kFixedOnDemo, std::nullopt,
                     false);
    } else if (!enabled) {
        readOnlyForm(rowOfForm(this, m_row, m_switchShown, false, title, key),
                     QStringLiteral("We couldn't read whether push is set up for you here."),
                     QStringLiteral("Unknown"), true);
    } else if (unsupported) {
        // Push can be on at the site though this device can't receive it, so the row tells both.
        // With push off at a site called North, the lead sentence is followed by "Nothing at North
        // is set up to reach it." and the value is "Off".
        const QString sentence =
            *enabled
                ? QStringLiteral("Alarms at ") + m_site.name + QStringLiteral(" are set up to reach it.")
                : QStringLiteral("Nothing at ") + m_site.name + QStringLiteral(" is set up to reach it.");
        readOnlyForm(rowOfForm(this, m_row, m_switchShown, false, title, key),
                     pushUnsupportedLeadSentence(*unsupported) + QLatin1Char(' ') + sentence,
                     *enabled ? QStringLiteral("On") : QStringLiteral("Off"), false);
    } else {
        // The cast holds because rowOfForm reuses a row only when m_switchShown matches the form
        // asked for, and otherwise creates a switch. Nothing else may change that flag or m_row.
        auto *row = static_cast<SolvaneSwitchRow *>(rowOfForm(this, m_row, m_switchShown, true, title, key));
        const notify_copy::PushCopy copy = notify_copy::sitePushCopy(
            m_site.name, enabled, m_container.read(receivingPushDeviceCountProvider));
        // The switch shows the document: it moves when the re-read arrives, not when tapped.
        row->setValue(*enabled);
        row->setSubtitle(copy.detail);
        row->setSemanticLabel(title + QStringLiteral(". ") + copy.detail);
        row->setOnChanged([this](bool on) { turn(on); });
        // The closure below holds a guarded pointer and a copy of the name instead of this, so it
        // touches no member of a row that may be gone when it runs.
        const QPointer<QWidget> anchor(this);
        const QString siteName = m_site.name;
        row->setConfirmOff([anchor, siteName]() {
            SolvaneConfirmSpec question{
                QStringLiteral("Stop pushing alarms to the app?"),
                QStringLiteral("Alarms at ") + siteName +
                    QStringLiteral(" will stop reaching the Vorantis app on every device you "
                                   "are signed in on."),
                QStringLiteral("Turn it off")};
            return askBeforeOff(anchor, std::move(question), QStringLiteral("push-off-confirm"));
        });
        // Only the switch form fills these two; in the read-only forms they stay empty and both
        // lines are hidden below.
        warning = copy.warning;
        error = m_flows->errorFor(SiteNotifyFlows::kPushKey);
    }
    showLine(m_warning, warning);
    showLine(m_error, error);
    updateGeometry();
}

// Nothing waits for the write here. A failure text comes back through the flows' callback and the
// new position through setDocument.
void SitePushSwitchRow::turn(bool on)
{
    // A second flip while the first runs starts a second write.
    async::spawn(m_flows->setPush(m_site, on), QStringLiteral("site push switch"));
}

// --- SiteTextSwitchRow --------------------------------------------------------

SiteTextSwitchRow::SiteTextSwitchRow(reactive::Container &container, Site site, NotifySelf document,
                                     QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_site(std::move(site)), m_document(std::move(document)),
      m_flows(new SiteNotifyFlows(this, container, [this] { scheduleRender(); })),
      m_error(new InlineError({}, QStringLiteral("site-text-error"), this))
{
    setObjectName(QStringLiteral("site-text"));
    rowColumn(this)->addWidget(m_error);
    // The demo session is the only provider render() reads here; the rest comes from the document
    // and the flows.
    reactive::listen(
        m_container, demoSessionProvider, this, [this](bool) { render(); }, false);
    render();
}

void SiteTextSwitchRow::setDocument(NotifySelf document)
{
    if (document == m_document)
        return;
    m_document = std::move(document);
    render();
}

// Works as in the push row: one queued render at a time, dropped if the row is gone by then.
void SiteTextSwitchRow::scheduleRender()
{
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    async::microtask([self = QPointer<SiteTextSwitchRow>(this)] {
        if (!self)
            return;
        self->m_renderQueued = false;
        self->render();
    });
}

void SiteTextSwitchRow::render()
{
    const notify_copy::TextReading reading = notify_copy::siteTextReading(m_document);
    setVisible(reading.shown);
    // Returns before any row is made, so m_row, and with it row(), stays null until a document
    // first calls for the row. A row made earlier is kept, hidden with its parent.
    if (!reading.shown)
        return;
    const QString title = QStringLiteral("Text message");
    const QString key = QStringLiteral("site-text-row");
    if (m_container.read(demoSessionProvider)) {
        readOnlyForm(rowOfForm(this, m_row, m_switchShown, false, title, key), kFixedOnDemo, std::nullopt,
                     false);
        // This branch returns early, so it has to clear an error left by an earlier pass itself.
        showLine(m_error, std::nullopt);
        updateGeometry();
        return;
    }
    auto *row = static_cast<SolvaneSwitchRow *>(rowOfForm(this, m_row, m_switchShown, true, title, key));
    row->setValue(reading.on);
    row->setSubtitle(reading.detail);
    row->setSemanticLabel(title + QStringLiteral(". ") + reading.detail);
    // m_document is read when the switch is flipped, not when this closure is made, so the write
    // starts from the latest document handed in.
    row->setOnChanged([this](bool on) {
        async::spawn(on ? m_flows->turnTextOn(m_site, m_document) : m_flows->turnTextOff(m_site, m_document),
                     QStringLiteral("site text switch"));
    });
    const QPointer<QWidget> anchor(this);
    const QString siteName = m_site.name;
    row->setConfirmOff([anchor, siteName]() {
        SolvaneConfirmSpec question{QStringLiteral("Stop texting you alarms at ") + siteName +
                                        QLatin1Char('?'),
                                    QStringLiteral("Your number is kept, but an alarm at ") + siteName +
                                        QStringLiteral(" will not be texted to it."),
                                    QStringLiteral("Turn it off")};
        return askBeforeOff(anchor, std::move(question), QStringLiteral("text-off-confirm"));
    });
    showLine(m_error, m_flows->errorFor(SiteNotifyFlows::kTextKey));
    updateGeometry();
}

} // namespace vo

#include "moc_site_channel_rows.cpp"
