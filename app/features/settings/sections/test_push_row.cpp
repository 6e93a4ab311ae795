/*
 * Sends a test push to this device and follows it until the user says whether it appeared. The
 * phase drives everything: a send goes from idle through sending and waiting to asking, and the
 * answer leads to confirmed or notSeen; a refused send or a missing receipt branches off to
 * refused or notReceived. Each step sets the phase and then calls render(), which derives the
 * whole row from it. Receipts come through a provider and are told from older ones by sequence
 * number and device.
 */
#include "app/features/settings/sections/test_push_row.h"

#include "app/core/config/config_providers.h"
#include "app/core/device/device_providers.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/devices/orbend_devices_client.h"
#include "app/features/settings/sections/settings_progress.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

namespace {

// How long a sent test waits for its receipt before it counts as not received.
constexpr std::chrono::seconds kWaitForReceipt{20};
// How long a confirmed or refused result stays on screen before finish() returns the row to idle.
constexpr std::chrono::seconds kBackToIdle{30};

constexpr char16_t kTestBellGlyph = 0xE224;
constexpr char16_t kTestRetryGlyph = 0xE145;

const QString kSendFailed = QStringLiteral("Couldn't send a test from this device. Try again.");

SolvaneSettingRow *actionRow(const QString &label, char16_t glyph, const QString &key,
                             std::function<void()> tap)
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::action);
    row->setLeadingGlyph(glyph);
    row->setOnTap(std::move(tap));
    return row;
}

QWidget *guidanceView(const DisplayGuidance &guidance)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("test-push-guidance"));
    auto *layout = new QVBoxLayout(view);
    const VorantisSpacing &space = voSpacing(view);
    layout->setContentsMargins(int(space.sm), 0, int(space.sm), int(space.xs));
    layout->setSpacing(int(space.xs));
    auto line = [view, layout](const QString &text, const QColor &color) {
        auto *label = new QLabel(text, view);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(voType(view).bodySmall.font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        layout->addWidget(label);
        return label;
    };
    line(guidance.title, voColors(view).warningText)
        ->setObjectName(QStringLiteral("test-push-guidance-title"));
    // Steps are numbered from 1, so the entry at index 0 is shown as "1. " and its text.
    for (qsizetype i = 0; i < guidance.steps.size(); ++i)
        line(QString::number(i + 1) + QStringLiteral(". ") + guidance.steps.at(i),
             voColors(view).textSecondary);
    return view;
}

} // namespace

