/*
 * Builds the page where an administrator picks a person to view as, follows the running session or
 * resumes a held one. The providers turn the session, the user list and the search text into what
 * three widget bodies draw. Each body listens to its providers and rebuilds its content in
 * render(), so state that must outlast a redraw, such as m_stopping, m_busy and m_starting, sits
 * on the body and not on a row. Taps start coroutines that can outlive the body: they hold it
 * through a QPointer, but the container by plain pointer, so the container must outlive them.
 */
#include "app/features/admin/view_as_section.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/error/team_error_text.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/admin/acting_as_strip.h"
#include "app/features/admin/admin_glyph.h"
#include "app/features/admin/people_search_field.h"
#include "app/features/admin/view_as_start.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSet>

namespace vo {

namespace {

constexpr char16_t kViewAsGlyph = 0xE0BA;

// Gives back two things: the widget as the result, and its layout through the reference. Margins
// and spacing are zero, so rows and dividers touch and any padding has to come from the rows.
QWidget *column(QWidget *parent, QVBoxLayout *&layout)
{
    auto *w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

void replace(QVBoxLayout *layout, QWidget *&content, QWidget *next)
{
    // Content is null on the first draw. Later the old widget goes through deleteLater() and not
    // delete, because render() can run inside the press handler of a button within that very
    // widget, which must live until the handler returns.
    if (content)
        content->deleteLater();
    layout->addWidget(next);
    content = next;
}

SolvaneAvatar *avatarFor(const std::optional<QString> &name, const QString &email, const QString &username)
{
    // The user name stands in when there is no email, and the same seed feeds both the avatar and
    // its monogram.
    const QString seed = email.isEmpty() ? username : email;
    // Made before it has a place in the window; avatars are one size in every appearance.
    auto *avatar = new SolvaneAvatar(seed, VorantisSpacing::regular().avatar);
    avatar->setMonogram(SolvaneAvatar::personMonogram(name, seed));
    return avatar;
}

QWidget *header(const QString &text, const QString &key, QWidget *parent)
{
    auto *label = new SolvaneTextLabel(text, key, &VorantisTypography::overline, &VorantisColors::textSecondary, parent);
    // Only the drawn text is in capitals: "Recent" shows as "RECENT", while assistive technology
    // still gets "Recent".
    label->setText(text.toUpper());
    label->setAccessibleName(text);
    label->setContentsMargins(int(voSpacing(label).lg), int(voSpacing(label).md), int(voSpacing(label).lg),
                              int(voSpacing(label).xs));
    return label;
}

QDateTime nowOf(reactive::Container &container)
{
    // The provider holds a function, and the second pair of parentheses calls it. Each render()
    // takes the time once and passes it on, so rows drawn together agree on it.
    return container.read(freshnessClockProvider)();
}

} // namespace

const reactive::FutureProvider<QList<RecentTarget>> viewAsRecentProvider(
    QStringLiteral("viewAsRecentProvider"), [](reactive::Ref &ref) -> QCoro::Task<QList<RecentTarget>> {
        // The value is not used. Watching it is what makes the list load again when the session
        // changes, so this line must stay.
        ref.watch(actingAsProvider);
        // Both watches come before the first co_await, and the local shared_ptr keeps the client
        // alive while its request is under way.
        std::shared_ptr<OrbendAdminClient> client = ref.watch(orbendAdminClientProvider);
        QList<RecentTarget> recent = co_await client->recent();
        co_return recent;
    });

const reactive::NotifierProvider<ViewAsQuery> viewAsQueryProvider(QStringLiteral("viewAsQueryProvider"));

const reactive::Provider<std::optional<ViewAsMatches>> viewAsMatchesProvider(
    QStringLiteral("viewAsMatchesProvider"), [](reactive::Ref &ref) -> std::optional<ViewAsMatches> {
        const QList<ViewAsUser> *users = ref.watch(viewAsUsersProvider).valueOrNull();
        if (!users)
            return std::nullopt;
        // The session can lack a signed-in person; the filter then gets empty strings for the
        // email and the subject.
        const Authenticated *me = signedInSessionOf(ref.watch(sessionStateProvider));
        return filterViewAsUsers(*users, ref.watch(viewAsQueryProvider), me ? me->email : QString(),
                                 me ? me->subject : QString());
    });

const reactive::Provider<bool> viewAsResumeVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("viewAsResumeVisibleProvider"), [](reactive::Ref &ref) {
        // A running session settles the answer before the held one is watched, so the held session
        // is no dependency while acting.
        if (ref.watch(isActingProvider))
            return false;
        const std::optional<ActingAs> *held = ref.watch(resumableActingProvider).valueOrNull();
        // There are two levels of absence: a null pointer means no value has been loaded, and an
        // empty optional means it was loaded and nothing is held. Only a session in both levels
        // shows the offer.
        return held && held->has_value();
    }).keepAlive();

const reactive::Provider<SettingsSummary> viewAsSummaryProvider =
    reactive::Provider<SettingsSummary>(QStringLiteral("viewAsSummaryProvider"), [](reactive::Ref &ref) {
        const std::optional<ActingAs> &acting = ref.watch(actingAsProvider);
        return acting ? SettingsSummary{acting->displayName(), false} : SettingsSummary{};
    }).keepAlive();

QList<RecentTarget> recentTargetsToShow(const QList<RecentTarget> &targets)
{
    QList<RecentTarget> out;
    QSet<QString> seen;
    // Order is kept and the first entry of a user name wins. For a, b, a, c, d, e, f the second a
    // is skipped, the list reaches five at e, and f is not looked at: a, b, c, d, e.
    for (const RecentTarget &t : targets) {
        if (seen.contains(t.username))
            continue;
        seen.insert(t.username);
        out.push_back(t);
        if (out.size() == 5)
            break;
    }
    return out;
}

QString viewAsResumeTitle(const QString &displayName)
{
    return QStringLiteral("Resume viewing as ") + displayName;
}

// ---- the current session ------------------------------------------------------

ViewAsViewingBody::ViewAsViewingBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("view-as-viewing"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Besides the session, the drawn text depends on the active site (role and place) and on the
    // clock (time left), so a change in either also redraws.
    reactive::listen(container, actingAsProvider, this, [this](const auto &) { render(); });
    reactive::listen(container, activeSiteProvider, this, [this](const auto &) { render(); }, false);
    reactive::listen(container, freshnessClockProvider, this, [this](const auto &) { render(); }, false);
}

ViewAsViewingBody::~ViewAsViewingBody()
{
    // The handle is null as long as no redraw has been scheduled.
    if (m_tick)
        m_tick->cancel();
}

// Rebuilds everything from the providers' present values. Without a session the content is an
// empty column, which replaces what was drawn before, so ending a session clears the body.
void ViewAsViewingBody::render()
{
    QVBoxLayout *col = nullptr;
    QWidget *content = column(this, col);
    const std::optional<ActingAs> session = m_container.read(actingAsProvider);
    const QDateTime now = nowOf(m_container);
    QPointer<ViewAsViewingBody> self(this);
    // Each draw passes m_tick on and asks for the next redraw, whose callback is render() again;
    // that chain keeps the time left current. The callback checks the pointer, since the body can
    // go before the minute is over.
    redrawAtNextMinute(m_tick, *m_container.read(appTimersProvider), session, now, [self] {
        if (self)
            self->render();
    });
    if (session) {
        const std::optional<Site> site = m_container.read(activeSiteProvider);
        // The role is asked for at the active site's slug, or with none when there is no active
        // site. The place text prefers the site's name and falls back to the slug.
        const QString role = session->roleLabelAt(site ? std::optional(site->slug) : std::nullopt);
        const QString sitePart =
            site ? QStringLiteral(" at ") + (site->name.isEmpty() ? site->slug : site->name) : QString();
        auto *avatar = new SolvaneAvatar(session->email, spacing().avatar);
        avatar->setMonogram(SolvaneAvatar::personMonogram(session->name, session->email));
        avatar->setPresence(session->enabled ? AvatarPresence::none : AvatarPresence::inactive);
        auto *identity = new SolvaneIdentityHeader(avatar, session->displayName(), content);
        identity->setObjectName(QStringLiteral("view-as-identity"));
        // A name of blanks counts as no name. With a name, the subtitle for an editor at Harbor is
        // the email, a dot, then "Editor at Harbor"; without one it is "Editor at Harbor" alone.
        const bool named = session->name && !session->name->trimmed().isEmpty();
        identity->setSubtitle((named ? session->email + QStringLiteral(" \u00b7 ") : QString()) + role + sitePart);
        if (!session->enabled)
            identity->setTag(new RolePill(QStringLiteral("Disabled"), RoleEmphasis::neutral, true));
        // The spoken label puts into words what the avatar and the pill show by sight, including
        // the disabled account.
        identity->setSemanticLabel(QStringLiteral("Viewing as ") + session->displayName() + QStringLiteral(", ") +
                                   role + sitePart +
                                   (session->enabled ? QString() : QStringLiteral(", disabled account")));
        col->addWidget(identity);

        col->addWidget(new SolvaneRowDivider(content));
        auto *time = new SolvaneSettingRow(QStringLiteral("Time left"), content);
        time->setObjectName(QStringLiteral("view-as-time-left"));
        time->setKind(SolvaneRowKind::readOnly);
        time->setValue(QString::number(session->minutesLeft(now)) + QStringLiteral(" min"));
        col->addWidget(time);

        col->addWidget(new SolvaneRowDivider(content));
        auto *allow = new SolvaneSwitchRow(QStringLiteral("Allow actions"), session->allowActions, content);
        allow->setObjectName(QStringLiteral("view-as-allow-actions"));
        allow->setSubtitle(
            QStringLiteral("Off: everything is read-only. On: what you do is attributed to you, not to them."));
        // The handlers capture the container's address and a guarded body pointer rather than
        // this, since the row they belong to is replaced at every redraw.
        reactive::Container *c = &m_container;
        QPointer<ViewAsViewingBody> self(this);
        allow->setOnChanged([self, c](bool value) {
            if (!self)
                return;
            async::spawn(toggleActingActions(QPointer<QWidget>(self.data()), c, value),
                         QStringLiteral("view-as allow actions"));
            // The switch shows the session's flag until the answer changes it.
            self->render();
        });
        col->addWidget(allow);

        col->addWidget(new SolvaneRowDivider(content));
        auto *stopLine = new QWidget(content);
        auto *line = new QHBoxLayout(stopLine);
        line->setContentsMargins(int(spacing().lg), int(spacing().sm), int(spacing().lg), int(spacing().sm));
        line->addStretch(1);
        auto *stop = new SolvaneButton(QStringLiteral("Stop viewing"), stopLine);
        stop->setObjectName(QStringLiteral("view-as-stop"));
        stop->setVariant(SolvaneButtonVariant::secondary);
        stop->setSemanticLabel(QStringLiteral("Stop viewing as ") + session->displayName());
        // The flag is read back from the body because this button is new at each draw. While a
        // stop is under way no handler is attached, so a second press starts nothing.
        stop->setLoading(m_stopping);
        if (!m_stopping)
            stop->setOnPressed([self, c] {
                if (!self)
                    return;
                // The flag is set before the redraw, so the button drawn now is already loading,
                // and before the task is spawned, so a redraw for another reason meanwhile shows
                // the same.
                self->m_stopping = true;
                self->render();
                // The lambda captures nothing and takes its values as parameters. Parameters are
                // copied into the coroutine's frame, whereas captures would live in the lambda
                // object, which is gone once this handler returns.
                auto run = [](QPointer<ViewAsViewingBody> body,
                              reactive::Container *container) -> QCoro::Task<> {
                    QCoro::Task<> stopping = stopViewingAs(QPointer<QWidget>(body.data()), container);
                    co_await std::move(stopping);
                    // The body can have been destroyed during the await, hence the check before
                    // its flag is cleared and the button is drawn ready again.
                    if (body) {
                        body->m_stopping = false;
                        body->render();
                    }
                };
                async::spawn(run(self, c), QStringLiteral("acting-as stop"));
            });
        line->addWidget(stop);
        col->addWidget(stopLine);
    }
    replace(m_layout, m_content, content);
    updateGeometry();
}

// ---- resume ---------------------------------------------------------------------

ViewAsResumeBody::ViewAsResumeBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("view-as-resume-body"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The row needs both the held session and the time, so a change in either redraws it.
    reactive::listen(container, resumableActingProvider, this, [this](const auto &) { render(); });
    reactive::listen(container, freshnessClockProvider, this, [this](const auto &) { render(); }, false);
}

ViewAsResumeBody::~ViewAsResumeBody()
{
    if (m_tick)
        m_tick->cancel();
}

void ViewAsResumeBody::render()
{
    QVBoxLayout *col = nullptr;
    QWidget *content = column(this, col);
    // Null means the held session has no value yet. That case and an empty value both leave the
    // column without a row.
    const std::optional<ActingAs> *held = m_container.read(resumableActingProvider).valueOrNull();
    const QDateTime now = nowOf(m_container);
    QPointer<ViewAsResumeBody> ticking(this);
    // Works as in the viewing body: the handle is passed on at each draw, and the callback leads
    // back here for the next minute.
    redrawAtNextMinute(m_tick, *m_container.read(appTimersProvider), held ? *held : std::nullopt, now, [ticking] {
        if (ticking)
            ticking->render();
    });
    if (held && *held) {
        const ActingAs &acting = **held;
        auto *row = new SolvaneSettingRow(viewAsResumeTitle(acting.displayName()), content);
        row->setObjectName(QStringLiteral("view-as-resume"));
        row->setKind(SolvaneRowKind::action);
        row->setLeading(new AdminGlyph(kViewAsGlyph, 20, &VorantisColors::textSecondary));
        row->setValue(viewAsMinutesLeft(acting, now));
        reactive::Container *c = &m_container;
        QPointer<ViewAsResumeBody> self(this);
        row->setOnTap([self, c] {
            // The busy flag makes taps during a resume do nothing. It is not drawn, so setting it
            // needs no redraw.
            if (!self || self->m_busy)
                return;
            // Body and container are parameters and not captures, so that they live in the
            // coroutine's frame after this handler has returned.
            auto run = [](QPointer<ViewAsResumeBody> body, reactive::Container *container) -> QCoro::Task<> {
                body->m_busy = true;
                // Looked up before the await, while the body is known to exist; afterwards the
                // body may be gone and there would be nothing to start the search from. The host
                // is guarded too, as it can also go.
                QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(body);
                try {
                    QCoro::Task<bool> resume = container->notifier(actingAsProvider).resume();
                    const bool resumed = co_await resume;
                    // A false answer is no exception: the session could not be resumed, so the
                    // held one is dropped and read again, and the row follows what comes back.
                    if (!resumed)
                        container->invalidate(resumableActingProvider);
                } catch (...) {
                    if (snack)
                        snack->show(viewAsErrorText(std::current_exception()));
                }
                // Reached after success, refusal and error alike, since the catch swallows the
                // exception; a failed resume can therefore be tapped again.
                if (body)
                    body->m_busy = false;
            };
            async::spawn(run(self, c), QStringLiteral("acting-as resume"));
        });
        col->addWidget(row);
    }
    replace(m_layout, m_content, content);
    updateGeometry();
}

// ---- the picker -------------------------------------------------------------------

ViewAsPickerBody::ViewAsPickerBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("view-as-picker"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    reactive::Container *c = &container;
    // The field starts with the query the provider already holds. Typing and clearing write to the
    // provider only, and the lists redraw because they listen to it, not because the field calls
    // them.
    m_search = new PeopleSearchField(
        QStringLiteral("view-as-search"), QStringLiteral("view-as-search-clear"), container.read(viewAsQueryProvider),
        [c](const QString &text) { c->notifier(viewAsQueryProvider).set(text); },
        [c] { c->notifier(viewAsQueryProvider).set(QString()); });
    m_layout->addWidget(peopleSearchLine(m_search, this));
    // Listening comes first, so the providers that render() reads are already in use when the
    // first content is drawn.
    watch();
    render();
}

void ViewAsPickerBody::watch()
{
    const auto changed = [this](const auto &) { render(); };
    // The full user list is watched besides the matches because recentBlock() looks up roles in
    // it. The subscriptions are kept so that hideEvent() can end them.
    m_watching = {reactive::listen(m_container, viewAsQueryProvider, this, changed, false),
                  reactive::listen(m_container, viewAsRecentProvider, this, changed, false),
                  reactive::listen(m_container, viewAsUsersProvider, this, changed, false),
                  reactive::listen(m_container, viewAsMatchesProvider, this, changed, false)};
}

void ViewAsPickerBody::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    // A spontaneous event comes from the window system, such as minimising the window, and does
    // not count as leaving the picker. The flag makes a second hide without a show between them
    // harmless to the empty list.
    if (event->spontaneous() || m_left)
        return;
    m_left = true;
    // Deleting a subscription ends it. as_const keeps the loop from detaching the Qt list, and the
    // clear() after it drops the dangling pointers.
    for (reactive::WidgetSubscription *s : std::as_const(m_watching))
        delete s;
    m_watching.clear();
}

