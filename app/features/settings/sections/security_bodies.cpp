/*
 * Builds the passkey and sign-in cards of the security settings, and the sheets that add, rename
 * or remove a passkey. Both cards share a base that listens to one overview, merges several
 * changes into one queued render and swaps the rows. Edits go through PasskeyChanges, which can
 * raise the step-up sheet over the widget that asked, and the cards redraw from the overview and
 * not from an edit's result. The edits run as coroutines that hold their widget by QPointer and
 * must test it after a wait before using it again.
 */
#include "app/features/settings/sections/security_bodies.h"

#include "app/core/passkeys/passkey_bridge.h"
#include "app/design_system/components/controls/login_text_field.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/auth/demo_session.h"
#include "app/features/security/enrollment_flow.h"
#include "app/features/security/passkey_changes.h"
#include "app/features/security/security_providers.h"
#include "app/features/settings/registry/settings_identity_host.h"
#include "app/features/settings/screens/settings_icon_tile.h"
#include "app/features/settings/sections/security_copy.h"
#include "app/features/settings/sections/settings_spinner_row.h"
#include "app/features/stepup/stepup_sheet.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

namespace {

// The passkey changes a settings widget makes, with the step-up sheet over it.
PasskeyChanges passkeyChangesOf(QWidget *owner, reactive::Container &container)
{
    // The callback can run after the owner is destroyed; the QPointer then yields null instead of
    // a dangling pointer. The container is held by address and has to outlive the returned object.
    const QPointer<QWidget> over(owner);
    reactive::Container *c = &container;
    return PasskeyChanges(container, owner, [over, c](StepUpChallenge challenge, QString purpose) {
        return showStepUpSheet(over.data(), *c, std::move(challenge), std::move(purpose));
    });
}

} // namespace

namespace {

constexpr char16_t kSectionGlyph = 0xE1FF;
constexpr char16_t kAddGlyph = 0xE13D;

const QString kSectionTitle = QStringLiteral("Sign-in & verification");

QString passkeyName(const PasskeySummary &passkey)
{
    return passkey.name.isEmpty() ? QStringLiteral("Passkey") : passkey.name;
}

} // namespace

SolvaneSettingRow *securityRow(const QString &key, const QString &label, SolvaneRowKind kind)
{
    auto *row = new SolvaneSettingRow(label);
    row->setObjectName(key);
    row->setKind(kind);
    return row;
}

// ---- shared rows -------------------------------------------------------------

SolvaneSettingRow *errorRow(reactive::Container &container, const std::exception_ptr &error)
{
    auto *row = securityRow(QStringLiteral("security-error-row"),
                            QStringLiteral("Couldn't load your sign-in settings"), SolvaneRowKind::action);
    row->setAttention(true);
    row->setSubtitle(securityLoadErrorSubtitle(error));
    reactive::Container *c = &container;
    // Every card of the section reads the one overview, so one reload serves them all.
    row->setOnTap([c] {
        async::spawn(c->notifier(securityOverviewProvider).reload(), QStringLiteral("security reload"));
    });
    return row;
}

// ---- entry row ---------------------------------------------------------------

SecurityEntryRow::SecurityEntryRow(std::function<void()> onOpen, bool inIndex, bool selected, QWidget *parent)
    : SolvaneSettingRow(kSectionTitle, parent),
      m_tile(new SettingsIconTile(kSectionGlyph, inIndex && selected, SettingsIconTileSize::row))
{
    setObjectName(QStringLiteral("security-entry-row"));
    // Only a row in the index can be selected. Elsewhere the row navigates, and the selected
    // argument is ignored because it is combined with inIndex.
    setKind(inIndex ? SolvaneRowKind::select : SolvaneRowKind::navigate);
    setSelected(inIndex && selected);
    setLeading(m_tile);
    setLeadingWidth(8.5 * spacing().xs);
    setOnTap(std::move(onOpen));
}

