/*
 * Draws one step-up request and lets the user approve it with a passkey or deny it. Listeners and
 * coroutines write into a shared state; view() turns that state into a plain snapshot, and
 * refresh() rebuilds the lower part of the page when the snapshot differs from the one on screen.
 * An answer sets the busy flag, redraws, creates a fresh passkey flow and then spawns a coroutine,
 * in that order. When it resumes, the coroutine checks that the screen still exists, records an
 * outcome or an error, and redraws. An outcome recorded here takes precedence over what the
 * request itself says.
 */
#include "app/features/stepup/approval_screen.h"

#include "app/core/passkeys/passkey_bridge.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/core/config/config_providers.h"
#include "app/design_system/components/overlays/solvane_action_row.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/appearance.h"
#include "app/features/stepup/orbend_stepup_client.h"
#include "app/features/stepup/passkey_approval.h"
#include "app/features/stepup/stepup_texts.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

// Whole minutes, rounded down: 150000 ms left gives 150000 / 60000 = 2, so "Expires in 2 min",
// while 59999 ms gives 0 and falls through to the last line. Exactly 0 ms already reads as
// expired, which agrees with the <= test in outcomeOf(). No expiry time gives no line at all.
std::optional<QString> stepUpExpiryLine(const std::optional<QDateTime> &expiresAt, const QDateTime &now)
{
    if (!expiresAt)
        return std::nullopt;
    const qint64 left = now.msecsTo(*expiresAt);
    if (left <= 0)
        return QStringLiteral("Expired");
    const qint64 minutes = left / 60000;
    if (minutes > 0)
        return QStringLiteral("Expires in ") + QString::number(minutes) + QStringLiteral(" min");
    return QStringLiteral("Expires in less than a minute");
}

namespace {

using Outcome = ApprovalScreen::Outcome;

// After an approval or denial whose answer was lost: the request, read again,
// still open (nothing was counted), or unreadable (it may have been).
const QString kApprovalNotCounted =
    QStringLiteral("The answer was lost on the way and your approval was not counted. Try again.");
const QString kDenialNotCounted =
    QStringLiteral("The answer was lost on the way and your denial was not counted. Try again.");
const QString kApprovalMaybeCounted = QStringLiteral(
    "Your approval may have gone through: its answer was lost and we couldn't check. The device that "
    "asked shows what happened.");
const QString kDenialMaybeCounted = QStringLiteral(
    "Your denial may have gone through: its answer was lost and we couldn't check. Deny again to be sure.");

// A challenge id that, encoded as one path segment, would still name another
// path ("." and ".." survive the encoding).
bool usableChallengeId(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

} // namespace

// What the screen shows; named, not file-local, since the screen's state, a
// type the header declares, holds it.
namespace approval_view {

// One line of the card. An empty subtitle is not set on the widget, and a steps line is marked by
// indent. The comparison matters because View compares its rows through it.
struct Row {
    QString label;
    QString subtitle;
    std::optional<QString> value;
    bool indent = false;
    bool operator==(const Row &) const = default;
};

// Everything the screen shows; it is drawn again only when this changes.
struct View {
    // Also failed when the challenge id is unusable, not just when loading the request went wrong.
    enum class Kind { loading, failed, loaded } kind = Kind::loading;
    QString text; // the loading or failure line, or the lead
    // Drawn under the lead of a loaded request; the loading and failed layouts return before they
    // reach it.
    std::optional<QString> error;
    std::vector<Row> rows;
    bool pending = false;
    bool canApprove = false;
    // Part of the snapshot so that the start and the end of an answer each count as a change and
    // redraw the buttons.
    bool busy = false;
    // Compares member by member, so a field added above takes part without further work. Anything
    // build() draws from the state but which is missing here would not trigger a redraw when it
    // changes.
    bool operator==(const View &) const = default;
};

} // namespace approval_view

namespace {
using approval_view::Row;
using approval_view::View;
} // namespace

// The order of the tests is the precedence: what this screen recorded, then the request's own
// denied, verified and expired marks, then the local time. A request read before the user's answer
// may still look open, so the recorded outcome has to come first.
ApprovalScreen::Outcome ApprovalScreen::outcomeOf(const std::optional<Outcome> &recorded,
                                                  const StepUpInfo &request, const QDateTime &now)
{
    if (recorded)
        return *recorded;
    if (request.isDenied())
        return Outcome::denied;
    if (request.isVerified())
        return Outcome::consumed;
    if (request.isExpired())
        return Outcome::expired;
    // The request was read at some earlier moment and may have run out since without saying so.
    // With an expiry of 12:00:00 it counts as expired from 12:00:00 on, not one tick later.
    if (request.expiresAt && *request.expiresAt <= now)
        return Outcome::expired;
    return Outcome::pending;
}

// The screen's private state, created with the screen as q and destroyed with it. The container is
// held by reference and read again for later answers and on leaving, so it must outlive the
// screen.
struct ApprovalScreen::State {
    ApprovalScreen *q;
    reactive::Container &container;
    QString challengeId;
    std::shared_ptr<PasskeyBridge> bridge;
    QString approveHint;
    std::optional<PasskeyApproval> passkey; // the answer under way, from the client bound when it began