void ViewAsPickerBody::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The first show finds m_left false and returns, as the constructor has already watched and
    // drawn.
    if (event->spontaneous() || !m_left)
        return;
    // The flag must fall before render(), which returns at once while it is set.
    m_left = false;
    watch();
    // The search went with the lists; the field follows it.
    const QString query = m_container.read(viewAsQueryProvider);
    if (m_search->edit()->text() != query) {
        // Signals are blocked so that setting the text does not count as typing and write to the
        // query provider. As nothing is announced, the field is told its query directly below.
        const QSignalBlocker quiet(m_search->edit());
        m_search->edit()->setText(query);
    }
    m_search->setQuery(query);
    render();
}

void ViewAsPickerBody::start(const QString &username, const QString &displayName,
                             const std::optional<QString> &rolesLine)
{
    // Only a repeat for the same person is ignored. With "ana" starting, another tap on ana does
    // nothing, while a tap on ben goes ahead; with none starting, the comparison is false for any
    // name.
    if (m_starting == username)
        return;
    QPointer<ViewAsPickerBody> self(this);
    // The starting flow reports through this callback who is under way, or none. Each report
    // redraws, which disables or frees that person's rows. While the picker is hidden only the
    // name is kept, and showEvent() draws it later.
    ViewAsBusy busy = [self](std::optional<QString> who) {
        if (!self)
            return;
        self->m_starting = std::move(who);
        self->render();
    };
    async::spawn(startViewingAs(QPointer<QWidget>(this), &m_container, displayName, std::move(busy), username, rolesLine),
                 QStringLiteral("view-as start"));
}