// The kind set by the constructor serves as the record of inIndex, so a navigate row ignores the
// call. The row and its tile change together.
void SecurityEntryRow::setEntrySelected(bool selected)
{
    if (kind() != SolvaneRowKind::select)
        return;
    setSelected(selected);
    m_tile->setEmphasised(selected);
}

// Without a host, or with one placed on the page, the block is the passkeys card itself. For the
// other placements it is a card with one row that leads on through the host's onTap().
QWidget *securityEntryBlock(const SettingsContext &ctx)
{
    SettingsIdentityHost *host = SettingsIdentityHost::maybeOf(ctx.widget);
    if (!host || host->placement() == SettingsIdentityPlacement::onPage) {
        auto *card = new SolvaneSettingCard(QStringLiteral("Passkeys"), ctx.widget);
        card->setObjectName(QStringLiteral("security-passkeys-card"));
        card->setDescription(
            QStringLiteral("A passkey signs you in and verifies a command with your device's screen "
                           "lock or a security key. Keep one on each device you use."));
        card->addRow(new PasskeysBody(ctx.container));
        return card;
    }
    const bool inIndex = host->placement() == SettingsIdentityPlacement::inIndex;
    auto *card = new SolvaneSettingCard(QString(), ctx.widget);
    card->setObjectName(QStringLiteral("security-entry-card"));
    auto *row = new SecurityEntryRow(host->onTap(), inIndex, host->selected());
    // The row is the context object, so the connection ends when the row is destroyed. The host is
    // the sender and therefore exists whenever the lambda runs.
    if (inIndex)
        QObject::connect(host, &SettingsIdentityHost::changed, row,
                         [row, host] { row->setEntrySelected(host->selected()); });
    card->addRow(row);
    return card;
}

// ---- card body base ----------------------------------------------------------

SecurityCardBody::SecurityCardBody(reactive::Container &container, const QString &key, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(key);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// The derived constructors call this and then do their own first render. The clock is listened to
// as well because passkey subtitles depend on the current time and can change while the overview
// stays the same.
void SecurityCardBody::watchOverview()
{
    const auto changed = [this](const auto &) { scheduleRender(); };
    reactive::listen(m_container, securityOverviewProvider, this, changed, false);
    reactive::listen(m_container, securityClockProvider, this, changed, false);
}

// Merges changes that come together. If the overview, the clock and the demo session change in one
// go, the first call queues a microtask, the other two return at the flag, and render() runs once,
// outside the listener callbacks.
void SecurityCardBody::scheduleRender()
{
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    QPointer<SecurityCardBody> self(this);
    async::microtask([self] {
        if (!self)
            return;
        // Cleared before render(), so a change raised during the render queues another run and is
        // not lost.
        self->m_renderQueued = false;
        self->render();
    });
}

const reactive::AsyncValue<SecurityOverview> &SecurityCardBody::overviewState() const
{
    return m_container.read(securityOverviewProvider);
}

SecurityOverviewNotifier &SecurityCardBody::notifier() const
{
    return m_container.notifier(securityOverviewProvider);
}

QDateTime SecurityCardBody::now() const
{
    return m_container.read(securityClockProvider)();
}

// Returns null as soon as there is a value, and callers rely on that to dereference the overview.
// The value is tested before the error, so a failed reload that still has earlier data leaves that
// data on screen. Without a value, an error gives the retry row and anything else the spinner.
QWidget *SecurityCardBody::placeholderRow(const QString &loadingLabel)
{
    const reactive::AsyncValue<SecurityOverview> &state = overviewState();
    if (state.valueOrNull())
        return nullptr;
    if (state.kind() == reactive::AsyncValue<SecurityOverview>::Kind::Error)
        return errorRow(m_container, state.error());
    return settingsSpinnerRow(loadingLabel, QStringLiteral("security-loading-row"));
}

// Puts a divider above each row except the first and those listed in undivided: rows a, b, c with
// c undivided become a, divider, b, c. The dividers are recorded in m_shownRows too, so the next
// call retires them along with the rows. Callers must pass newly built rows, since those of the
// previous call are retired here.
void SecurityCardBody::setRows(const QList<QWidget *> &rows, const QList<QWidget *> &undivided)
{
    for (QWidget *old : std::as_const(m_shownRows))
        retireView(old);
    m_shownRows.clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0 && !undivided.contains(rows.at(i)))
            m_shownRows << new SolvaneRowDivider;
        m_shownRows << rows.at(i);
    }
    for (QWidget *row : std::as_const(m_shownRows)) {
        m_layout->addWidget(row);
        // Shown now: rows replaced after the card is on screen would otherwise stay hidden.
        row->show();
    }
    updateGeometry();
}