    reactive::AsyncValue<StepUpInfo> request = reactive::AsyncValue<StepUpInfo>::loading();
    // Empty until the clock provider delivers one; now() uses the system's UTC time meanwhile.
    StepUpClock clock;
    bool busy = false;
    // The message of the last answer, cleared when the next one starts.
    std::optional<QString> error;
    std::optional<Outcome> recorded;
    // Three states: none while the device check runs, then true or false. view() words a pending
    // request differently for each.
    std::optional<bool> authenticator;

    QScrollArea *scroll = nullptr;
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    QLabel *title = nullptr;
    // Replaced as a whole by refresh(); the title and the gaps around it stay.
    QWidget *part = nullptr; // what depends on the request
    // The snapshot last drawn, none before the first drawing.
    std::optional<View> shown;

    State(ApprovalScreen *screen, reactive::Container &c, QString id)
        : q(screen), container(c), challengeId(std::move(id)), bridge(c.read(passkeyBridgeProvider)),
          approveHint(passkeyPromptLabel(c))
    {}

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }
    View view() const;
    // Forcing rebuilds even when the snapshot is equal, as needed when fonts or colours change but
    // the words do not.
    void refresh(bool force = false);
    QWidget *build(const View &view);
    QWidget *actions(const View &view, QWidget *parent);

    void approve();
    void deny();
    void leave();

    // The coroutines are static and take a QPointer and values, because they can resume after the
    // screen is gone, when a plain this or a reference into the state would dangle.
    static QCoro::Task<> checkAuthenticator(QPointer<ApprovalScreen> self,
                                            std::shared_ptr<PasskeyBridge> bridge);
    // The flow for the next answer, over the client bound now.
    PasskeyApproval &freshFlow();
    static QCoro::Task<> runApprove(QPointer<ApprovalScreen> self, QString id, boost::json::object options);
    static QCoro::Task<> runDeny(QPointer<ApprovalScreen> self, QString id);
    // The failure's text and, for codes that settle the challenge, the outcome.
    void recordFailure(const std::exception_ptr &failure, bool approving);
    // After an answer that was lost: the outcome the request now has, or why
    // the user cannot be told.
    void recordReadBack(const std::optional<StepUpInfo> &info, bool approving);
};