TestPushRow::TestPushRow(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("test-push-row"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // No tap handler yet: the render() call at the end of the constructor sets it according to the
    // phase.
    m_main =
        actionRow(QStringLiteral("Send a test alert"), kTestBellGlyph, QStringLiteral("test-push-send"), nullptr);
    m_layout->addWidget(m_main);

    reactive::listen(
        container, pushTestReceiptProvider, this,
        [this](const std::optional<TestReceipt> &receipt) { receiptArrived(receipt); }, false);
    reactive::listen(
        container, pushConfirmedProvider, this, [this](bool) { render(); }, false);
    render();
}

TestPushRow::~TestPushRow()
{
    cancelTimers();
}

// Only a receipt newer than the one known when the send began counts: with a baseline of 4, number
// 4 is an old test and 5 is this one. A receipt without a device id is accepted as it is; one with
// an id must name this device.
bool TestPushRow::matches(const std::optional<TestReceipt> &receipt) const
{
    return receipt && receipt->seq > m_baseline &&
           (receipt->deviceId.isEmpty() || receipt->deviceId == m_deviceId);
}

void TestPushRow::send()
{
    // A second tap during a running test is ignored; from a finished phase it starts a new one.
    if (m_phase == TestPushPhase::sending || m_phase == TestPushPhase::waiting)
        return;
    // An idle timer left by finish() would otherwise fire in the middle of the new test and set
    // the row back to idle.
    cancelTimers();
    // The baseline has to be taken before the push goes out, or a quick receipt could be counted
    // as old. Without any earlier receipt it is 0.
    const std::optional<TestReceipt> current = m_container.read(pushTestReceiptProvider);
    m_baseline = current ? current->seq : 0;
    m_phase = TestPushPhase::sending;
    m_refusal.reset();
    render();
    async::spawn(runSend(QPointer<TestPushRow>(this)), QStringLiteral("test-push"));
}

// The row can be destroyed while this coroutine is suspended, so it holds a QPointer and tests it
// after each await before touching the row. The client is kept in a local shared pointer, which
// keeps it alive during the request. Failures are gathered in `refusal` and handled after the try
// block, in one place.
QCoro::Task<> TestPushRow::runSend(QPointer<TestPushRow> self)
{
    reactive::Container &container = self->m_container;
    std::shared_ptr<OrbendDevicesClient> client;
    std::optional<TestPushResult> result;
    std::optional<QString> refusal;
    try {
        client = container.read(orbendDevicesClientProvider);
        async::SharedTask<QString> idTask = container.read(thisDeviceIdProvider.future());
        QString deviceId = co_await idTask;
        if (!self)
            co_return;
        // Stored before the push is sent, because matches() compares receipts with it.
        self->m_deviceId = deviceId;
        result = co_await client->testPush(std::move(deviceId));
    } catch (const TestPushException &e) {
        // This exception carries a text for the user; anything else thrown gets the general
        // message.
        refusal = e.text();
    } catch (...) {
        refusal = kSendFailed;
    }
    if (!self)
        co_return;
    if (refusal) {
        self->finish(TestPushPhase::refused, refusal);
        co_return;
    }
    // The result is always set here, since a throw before its assignment would have set a refusal
    // and returned above.
    if (result->outcome != TestPushOutcome::accepted) {
        self->finish(TestPushPhase::refused, result->message);
        co_return;
    }
    // The receipt can arrive before the request itself returns. receiptArrived() ignores it then,
    // as the phase is still sending, so it is looked up here; without this check the row would
    // wait the full 20 seconds and report a push that did arrive as missing.
    if (self->matches(container.read(pushTestReceiptProvider))) {
        self->m_phase = TestPushPhase::asking;
        self->render();
        co_return;
    }
    self->startWaiting();
}

void TestPushRow::startWaiting()
{
    m_phase = TestPushPhase::waiting;
    QPointer<TestPushRow> self(this);
    // The callback checks that the row still exists and is still waiting, so a timer that fires
    // late cannot overwrite a newer phase.
    m_wait = m_container.read(appTimersProvider)->singleShot(kWaitForReceipt, [self] {
        if (!self || self->m_phase != TestPushPhase::waiting)
            return;
        self->m_wait.reset();
        // A test that never arrived withdraws an earlier confirmation, so the idle text no longer
        // claims that push works here.
        self->m_container.notifier(pushConfirmedProvider).reset();
        self->m_phase = TestPushPhase::notReceived;
        self->render();
    });
    render();
}

void TestPushRow::receiptArrived(const std::optional<TestReceipt> &receipt)
{
    // Receipts count only while waiting. One that comes after the timeout leaves the notReceived
    // message in place.
    if (m_phase != TestPushPhase::waiting || !matches(receipt))
        return;
    if (m_wait)
        m_wait->cancel();
    m_wait.reset();
    m_phase = TestPushPhase::asking;
    render();
}

void TestPushRow::answer(bool appeared)
{
    // An answer is taken once: the first one leaves the asking phase, and a repeated tap does
    // nothing.
    if (m_phase != TestPushPhase::asking)
        return;
    if (appeared) {
        m_container.notifier(pushConfirmedProvider).confirm();
        finish(TestPushPhase::confirmed, std::nullopt);
        return;
    }
    m_container.notifier(pushConfirmedProvider).reset();
    // No idle timer is started here, unlike in finish(), so the guidance stays up until the user
    // sends again and has time to follow it.
    cancelTimers();
    m_phase = TestPushPhase::notSeen;
    render();
}

// Ends a test with a result that fades by itself. Old timers are cancelled first so that just one
// return to idle is pending, and the refusal text is dropped together with the phase when it
// fires.
void TestPushRow::finish(TestPushPhase phase, std::optional<QString> refusal)
{
    cancelTimers();
    m_phase = phase;
    m_refusal = std::move(refusal);
    QPointer<TestPushRow> self(this);
    m_idle = m_container.read(appTimersProvider)->singleShot(kBackToIdle, [self] {
        if (!self)
            return;
        self->m_idle.reset();
        self->m_phase = TestPushPhase::idle;
        self->m_refusal.reset();
        self->render();
    });
    render();
}

void TestPushRow::cancelTimers()
{
    if (m_wait)
        m_wait->cancel();
    if (m_idle)
        m_idle->cancel();
    m_wait.reset();
    m_idle.reset();
}

// Safe to call in any phase and as often as needed: the main row is updated in place, while the
// part below it is built anew each time.
void TestPushRow::render()
{
    QString subtitle;
    switch (m_phase) {
    case TestPushPhase::idle:
        // The confirmation outlives the confirmed phase, so the idle row still tells of it after
        // the 30 seconds are over.
        subtitle = m_container.read(pushConfirmedProvider)
                       ? QStringLiteral("Confirmed on this device · send another")
                       : QStringLiteral("Proves a push reaches and shows on this device");
        break;
    case TestPushPhase::sending:
        subtitle = QStringLiteral("Sending…");
        break;
    case TestPushPhase::waiting:
        subtitle = QStringLiteral("Sent — waiting for it to arrive on this device…");
        break;
    case TestPushPhase::asking:
        subtitle = QStringLiteral("Did a notification just appear on this device?");
        break;
    case TestPushPhase::confirmed:
        subtitle = QStringLiteral("Confirmed: push shows on this device.");
        break;
    case TestPushPhase::notSeen:
    case TestPushPhase::notReceived:
    case TestPushPhase::refused:
        break;
    }
    m_main->setSubtitle(subtitle);
    const bool busy = m_phase == TestPushPhase::sending || m_phase == TestPushPhase::waiting;
    m_main->setTrailing(busy ? new RowProgressCircle : nullptr);
    // While asking, only the two answers act.
    if (busy || m_phase == TestPushPhase::asking)
        m_main->setOnTap(nullptr);
    else
        m_main->setOnTap([this] { send(); });

    // The old part is retired, not deleted directly, since render() can be running from a tap on a
    // row inside it, such as "Yes, it appeared".
    retireView(m_below);
    m_below = nullptr;
    auto *below = new QWidget(this);
    auto *layout = new QVBoxLayout(below);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (m_phase) {
    case TestPushPhase::asking:
        layout->addWidget(new SolvaneRowDivider);
        layout->addWidget(actionRow(QStringLiteral("Yes, it appeared"), icons::check,
                                    QStringLiteral("test-push-yes"), [this] { answer(true); }));
        layout->addWidget(new SolvaneRowDivider);
        layout->addWidget(actionRow(QStringLiteral("No, nothing appeared"), icons::bellOff,
                                    QStringLiteral("test-push-no"), [this] { answer(false); }));
        break;
    case TestPushPhase::notSeen: {
        // The guidance depends on whether the app's configured channel is beta.
        const bool beta = appChannelOf(*m_container.read(appConfigProvider)) == QLatin1String("beta");
        layout->addWidget(guidanceView(nativeDisplayGuidance(beta)));
        layout->addWidget(new SolvaneRowDivider);
        layout->addWidget(actionRow(QStringLiteral("Send again"), kTestRetryGlyph,
                                    QStringLiteral("test-push-again"), [this] { send(); }));
        break;
    }
    case TestPushPhase::notReceived:
        layout->addWidget(rowInlineError(
            QStringLiteral(
                "The push service accepted it, but it never reached this device. Tap Send again; if it "
                "keeps happening, sign out and back in so this device registers afresh."),
            QStringLiteral("test-push-error")));
        break;
    case TestPushPhase::refused:
        // A refusal that came without a text falls back to the general send error.
        layout->addWidget(rowInlineError(m_refusal.value_or(kSendFailed), QStringLiteral("test-push-error")));
        break;
    default:
        break;
    }
    // Idle, sending, waiting and confirmed add nothing below the main row; the empty widget is
    // dropped and m_below stays null.
    if (layout->count() == 0) {
        delete below;
        return;
    }
    m_layout->addWidget(below);
    m_below = below;
}

} // namespace vo

#include "moc_test_push_row.cpp"