// ---- passkeys card -----------------------------------------------------------

PasskeysBody::PasskeysBody(reactive::Container &container, QWidget *parent)
    : SecurityCardBody(container, QStringLiteral("security-passkeys-body"), parent)
{
    watchOverview();
    reactive::listen(
        container, demoSessionProvider, this, [this](bool) { scheduleRender(); }, false);
    // Runs directly and not through the queue, so the card has its rows when the constructor
    // returns.
    render();
}

// A demo session sees the same list under an explaining row, but read-only and without the add
// row. Until there is an overview, a placeholder takes the place of the list.
void PasskeysBody::render()
{
    const bool demo = m_container.read(demoSessionProvider);
    const SecurityOverview *overview = overviewState().valueOrNull();
    QList<QWidget *> rows;
    QList<QWidget *> undivided;
    if (demo) {
        auto *row =
            securityRow(QStringLiteral("security-passkeys-demo"),
                        QStringLiteral("This is a shared demo account, so its sign-in and verification "
                                       "settings can't be changed. On your own account, this is where you "
                                       "add passkeys and choose how you prove it's you."),
                        SolvaneRowKind::readOnly);
        rows << row;
    }
    m_shown.reset();
    if (overview) {
        // Keeps a copy of what the rows were built from, so that add() decides on the overview the
        // user was looking at.
        m_shown = *overview;
        const QDateTime at = now();
        for (const PasskeySummary &passkey : overview->passkeys) {
            auto *row = securityRow(QStringLiteral("passkey-") + passkey.id, passkeyName(passkey),
                                    demo ? SolvaneRowKind::readOnly : SolvaneRowKind::navigate);
            row->setSubtitle(passkeyRowSubtitle(passkey, at));
            // The passkey is captured by value, since the overview it comes from may have been
            // replaced by the time of the tap.
            if (!demo)
                row->setOnTap([this, passkey] { openPasskey(passkey); });
            rows << row;
        }
        if (overview->passkeys.empty()) {
            auto *row = securityRow(QStringLiteral("security-passkeys-empty"),
                                    QStringLiteral("No passkeys yet"), SolvaneRowKind::readOnly);
            if (demo) {
                row->setSubtitle(QStringLiteral("The shared demo account has no passkeys."));
            } else {
                row->setSubtitle(QStringLiteral("Commands stay off until you add one."));
                row->setAttention(true);
            }
            rows << row;
        }
        // A demo session never offers adding, so it never asks the platform.
        if (!demo) {
            // render() runs again and again, and the flag keeps it from adding another listener
            // each time.
            if (!m_watchingPlatform) {
                m_watchingPlatform = true;
                reactive::listen(
                    m_container, passkeyAvailableProvider, this, [this](const auto &) { scheduleRender(); },
                    false);
            }
            // The pointer is null until there is an answer, so the add row is missing at first;
            // the listener above renders again when the answer arrives.
            const bool *available = m_container.read(passkeyAvailableProvider).valueOrNull();
            if (available && *available) {
                auto *row =
                    securityRow(QStringLiteral("security-passkey-add"),
                                QStringLiteral("Add a passkey on this device"), SolvaneRowKind::action);
                row->setLeadingGlyph(kAddGlyph);
                row->setOnTap([this] { add(); });
                rows << row;
            }
        }
    } else {
        // Not null here, because placeholderRow() looks at the same missing value that led to this
        // branch. Being undivided, it gets no divider below the demo row.
        QWidget *row = placeholderRow(QStringLiteral("Loading your passkeys…"));
        undivided << row;
        rows << row;
    }
    setRows(rows, undivided);
}