// Derives the snapshot without changing the state, so it can be called as often as needed. The
// tests run from least to most known: unusable id, no request yet, loaded request.
View ApprovalScreen::State::view() const
{
    View v;
    v.busy = busy;
    const StepUpInfo *info = request.valueOrNull();
    // Has to come before the request is looked at: for such an id the constructor sets up no
    // listener, so the request would stay in its loading state and the screen would wait forever.
    if (!usableChallengeId(challengeId)) {
        v.kind = View::Kind::failed;
        v.text = QStringLiteral("Couldn't load this request.");
        return v;
    }
    // A failure is worded only when there is no value to show; with a value at hand the screen
    // goes on to draw it.
    if (!info) {
        if (request.hasError()) {
            v.kind = View::Kind::failed;
            v.text = stepUpErrorText(request.error()).value_or(QStringLiteral("Couldn't load this request."));
        } else {
            v.kind = View::Kind::loading;
            v.text = QStringLiteral("Checking the request…");
        }
        return v;
    }
    v.kind = View::Kind::loaded;
    // Read once and used for both the outcome and the expiry line, so the two cannot disagree when
    // the deadline falls between them.
    const QDateTime at = now();
    const Outcome outcome = outcomeOf(recorded, *info, at);
    // A request that names no command (a passkey change, say) is not worded as one.
    const bool command = info->label || info->description || !info->steps.isEmpty();
    v.pending = outcome == Outcome::pending;
    // Needs all three: an open request, a device check that ended in true, and passkey options in
    // the request. A check still running counts as no, so Approve does not appear early.
    v.canApprove = v.pending && authenticator.value_or(false) && info->passkeyOptions.has_value();
    switch (outcome) {
    case Outcome::pending:
        // When approval is not possible the lead tells why: the check is still running, the device
        // could answer but the request carries no passkey options, or the device has no passkey.
        if (v.canApprove)
            v.text =
                command
                    ? QStringLiteral("Approving sends this command to the equipment. Only approve it if you "
                                     "asked for it, or know who did.")
                    : QStringLiteral("Approving lets the device that asked go ahead. Only approve it if you "
                                     "asked for it, or know who did.");
        else if (!authenticator)
            v.text = QStringLiteral("Checking this device…");
        else if (*authenticator)
            v.text =
                QStringLiteral("This request can't be approved with a passkey from here. Use a texted or "
                               "emailed code on the device that asked.");
        else
            v.text =
                QStringLiteral("This device has no passkey, so it cannot approve. Approve from a device that "
                               "has one, or use a texted or emailed code on the device that asked.");
        break;
    case Outcome::approved:
        v.text = command ? QStringLiteral(
                               "Approved. The command is being sent to the equipment now; the device that "
                               "asked shows its progress.")
                         : QStringLiteral("Approved. The device that asked can go ahead.");
        break;
    case Outcome::handedOff:
        v.text = QStringLiteral("Approved. The device that asked shows what happened to the command.");
        break;
    case Outcome::denied:
        v.text = QStringLiteral("Denied. Nothing was sent to the equipment.");
        break;
    case Outcome::expired:
        v.text =
            QStringLiteral("This request expired. Nothing was sent. Start again from the device that asked.");
        break;
    case Outcome::consumed:
        v.text = QStringLiteral("This request was already approved.");
        break;
    }
    v.error = error;

    v.rows.push_back({info->label.value_or(QStringLiteral("Command")), info->description.value_or(QString()),
                      std::nullopt, false});
    if (info->client && !info->client->isEmpty())
        v.rows.push_back({QStringLiteral("Site"), QString(), *info->client, false});
    for (const QString &line : info->steps)
        v.rows.push_back({line, QString(), std::nullopt, true});
    // Absent and empty parts are skipped before joining, so a label "Laptop", no platform and a
    // masked address give "Laptop · " and the address, without a doubled separator. If nothing is
    // left, the row is dropped.
    QStringList device;
    for (const std::optional<QString> &part : {info->deviceLabel, info->platform, info->ipMasked})
        if (part && !part->isEmpty())
            device << *part;
    if (!device.isEmpty())
        v.rows.push_back(
            {QStringLiteral("Requested from"), device.join(QStringLiteral(" · ")), std::nullopt, false});
    // Shown for open requests only; a settled one no longer has a deadline the user needs to
    // watch.
    if (v.pending)
        if (const std::optional<QString> left = stepUpExpiryLine(info->expiresAt, at))
            v.rows.push_back({*left, QString(), std::nullopt, false});
    return v;
}