// Returns a block in every case; shown tells render() whether it holds anything, which decides on
// the "Everyone" heading. It is false only when the list came back empty.
QWidget *ViewAsPickerBody::recentBlock(QWidget *parent, bool &shown)
{
    QVBoxLayout *col = nullptr;
    QWidget *block = column(parent, col);
    block->setObjectName(QStringLiteral("view-as-recent"));
    const reactive::AsyncValue<QList<RecentTarget>> &recent = m_container.read(viewAsRecentProvider);
    shown = true;
    // The placeholder rows are for a first load. When a reload starts with a value at hand, the
    // old rows stay.
    if (recent.isLoading() && !recent.hasValue()) {
        col->addWidget(header(QStringLiteral("Recent"), QStringLiteral("view-as-recent-header"), block));
        col->addWidget(viewAsSkeletonRows(2, block));
        return block;
    }
    // Likewise an error takes the block over only when there is no earlier value to show. Retry
    // invalidates the provider, which loads it again.
    if (recent.hasError() && !recent.hasValue()) {
        col->addWidget(header(QStringLiteral("Recent"), QStringLiteral("view-as-recent-header"), block));
        reactive::Container *c = &m_container;
        col->addWidget(new ViewAsRetryRow(QStringLiteral("Couldn't load recent people"), teamErrorText(recent.error()),
                                          QStringLiteral("Retry loading recent people"),
                                          [c] { c->invalidate(viewAsRecentProvider); }, block));
        return block;
    }
    const QList<RecentTarget> targets = recentTargetsToShow(recent.valueOrNull() ? *recent.valueOrNull() : QList<RecentTarget>());
    if (targets.isEmpty()) {
        shown = false;
        return block;
    }
    col->addWidget(header(QStringLiteral("Recent"), QStringLiteral("view-as-recent-header"), block));
    const QDateTime now = nowOf(m_container);
    // Recent entries carry no roles here, so they are looked up by user name among everyone. If
    // that list is not loaded or lacks the person, roles stays none and the row still works.
    const QList<ViewAsUser> *everyone = m_container.read(viewAsUsersProvider).valueOrNull();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const RecentTarget &t = targets.at(i);
        if (i > 0)
            col->addWidget(new SolvaneRowDivider(block));
        auto *row = new SolvaneSettingRow(t.displayName(), block);
        row->setObjectName(QStringLiteral("view-as-recent:") + t.username);
        row->setKind(SolvaneRowKind::action);
        QStringList sub;
        // The email is added only beside a name. With name, email and site the subtitle is email,
        // dot, site; without a name it is the site alone, and with neither there is no subtitle.
        if (t.name && !t.email.isEmpty())
            sub << t.email;
        if (t.site)
            sub << *t.site;
        if (!sub.isEmpty())
            row->setSubtitle(sub.join(QStringLiteral(" \u00b7 ")));
        row->setLeading(avatarFor(t.name, t.email, t.username));
        // secsTo() counts from the start to now, so a session begun 90 seconds ago gives 90.
        row->setValue(SolvaneFormats::relativeAgo(std::chrono::seconds(t.startedAt.secsTo(now))));
        row->setSemanticLabel(QStringLiteral("View as ") + t.displayName());
        std::optional<QString> roles;
        if (everyone)
            for (const ViewAsUser &u : *everyone)
                if (u.username == t.username) {
                    roles = u.rolesLine();
                    break;
                }
        // The person being started gets a disabled row without a handler; other rows stay open.
        // The handler copies its strings, because the target list is local to this call.
        if (m_starting != t.username) {
            QPointer<ViewAsPickerBody> self(this);
            const QString username = t.username, name = t.displayName();
            row->setOnTap([self, username, name, roles] {
                if (self)
                    self->start(username, name, roles);
            });
        } else {
            row->setEnabled(false);
        }
        col->addWidget(row);
    }
    return block;
}