// The sheet receives the container and its own copy of the passkey, so it does not depend on the
// row that opened it. The modal's result is not used, as the list follows the overview.
void PasskeysBody::openPasskey(const PasskeySummary &passkey)
{
    auto open = [](QPointer<PasskeysBody> self, PasskeySummary passkey) -> QCoro::Task<> {
        reactive::Container *container = &self->m_container;
        ModalBuilder builder = [container, passkey](QWidget *parent) -> QWidget * {
            return new PasskeySheet(*container, passkey, parent);
        };
        co_await showAdaptiveModal<bool>(self, std::move(builder));
    };
    async::spawn(open(QPointer<PasskeysBody>(this), passkey), QStringLiteral("passkey sheet"));
}

// The coroutine gets a copy of the overview, because a render during its waits can replace or
// reset m_shown.
void PasskeysBody::add()
{
    if (!m_shown)
        return;
    async::spawn(runAdd(QPointer<PasskeysBody>(this), *m_shown), QStringLiteral("passkey add"));
}

// An account without passkeys goes to the enrollment flow. Otherwise the user verifies first, and
// the add sheet opens with the step-up that came out of it, so nobody names a passkey before
// having passed the check.
QCoro::Task<> PasskeysBody::runAdd(QPointer<PasskeysBody> self, SecurityOverview overview)
{
    // Taken before the first wait, after which self may be null.
    reactive::Container *container = &self->m_container;
    // Without a passkey the account is not set up for two-step verification at all.
    if (overview.passkeys.empty()) {
        co_await showEnrollmentFlow(self, *container, false);
        co_return;
    }
    // Named, not temporaries inside co_await (GCC 12 destroys those twice).
    const PasskeyChanges changes = passkeyChangesOf(self.data(), *container);
    QString purpose = QStringLiteral("Verify before adding a passkey");
    const PasskeyChangeEnd verified = co_await changes.verify(std::move(purpose));
    if (!self)
        co_return;
    if (verified.phase == PasskeyChangeEnd::Phase::failed) {
        // A general text stands in where stepUpErrorText() has none; the sheets show no error in
        // that case.
        showSnackBar(self, stepUpErrorText(verified.failure).value_or(QStringLiteral("Couldn't verify.")));
        co_return;
    }
    // An end that is neither failed nor done, such as left, stops here without a message. The
    // second test guards the dereference of stepUp below.
    if (verified.phase != PasskeyChangeEnd::Phase::done || !verified.stepUp)
        co_return;
    ModalBuilder builder = [container, stepUp = *verified.stepUp](QWidget *parent) -> QWidget * {
        return new AddPasskeyBody(*container, stepUp, parent);
    };
    co_await showAdaptiveModal<bool>(self, std::move(builder));
}

// ---- add sheet ---------------------------------------------------------------

AddPasskeyBody::AddPasskeyBody(reactive::Container &container, QString stepUp, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_stepUp(std::move(stepUp)),
      m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("passkey-add-sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    m_body->setTitle(QStringLiteral("Add a passkey"));
    m_name = new LoginTextField(QStringLiteral("passkey-add-name"), QStringLiteral("Name this passkey"));
    m_name->setOnSubmit([this] { create(); });
    m_body->addContent(m_name);
    m_error = m_body->addParagraph(QString(), SolvaneModalText::warning);
    m_error->setObjectName(QStringLiteral("passkey-add-error"));
    // The hidden state is what marks "no error", and errorText() relies on it.
    m_error->hide();
    m_cancel = new SolvaneButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("passkey-add-cancel"));
    m_cancel->setVariant(SolvaneButtonVariant::secondary);
    m_create = new SolvaneButton(QStringLiteral("Create passkey"));
    m_create->setObjectName(QStringLiteral("passkey-add-create"));
    m_create->setLarge(true);
    m_body->addAction(m_cancel);
    m_body->addAction(m_create);
    // Neither button has a handler yet; sync() installs them for the idle state.
    sync();
}