void ApprovalScreen::State::refresh(bool force)
{
    View v = view();
    // Keeps clock updates cheap. With 179 s and then 121 s left, both lines read "Expires in 2
    // min", the snapshots are equal and nothing is rebuilt; at 119 s the line becomes 1 min and
    // the part is replaced.
    if (!force && shown && *shown == v)
        return;
    QWidget *made = build(v);
    // Not deleted directly: approve() and deny() get here from the press handler of a button
    // inside the old part, and destroying it would pull the button away while its handler runs.
    retireView(part);
    part = made;
    // Before the closing gap and the stretch.
    columnLayout->insertWidget(columnLayout->count() - 2, part);
    // Qt keeps a child created under an already visible parent hidden until it is shown.
    part->show();
    shown = std::move(v);
}

// An open request gets Deny plus either Approve or, where approval is impossible, Done. The failed
// and settled views get Done alone.
QWidget *ApprovalScreen::State::actions(const View &v, QWidget *parent)
{
    const VorantisSpacing &space = voSpacing(parent);
    auto *row = new SolvaneActionRow(QStringLiteral("approval-actions"), 2 * space.xs, space.xs, parent);
    auto *wrap = row;
    const QPointer<ApprovalScreen> self(q);
    // Captures by reference because it runs only within this call. The press handler inside it
    // outlives the call, so it holds the screen through a copied QPointer instead.
    auto done = [&] {
        auto *b = new SolvaneButton(QStringLiteral("Done"), row);
        b->setObjectName(QStringLiteral("approval-done"));
        b->setVariant(SolvaneButtonVariant::secondary);
        b->setOnPressed([self] {
            if (self)
                self->d->leave();
        });
        wrap->add(b);
    };
    if (v.kind == View::Kind::loaded && v.pending) {
        auto *denyButton = new SolvaneButton(QStringLiteral("Deny"), row);
        denyButton->setObjectName(QStringLiteral("approval-deny"));
        denyButton->setVariant(SolvaneButtonVariant::secondary);
        // While an answer is under way the button stays visible but has no handler; deny() tests
        // the busy flag as well.
        if (!v.busy)
            denyButton->setOnPressed([self] {
                if (self)
                    self->d->deny();
            });
        wrap->add(denyButton);
        if (v.canApprove) {
            auto *approveButton = new SolvaneButton(QStringLiteral("Approve"), row);
            approveButton->setObjectName(QStringLiteral("approval-approve"));
            approveButton->setLarge(true);
            approveButton->setLoading(v.busy);
            approveButton->setSemanticLabel(QStringLiteral("Approve") + QStringLiteral(": ") + approveHint);
            if (!v.busy)
                approveButton->setOnPressed([self] {
                    if (self)
                        self->d->approve();
                });
            wrap->add(approveButton);
        } else {
            done();
        }
    } else {
        done();
    }
    return row;
}

// Creates the part as a child of the column but does not place it; refresh() inserts it into the
// layout. A loading view has no buttons, and a failed one has just Done below its text.
QWidget *ApprovalScreen::State::build(const View &v)
{
    const VorantisSpacing &s = voSpacing(q);
    const VorantisColors &c = voColors(q);
    const VorantisTypography &t = voType(q);
    auto *box = new QWidget(column);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (v.kind == View::Kind::loading) {
        QLabel *text = stepUpLabel(v.text, t.body, c.textSecondary, box);
        text->setObjectName(QStringLiteral("approval-status"));
        layout->addWidget(text);
        return box;
    }
    if (v.kind == View::Kind::failed) {
        QLabel *text = stepUpLabel(v.text, t.body, c.warningText, box);
        text->setObjectName(QStringLiteral("approval-status"));
        layout->addWidget(text);
        layout->addSpacing(int(s.lg));
        layout->addWidget(actions(v, box));
        return box;
    }
    QLabel *lead = stepUpLabel(v.text, t.body, c.textPrimary, box);
    lead->setObjectName(QStringLiteral("approval-lead"));
    layout->addWidget(lead);
    if (v.error) {
        layout->addSpacing(int(s.xs));
        QLabel *error = stepUpLabel(*v.error, t.caption, c.warningText, box);
        error->setObjectName(QStringLiteral("approval-error"));
        layout->addWidget(error);
    }
    layout->addSpacing(int(s.lg));
    auto *card = new SolvaneSettingCard(QString(), box);
    card->setObjectName(QStringLiteral("approval-card"));
    QList<QWidget *> rows;
    for (const Row &r : v.rows) {
        auto *row = new SolvaneSettingRow(r.label);
        row->setKind(SolvaneRowKind::readOnly);
        if (!r.subtitle.isEmpty())
            row->setSubtitle(r.subtitle);
        row->setValue(r.value);
        row->setIndent(r.indent);
        rows << row;
    }
    card->addRows(rows);
    layout->addWidget(card);
    layout->addSpacing(int(s.lg));
    layout->addWidget(actions(v, box));
    return box;
}