QWidget *ViewAsPickerBody::everyoneBlock(QWidget *parent)
{
    QVBoxLayout *col = nullptr;
    QWidget *block = column(parent, col);
    block->setObjectName(QStringLiteral("view-as-everyone"));
    const std::optional<ViewAsMatches> &matches = m_container.read(viewAsMatchesProvider);
    // No matches object means everyone is not loaded, which covers waiting and failing; a total of
    // zero means the list is there but nobody fits.
    if (!matches) {
        col->addWidget(peopleListPending(m_container, block));
        return block;
    }
    if (matches->total == 0) {
        col->addWidget(peopleNoteRow(peopleNoMatchText(m_container.read(viewAsQueryProvider).trimmed()),
                                     QStringLiteral("view-as-no-match"), block));
        return block;
    }
    const QDateTime now = nowOf(m_container);
    for (qsizetype i = 0; i < matches->rows.size(); ++i) {
        const ViewAsUser &u = matches->rows.at(i);
        if (i > 0)
            col->addWidget(new SolvaneRowDivider(block));
        auto *row = new SolvaneSettingRow(u.displayName(), block);
        row->setObjectName(QStringLiteral("view-as-user:") + u.username);
        row->setKind(SolvaneRowKind::action);
        row->setSubtitle(u.subtitleAt(now));
        SolvaneAvatar *avatar = avatarFor(u.name, u.email, u.username);
        avatar->setPresence(avatarPresenceFor(u.enabled, u.lastSeen, now, u.state));
        row->setLeading(avatar);
        // Made without a parent, as it is not yet clear whether it will be used. It must end up
        // either with the row or deleted below.
        auto *pills = new QWidget;
        auto *pillLine = new QHBoxLayout(pills);
        pillLine->setContentsMargins(0, 0, 0, 0);
        pillLine->setSpacing(int(spacing().xs));
        bool anyPill = false;
        // The account state and the chip are separate, so a row can carry both pills, the state
        // first.
        if (const auto badge = u.stateBadge()) {
            pillLine->addWidget(accountStatePill(*badge, pills));
            anyPill = true;
        }
        if (const auto chip = u.chip()) {
            switch (*chip) {
            case ViewAsChip::disabled:
                pillLine->addWidget(new RolePill(QStringLiteral("Disabled"), RoleEmphasis::neutral, true, pills));
                break;
            case ViewAsChip::noSites:
                pillLine->addWidget(new RolePill(QStringLiteral("No sites"), RoleEmphasis::neutral, false, pills));
                break;
            case ViewAsChip::superAdmin:
                pillLine->addWidget(new RolePill(QStringLiteral("Super admin"), RoleEmphasis::primary, false, pills));
                break;
            }
            anyPill = true;
        }
        // With no pill the holder was never given to anything, so it is deleted here.
        if (anyPill)
            row->setTrailing(pills);
        else
            delete pills;
        row->setSemanticLabel(QStringLiteral("View as ") + u.displayName() + u.spokenPresence(now));
        if (m_starting != u.username) {
            QPointer<ViewAsPickerBody> self(this);
            // Copied out of the matches, which can be replaced while the row is still on screen.
            const QString username = u.username, name = u.displayName(), roles = u.rolesLine();
            row->setOnTap([self, username, name, roles] {
                if (self)
                    self->start(username, name, roles);
            });
        } else {
            row->setEnabled(false);
        }
        col->addWidget(row);
    }
    // Total counts the people who fit and rows holds those listed. With 50 rows of 80, the closing
    // note is added; when the two are equal it is left out.
    if (matches->rows.size() < matches->total) {
        col->addWidget(new SolvaneRowDivider(block));
        col->addWidget(peopleNoteRow(viewAsCapText(*matches), QStringLiteral("view-as-cap"), block));
    }
    return block;
}

void ViewAsPickerBody::render()
{
    if (m_left)
        return; // drawn anew when shown again
    QVBoxLayout *col = nullptr;
    QWidget *content = column(this, col);
    bool recentShown = false;
    // Blanks count as no search. Any real query hides the recent people, and with them the
    // "Everyone" heading, leaving just the matches.
    if (m_container.read(viewAsQueryProvider).trimmed().isEmpty())
        col->addWidget(recentBlock(content, recentShown));
    if (recentShown)
        col->addWidget(header(QStringLiteral("Everyone"), QStringLiteral("view-as-everyone-header"), content));
    // Added last, so everyone stands below the recent people. The search field is outside this
    // content and keeps its text and focus through a redraw.
    col->addWidget(everyoneBlock(content));
    replace(m_layout, m_content, content);
    updateGeometry();
}

} // namespace vo