QSize AddPasskeyBody::sizeHint() const
{
    return m_body->sizeHint();
}

int AddPasskeyBody::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

void AddPasskeyBody::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    if (!m_focused) {
        // Focus is set on the first show only, so a sheet that is shown again does not pull the
        // focus away from where the user left it.
        m_focused = true;
        m_name->edit()->setFocus();
    }
}

QString AddPasskeyBody::errorText() const
{
    // Asks isHidden() and not isVisible(), which would also be false while a parent is not on
    // screen and would make a set error look absent.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Without a text the label is emptied and hidden. The size hint changes either way, hence
// updateGeometry().
void AddPasskeyBody::setError(const std::optional<QString> &text)
{
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
    updateGeometry();
}

// Brings the controls in line with m_busy and has to be called after each change of it. While
// busy, both buttons get an empty handler, so Cancel cannot close the sheet in the middle of a
// creation.
void AddPasskeyBody::sync()
{
    m_name->setFieldEnabled(!m_busy);
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : [this] { closeModal(this); });
    m_create->setLoading(m_busy);
    m_create->setOnPressed(m_busy ? std::function<void()>() : [this] { create(); });
}

// The busy check is needed besides sync(), because submitting the name field also leads here and
// that handler stays installed. The name is trimmed before the test, so a few spaces count as no
// name and bring up the error.
void AddPasskeyBody::create()
{
    if (m_busy)
        return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("Give this passkey a name."));
        return;
    }
    m_busy = true;
    setError(std::nullopt);
    sync();
    async::spawn(runCreate(QPointer<AddPasskeyBody>(this), name), QStringLiteral("passkey create"));
}

// Runs with m_busy already set by create(). The step-up is copied from the sheet on each attempt,
// so a second try after a failure uses the same one. A phase other than failed closes the sheet
// with true.
QCoro::Task<> AddPasskeyBody::runCreate(QPointer<AddPasskeyBody> self, QString name)
{
    reactive::Container *container = &self->m_container;
    const QString stepUp = self->m_stepUp;
    const PasskeyChanges changes = passkeyChangesOf(self.data(), *container);
    const PasskeyChangeEnd created = co_await changes.create(std::move(name), stepUp);
    if (!self)
        co_return;
    if (created.phase != PasskeyChangeEnd::Phase::failed) {
        closeModal(self, true);
        co_return;
    }
    // The sheet stays open with the typed name for another try. m_busy has to be cleared before
    // sync(), which reads it to give the buttons their handlers back.
    self->m_busy = false;
    // A prompt the user cancelled needs no words.
    self->setError(stepUpErrorText(created.failure));
    self->sync();
}

// ---- passkey sheet -----------------------------------------------------------

PasskeySheet::PasskeySheet(reactive::Container &container, PasskeySummary passkey, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_passkey(std::move(passkey)),
      m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("passkey-sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    m_body->setTitle(passkeyName(m_passkey));
    const QString line = passkeyRowSubtitle(m_passkey, m_container.read(securityClockProvider)());
    // The subtitle can be empty; the paragraph and its gap are then both left out, so no blank
    // space remains under the title.
    if (!line.isEmpty()) {
        m_body->addParagraph(line)->setObjectName(QStringLiteral("passkey-sheet-line"));
        m_body->addGap(int(spacing().md));
    }
    m_name = new LoginTextField(QStringLiteral("passkey-sheet-name"), QStringLiteral("Name"));
    m_name->setText(m_passkey.name);
    m_name->setOnSubmit([this] {
        if (!m_busy)
            save();
    });
    m_body->addContent(m_name);
    m_error = m_body->addParagraph(QString(), SolvaneModalText::warning);
    m_error->setObjectName(QStringLiteral("passkey-sheet-error"));
    m_error->hide();
    m_remove = new SolvaneButton(QStringLiteral("Remove passkey"));
    m_remove->setObjectName(QStringLiteral("passkey-sheet-remove"));
    m_remove->setVariant(SolvaneButtonVariant::secondary);
    m_save = new SolvaneButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("passkey-sheet-save"));
    m_body->addAction(m_remove);
    m_body->addAction(m_save);
    // Installs the handlers of both buttons, which have none until now.
    setBusy(false);
}