// ---- actions ----

void ApprovalScreen::State::approve()
{
    // Does nothing while another answer runs or when the request has no passkey options, so a
    // stray call cannot start a second flow.
    const StepUpInfo *info = request.valueOrNull();
    if (busy || !info || !info->passkeyOptions)
        return;
    // Busy is set before the redraw so that the new buttons come without handlers. The flow must
    // exist before the coroutine is called, since that dereferences it at once. The options are
    // passed by value because the request may be replaced while the answer is under way.
    busy = true;
    error.reset();
    refresh();
    freshFlow();
    async::spawn(runApprove(QPointer<ApprovalScreen>(q), challengeId, *info->passkeyOptions),
                 QStringLiteral("approval approve"));
}

// Destroys the previous flow and makes a new one with the client and timers the container gives
// now. Call it only after the busy check, as approve() and deny() do: a coroutine of theirs may
// otherwise still be awaiting the flow being replaced.
PasskeyApproval &ApprovalScreen::State::freshFlow()
{
    return passkey.emplace(container.read(orbendStepUpClientProvider), bridge, container.read(appTimersProvider));
}

QCoro::Task<> ApprovalScreen::State::runApprove(QPointer<ApprovalScreen> self, QString id,
                                                boost::json::object options)
{
    using Phase = PasskeyApprovalState::Phase;
    // The screen is used unchecked here because a QCoro task runs at once up to its first
    // suspension, while the calling screen is still alive. After each co_await the pointer has to
    // be tested again.
    const PasskeyApprovalState answered =
        co_await self->d->passkey->answer(self.data(), id, std::move(options));
    if (!self || answered.phase == Phase::abandoned)
        co_return;
    if (answered.phase == Phase::unknown) {
        // The answer was lost, so the request is read again to learn what became of it. Busy stays
        // set during this second wait, which keeps the buttons from starting another answer.
        const std::optional<StepUpInfo> info = co_await self->d->passkey->readBack(id);
        if (!self)
            co_return;
        self->d->busy = false;
        self->d->recordReadBack(info, true);
        self->d->refresh();
        co_return;
    }
    // Taken after the last co_await on this path, so the reference cannot outlive the screen.
    State &s = *self->d;
    s.busy = false;
    if (answered.phase == Phase::cancelled) {
        // the screen stays as it was
    } else if (answered.phase == Phase::failed) {
        s.recordFailure(answered.failure, true);
    } else if (answered.phase == Phase::verified) {
        s.recorded = Outcome::approved;
    } else {
        s.error = QStringLiteral("Couldn't approve. Try again.");
        s.recorded = Outcome::pending;
    }
    s.refresh();
}

void ApprovalScreen::State::deny()
{
    // Unlike approving, this asks for no passkey options, so a device that cannot approve can
    // still deny.
    if (busy || !usableChallengeId(challengeId))
        return;
    busy = true;
    error.reset();
    refresh();
    freshFlow();
    async::spawn(runDeny(QPointer<ApprovalScreen>(q), challengeId), QStringLiteral("approval deny"));
}

QCoro::Task<> ApprovalScreen::State::runDeny(QPointer<ApprovalScreen> self, QString id)
{
    using Phase = PasskeyApprovalState::Phase;
    const PasskeyApprovalState denied = co_await self->d->passkey->deny(self.data(), id);
    if (!self)
        co_return;
    // Same path as for a lost approval, but the result is read as that of a denial, which changes
    // both the outcome and the wording.
    if (denied.phase == Phase::unknown) {
        const std::optional<StepUpInfo> info = co_await self->d->passkey->readBack(id);
        if (!self)
            co_return;
        self->d->busy = false;
        self->d->recordReadBack(info, false);
        self->d->refresh();
        co_return;
    }
    State &s = *self->d;
    s.busy = false;
    if (denied.phase == Phase::failed)
        s.recordFailure(denied.failure, false);
    else
        s.recorded = Outcome::denied;
    s.refresh();
}

// Sets the error text in every case, but an outcome only for codes that settle the challenge. With
// any other code the recorded outcome is left as it was and the message appears under the lead.
void ApprovalScreen::State::recordFailure(const std::exception_ptr &failure, bool approving)
{
    error = stepUpErrorText(failure);
    const std::optional<StepUpException> e = stepUpFailureIn(failure);
    // Empty when the failure holds no step-up exception or that has no code; it then matches none
    // of the codes below.
    const QString code = e && e->code ? *e->code : QString();
    // The dispatch codes count only when approving: "dispatch_failed" after an approval records
    // handedOff and sends the user to the device that asked, while the same code after a denial
    // records nothing.
    if (code == QLatin1String("challenge_expired"))
        recorded = Outcome::expired;
    else if (code == QLatin1String("challenge_consumed"))
        recorded = Outcome::consumed;
    else if (approving &&
             (code == QLatin1String("dispatch_failed") || code == QLatin1String("dispatch_unknown") ||
              code == QLatin1String("command_incomplete")))
        recorded = Outcome::handedOff;
}

// A settled request gives an outcome and leaves the error empty, since it was cleared when the
// answer began. A verified request means approved after an approval, but after a denial it means
// an approval got in, so it is recorded as consumed. An open request gives only the message to try
// again.
void ApprovalScreen::State::recordReadBack(const std::optional<StepUpInfo> &info, bool approving)
{
    if (!info) {
        error = approving ? kApprovalMaybeCounted : kDenialMaybeCounted;
        return;
    }
    if (info->isVerified())
        recorded = approving ? Outcome::approved : Outcome::consumed;
    else if (info->isDenied())
        recorded = Outcome::denied;
    else if (info->isExpired())
        recorded = Outcome::expired;
    else
        error = approving ? kApprovalNotCounted : kDenialNotCounted;
}