QSize PasskeySheet::sizeHint() const
{
    return m_body->sizeHint();
}

int PasskeySheet::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

QString PasskeySheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void PasskeySheet::setError(const std::optional<QString> &text)
{
    m_error->setText(text.value_or(QString()));
    m_error->setVisible(text.has_value());
    updateGeometry();
}

// The one place that changes m_busy, so the field and the buttons stay in step with it. Turning
// busy clears the error of the last attempt; turning idle leaves the error alone, and the caller
// sets it if there is one.
void PasskeySheet::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        setError(std::nullopt);
    m_name->setFieldEnabled(!busy);
    m_remove->setOnPressed(busy ? std::function<void()>() : [this] { remove(); });
    m_save->setLoading(busy);
    m_save->setOnPressed(busy ? std::function<void()>() : [this] { save(); });
}

// Makes the sheet usable again and keeps it open. Where stepUpErrorText() gives no text, no error
// shows.
void PasskeySheet::fail(const std::exception_ptr &error)
{
    setBusy(false);
    setError(stepUpErrorText(error));
}

// Compares the trimmed text: with the name "Phone", typing " Phone " closes the sheet without a
// request. That early close passes no result, while a finished rename closes with true.
void PasskeySheet::save()
{
    if (m_busy)
        return;
    const QString name = m_name->text().trimmed();
    // Nothing to change: a blank name never replaces the one there is.
    if (name.isEmpty() || name == m_passkey.name) {
        closeModal(this);
        return;
    }
    setBusy(true);
    async::spawn(runRename(QPointer<PasskeySheet>(this), name), QStringLiteral("passkey rename"));
}

QCoro::Task<> PasskeySheet::runRename(QPointer<PasskeySheet> self, QString name)
{
    // The container and the id are read before the wait, while the sheet is known to exist.
    reactive::Container *container = &self->m_container;
    const QString id = self->m_passkey.id;
    const PasskeyChanges changes = passkeyChangesOf(self.data(), *container);
    const PasskeyChangeEnd renamed = co_await changes.rename(id, std::move(name));
    if (!self)
        co_return;
    if (renamed.phase == PasskeyChangeEnd::Phase::failed) {
        self->fail(renamed.failure);
        co_return;
    }
    closeModal(self, true);
}

// Does not set the busy state yet, since the question comes first and a "no" must leave the sheet
// as it was.
void PasskeySheet::remove()
{
    if (m_busy)
        return;
    async::spawn(runRemove(QPointer<PasskeySheet>(this)), QStringLiteral("passkey remove"));
}

// Asks for confirmation, then lets PasskeyChanges verify and remove. A left or failed end keeps
// the sheet open; any other end closes it, with a message only if the removal was seen in the
// overview.
QCoro::Task<> PasskeySheet::runRemove(QPointer<PasskeySheet> self)
{
    reactive::Container *container = &self->m_container;
    const QString id = self->m_passkey.id;
    SolvaneConfirmSpec question{
        QStringLiteral("Remove this passkey?"),
        QLatin1Char('"') + passkeyName(self->m_passkey) +
            QStringLiteral("\" will no longer sign you in or verify a command. If it is your last passkey, "
                           "commands switch off until you add another."),
        QStringLiteral("Remove")};
    const bool confirmed =
        co_await showSolvaneConfirm(self, std::move(question), QStringLiteral("passkey-remove-confirm"));
    // The busy state is tested again because a rename may have started while the question was
    // open.
    if (!confirmed || !self || self->m_busy)
        co_return;
    self->setBusy(true);
    const PasskeyChanges changes = passkeyChangesOf(self.data(), *container);
    QString purpose = QStringLiteral("Verify before removing");
    const PasskeyChangeEnd removed = co_await changes.remove(id, std::move(purpose));
    if (!self)
        co_return;
    // Leaving the step-up is the user's own choice, so the sheet becomes usable again without an
    // error.
    if (removed.phase == PasskeyChangeEnd::Phase::left) {
        self->setBusy(false);
        co_return;
    }
    if (removed.phase == PasskeyChangeEnd::Phase::failed) {
        self->fail(removed.failure);
        co_return;
    }
    // The wait ended without an answer: say what the overview read again showed.
    const QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(self);
    // The name is copied, and the snack host above looked up, before closeModal(), because the
    // sheet may be gone afterwards.
    const QString name = passkeyName(self->m_passkey);
    closeModal(self, true);
    if (removed.readBack && snack)
        snack->show(QLatin1Char('"') + name + QStringLiteral("\" was removed."));
}