// Goes back when there is a screen to return to; when this one is the first in the stack, it opens
// the root location instead. Without a router it does nothing.
void ApprovalScreen::State::leave()
{
    const std::shared_ptr<router::Router> router = container.read(appRouterProvider);
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

// Spawned once, by the constructor, and the result is kept for the life of the screen. The
// coroutine has its own share of the bridge, so it does not depend on the screen's while it waits.
QCoro::Task<> ApprovalScreen::State::checkAuthenticator(QPointer<ApprovalScreen> self,
                                                        std::shared_ptr<PasskeyBridge> bridge)
{
    const bool available = co_await PasskeyApproval::deviceCanAnswer(std::move(bridge));
    if (!self)
        co_return;
    self->d->authenticator = available;
    self->d->refresh();
}

// ---- the widget ----

ApprovalScreen::ApprovalScreen(reactive::Container &container, QString challengeId, QWidget *parent)
    : ThemedWidget(parent), d(std::make_unique<State>(this, container, std::move(challengeId)))
{
    setObjectName(QStringLiteral("approval-screen"));
    const VorantisSpacing &s = spacing();

    d->scroll = new QScrollArea(this);
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    d->scroll->setFocusPolicy(Qt::NoFocus);
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->scroll->setWidgetResizable(true);
    d->scroll->viewport()->setAutoFillBackground(false);
    // Has no parent yet; the scroll area takes ownership in setWidget() below.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    d->column = new QWidget(page);
    d->column->setObjectName(QStringLiteral("approval-column"));
    d->column->setMaximumWidth(int(s.readableMaxWidth));
    // The column takes up to its widest; what is left goes to both sides alike.
    d->column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    // Stretch 1000 against 1 and 1: in a page 1002 wide the column would get about 1000 until its
    // maximum width stops it, and the two side stretches then share the rest equally.
    centre->addWidget(d->column, 1000);
    centre->addStretch(1);
    d->scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(d->scroll);

    d->columnLayout = new QVBoxLayout(d->column);
    d->columnLayout->setSpacing(0);
    d->columnLayout->addSpacing(int(8 * s.xs));
    QLabel *title = d->title = stepUpLabel(QStringLiteral("Approve this?"), typography().titleLarge,
                                           colors().textPrimary, d->column);
    title->setObjectName(QStringLiteral("approval-title"));
    setAccessibleRole(title, QAccessible::Heading);
    d->columnLayout->addWidget(title);
    d->columnLayout->addSpacing(int(3 * s.xs));
    // This gap and the stretch after it must stay the last two items, because refresh() counts
    // back from the end. The layout then holds five items, so the first part goes in at index 3,
    // right after the gap below the title.
    d->columnLayout->addSpacing(int(4 * s.xs));
    d->columnLayout->addStretch(1);

    if (!usableChallengeId(d->challengeId)) {
        // Sends nothing: such an id would reach another path.
        d->authenticator = false;
        // Draws the failed view and returns before the listeners are set up, so the request is not
        // asked for.
        d->refresh(true);
        return;
    }
    const QPointer<ApprovalScreen> self(this);
    // Each new clock value checks the view again, which is how the expiry line counts down and an
    // open request turns into an expired one.
    reactive::listen(container, stepUpClockProvider, this, [self](const StepUpClock &clock) {
        if (!self)
            return;
        self->d->clock = clock;
        if (self->d->columnLayout)
            self->d->refresh();
    });
    reactive::listen(container, stepUpInfoProvider(d->challengeId), this,
                     [self](const reactive::AsyncValue<StepUpInfo> &value) {
                         if (!self)
                             return;
                         self->d->request = value;
                         self->d->refresh();
                     });
    async::spawn(State::checkAuthenticator(self, d->bridge), QStringLiteral("approval authenticator"));
    // Makes sure something is drawn even if no listener has delivered a value yet; if the same
    // view is already up, the comparison in refresh() makes this a no-op.
    d->refresh();
}

// Defined here, where State is a complete type, as the destructor of its unique_ptr requires.
ApprovalScreen::~ApprovalScreen() = default;

bool ApprovalScreen::isBusy() const
{
    return d->busy;
}

void ApprovalScreen::paintEvent(QPaintEvent *)
{
    // The viewport and the page do not fill their own background, so this colour shows through
    // behind the content.
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

void ApprovalScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The gutters are margins inside the column, so its maximum width grows by both of them to
    // keep the text at its readable width. For instance, a readable width of 600 and a gutter of
    // 24 give a column of 648 with 600 left for text.
    const double gutter = spacing().gutterFor(formFactorFor(width()));
    d->columnLayout->setContentsMargins(int(gutter), 0, int(gutter), 0);
    d->column->setMaximumWidth(int(spacing().readableMaxWidth + 2 * gutter));
}

void ApprovalScreen::appearanceChanged()
{
    // A change of appearance can arrive before the constructor has built the content; there is
    // nothing to restyle then.
    if (d && d->columnLayout) {
        d->title->setFont(typography().titleLarge.font(TextScale::of(this)));
        QPalette p = d->title->palette();
        p.setColor(QPalette::WindowText, colors().textPrimary);
        d->title->setPalette(p);
        // The title lies outside the replaceable part and is restyled by hand above. The part must
        // be forced, because the snapshot holds no fonts or colours and would compare equal.
        d->refresh(true);
    }
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_approval_screen.cpp"