// ---- passkey sign-in card ----------------------------------------------------

PasskeyLoginBody::PasskeyLoginBody(reactive::Container &container, QWidget *parent)
    : SecurityCardBody(container, QStringLiteral("security-passkey-login-body"), parent)
{
    watchOverview();
    reactive::listen(
        container, demoSessionProvider, this, [this](bool) { scheduleRender(); }, false);
    render();
}

// Goes from no data to a demo session, to an account without passkeys, to the working switch. The
// demo check comes before the empty one, so a demo account is shown the setting and not told to
// add a passkey it cannot add.
void PasskeyLoginBody::render()
{
    const QString label = QStringLiteral("Sign in with passkey");
    const QString key = QStringLiteral("security-passkey-login");
    if (QWidget *placeholder = placeholderRow(QStringLiteral("Loading…"))) {
        setRows({placeholder});
        return;
    }
    // The missing placeholder proves that the overview has a value, so the pointer is not null.
    const SecurityOverview &overview = *overviewState().valueOrNull();
    if (m_container.read(demoSessionProvider)) {
        auto *row = securityRow(key, label, SolvaneRowKind::readOnly);
        row->setValue(overview.passkeyLoginEnabled ? QStringLiteral("On") : QStringLiteral("Off"));
        setRows({row});
        return;
    }
    if (overview.passkeys.empty()) {
        auto *row = securityRow(key, label, SolvaneRowKind::readOnly);
        row->setSubtitle(QStringLiteral("Add a passkey first."));
        setRows({row});
        return;
    }
    auto *row = new SolvaneSwitchRow(label, overview.passkeyLoginEnabled);
    row->setObjectName(key);
    // This client has no Touch ID: the passkey is whatever authenticator the user has.
    row->setSubtitle(QStringLiteral("Sign in with a passkey instead of a password."));
    row->setOnChanged([this](bool enabled) {
        // A toggle during a running change is dropped. The flag belongs to the card and not to the
        // row, since a render can replace the row while the change is still under way.
        if (m_busy)
            return;
        m_busy = true;
        async::spawn(runSet(QPointer<PasskeyLoginBody>(this), enabled), QStringLiteral("passkey sign-in"));
    });
    setRows({row});
}

// Unlike adding a passkey, the change is asked for in one call without a separate verify step
// here. A failed end gives a snack bar, with a general text where stepUpErrorText() has none;
// other ends say nothing.
QCoro::Task<> PasskeyLoginBody::runSet(QPointer<PasskeyLoginBody> self, bool enabled)
{
    reactive::Container *container = &self->m_container;
    const PasskeyChanges changes = passkeyChangesOf(self.data(), *container);
    const PasskeyChangeEnd set = co_await changes.setPasskeyLogin(enabled);
    if (!self)
        co_return;
    if (set.phase == PasskeyChangeEnd::Phase::failed)
        showSnackBar(self, stepUpErrorText(set.failure).value_or(QStringLiteral("Couldn't save.")));
    // Reached after failure and success alike; if the flag stayed set, the card would ignore
    // further toggles.
    self->m_busy = false;
}

} // namespace vo

#include "moc_security_bodies.cpp"
