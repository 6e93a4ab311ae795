/*
 * Lists people with a beta-access switch where the value can be changed, filtered by a search
 * text. A provider joins the shared people list, the query and the signed-in person into the
 * matches, and a change of them rebuilds the rows below the search field. A flipped switch shows
 * its new value at once and is locked while its request runs. The answer, or the list read again
 * when the answer was lost, then decides what the row shows. This state is kept by username apart
 * from the list, so that it outlasts the rows.
 */
#include "app/features/admin/beta_access_section.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/team_error_text.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/admin/orbend_admin_client.h"
#include "app/features/admin/people_search_field.h"
#include "lib/async/spawn.h"

#include <QBoxLayout>
#include <QPointer>

namespace vo {

const reactive::Provider<bool> betaAccessVisibleProvider(QStringLiteral("betaAccessVisibleProvider"),
                                                         [](reactive::Ref &ref) {
                                                             // While the first flag is false the second isn't
                                                             // watched, which loses nothing: the result stays
                                                             // false until the first one changes, and that runs
                                                             // this again.
                                                             return ref.watch(realSuperAdminProvider) &&
                                                                    !ref.watch(isActingProvider);
                                                         });

const reactive::NotifierProvider<BetaAccessQuery> betaAccessQueryProvider(QStringLiteral("betaAccessQueryProvider"));

const reactive::Provider<std::optional<ViewAsMatches>> betaAccessMatchesProvider(
    QStringLiteral("betaAccessMatchesProvider"), [](reactive::Ref &ref) -> std::optional<ViewAsMatches> {
        const QList<ViewAsUser> *users = ref.watch(viewAsUsersProvider).valueOrNull();
        // Without a list the result is absent, not empty, so that render() shows the pending view
        // instead of a no-match note.
        if (!users)
            return std::nullopt;
        const Authenticated *me = signedInSessionOf(ref.watch(sessionStateProvider));
        return filterViewAsUsers(*users, ref.watch(betaAccessQueryProvider), me ? me->email : QString(),
                                 me ? me->subject : QString());
    });

QString betaAccessFailed(const QString &displayName, bool enabled, const std::exception_ptr &error)
{
    QString text = enabled ? QStringLiteral("Couldn't give ") + displayName + QStringLiteral(" beta access.")
                           : QStringLiteral("Couldn't remove ") + displayName + QStringLiteral("'s beta access.");
    // The error is absent when the backend did answer but kept the other value; the sentence then
    // stands alone.
    if (error)
        text += u' ' + teamErrorText(error);
    return text;
}

BetaAccessPeopleBody::BetaAccessPeopleBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("beta-access-people"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    reactive::Container *c = &container;
    // Built once, outside render(): typing changes the query and so rebuilds the rows, which must
    // not replace the field being typed in. It starts with the query the provider already holds.
    m_search = new PeopleSearchField(
        QStringLiteral("beta-access-search"), QStringLiteral("beta-access-search-clear"),
        container.read(betaAccessQueryProvider), [c](const QString &text) { c->notifier(betaAccessQueryProvider).set(text); },
        [c] { c->notifier(betaAccessQueryProvider).set(QString()); });
    m_layout->addWidget(peopleSearchLine(m_search, this));
    // The no-match text quotes the query, which can change while the matches stay at zero, for
    // example from "ab" to "abc".
    reactive::listen(container, betaAccessQueryProvider, this, [this](const auto &) { render(); }, false);
    reactive::listen(container, viewAsUsersProvider, this, [this](const auto &) { render(); }, false);
    reactive::listen(container, betaAccessMatchesProvider, this, [this](const auto &) { render(); }, false);
    render();
}

// Builds a new set of rows and puts it in place of the previous one. Nothing held by a row is
// kept, so what must last between two renders belongs in m_shown or m_inFlight.
void BetaAccessPeopleBody::render()
{
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const std::optional<ViewAsMatches> &matches = m_container.read(betaAccessMatchesProvider);
    if (!matches) {
        col->addWidget(peopleListPending(m_container, content));
    } else if (matches->total == 0) {
        col->addWidget(peopleNoteRow(peopleNoMatchText(m_container.read(betaAccessQueryProvider).trimmed()),
                                     QStringLiteral("beta-access-no-match"), content));
    } else {
        QPointer<BetaAccessPeopleBody> self(this);
        for (qsizetype i = 0; i < matches->rows.size(); ++i) {
            const ViewAsUser &u = matches->rows.at(i);
            if (i > 0)
                col->addWidget(new SolvaneRowDivider(content));
            const QString key = QStringLiteral("beta-access-user:") + u.username;
            const bool named = u.name && !u.name->trimmed().isEmpty();
            // Tested before the flag, so a super admin gets a read-only row whatever the list says
            // of their beta access.
            if (u.superAdmin) {
                auto *row = new SolvaneSettingRow(u.displayName(), content);
                row->setObjectName(key);
                row->setKind(SolvaneRowKind::readOnly);
                if (named)
                    row->setSubtitle(u.email);
                row->setValue(QStringLiteral("Always"));
                row->setSemanticLabel(u.displayName() + QStringLiteral(", super admin, always has beta access"));
                col->addWidget(row);
            } else if (u.betaAccess && u.sub && !u.sub->isEmpty()) {
                // Reached only with a known flag and a non-empty sub, which the write needs. An
                // entry in m_shown wins over the list, which may lag behind: with true in the list
                // and false in m_shown the switch shows off.
                const bool value = m_shown.value(u.username, *u.betaAccess);
                auto *row = new SolvaneSwitchRow(u.displayName(), value, content);
                row->setObjectName(key);
                if (named)
                    row->setSubtitle(u.email);
                row->setSemanticLabel(QStringLiteral("Beta access for ") + u.displayName());
                // While this person's request runs, the row is disabled and gets no callback, so
                // that it can't start a second write.
                if (m_inFlight.contains(u.username)) {
                    row->setEnabled(false);
                } else {
                    // A copy, since u refers into the matches, which a newly read list may replace
                    // before the switch is used.
                    const ViewAsUser person = u;
                    row->setOnChanged([self, person](bool next) {
                        if (self)
                            self->write(person, next);
                    });
                }
                col->addWidget(row);
            } else {
                // Either the flag is missing, so there is no value to show, or the sub is, so a
                // write would have no one to name.
                auto *row = new SolvaneSettingRow(u.displayName(), content);
                row->setObjectName(key);
                row->setKind(SolvaneRowKind::readOnly);
                if (named)
                    row->setSubtitle(u.email);
                row->setValue(QStringLiteral("Unknown"));
                row->setSemanticLabel(u.displayName() + QStringLiteral(", beta access unknown"));
                col->addWidget(row);
            }
        }
        // The rows are fewer than the total when the filter capped them, say 20 of 35; the note
        // keeps the list from looking complete.
        if (matches->rows.size() < matches->total) {
            col->addWidget(new SolvaneRowDivider(content));
            col->addWidget(peopleNoteRow(viewAsCapText(*matches), QStringLiteral("beta-access-cap"), content));
        }
    }
    // Deleted later, not at once: render() can run from a switch's own callback, through write(),
    // and that switch is among the old rows.
    if (m_content)
        m_content->deleteLater();
    m_layout->addWidget(content);
    m_content = content;
    updateGeometry();
}

namespace beta_access {

// What the people list read after a switch whose answer was lost shows of it.
enum class Seen { done, notDone, cannotTell, unread };

// Looks the person up in the list read after the write. Only a known flag is compared: with true
// wanted, true gives done and false gives notDone. A person who isn't listed, or is listed without
// a flag, proves nothing either way.
Seen seenIn(const std::optional<QList<ViewAsUser>> &people, const QString &username, bool wanted)
{
    if (!people)
        return Seen::unread;
    for (const ViewAsUser &u : *people)
        if (u.username == username) {
            if (!u.betaAccess)
                return Seen::cannotTell;
            return *u.betaAccess == wanted ? Seen::done : Seen::notDone;
        }
    return Seen::cannotTell;
}

// The caller passes listRead as true when the list came but didn't settle the matter, and as false
// when reading it failed too.
QString unsettledText(const QString &displayName, bool enabled, bool listRead)
{
    const QString head = QStringLiteral("Beta access for ") + displayName +
                         QStringLiteral(" may have been ") +
                         (enabled ? QStringLiteral("given") : QStringLiteral("removed"));
    if (listRead)
        return head +
               QStringLiteral(", but no answer came back and the list read again doesn't show it. Check "
                              "before trying again.");
    return head +
           QStringLiteral(", but no answer came back and the list could not be read again. Reload this "
                          "screen before trying again.");
}

// The people list read again: none when that read failed. The list is shared
// with the view-as picker, which so shows the same.
QCoro::Task<std::optional<QList<ViewAsUser>>> readPeopleAgain(reactive::Container *container)
{
    std::optional<QList<ViewAsUser>> people;
    // Invalidated before the future is taken, so that the wait is for a new load and not for the
    // list from before the write.
    container->invalidate(viewAsUsersProvider);
    async::SharedTask<QList<ViewAsUser>> reading = container->read(viewAsUsersProvider.future());
    try {
        people = co_await reading;
    } catch (...) {
        // The failure is the list's state now.
    }
    co_return people;
}

} // namespace beta_access

// Sends one change and settles the row afterwards. The wanted value goes into m_shown before the
// request, so that the switch doesn't jump back during the wait; each way the request can end then
// keeps, corrects or removes that entry.
void BetaAccessPeopleBody::write(const ViewAsUser &person, bool value)
{
    // The sub is dereferenced below, so a person without one must stop here.
    if (m_inFlight.contains(person.username) || !person.sub)
        return;
    // Looked up before the first wait. The guarded pointer turns null if the host goes away
    // meanwhile, and the messages are then left out.
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(this);
    m_shown[person.username] = value;
    m_inFlight.insert(person.username);
    render();
    // Captures nothing and takes its values as parameters: those are copied into the coroutine's
    // frame, while captures would end with the closure when write() returns. It also gives the
    // coroutine its own person, independent of the row that render() discards.
    auto run = [](QPointer<BetaAccessPeopleBody> self, QPointer<SolvaneSnackHost> snack,
                  reactive::Container *container, std::shared_ptr<OrbendAdminClient> client,
                  ViewAsUser person, bool value) -> QCoro::Task<> {
        // After the try exactly one of these two is set.
        std::optional<bool> answered;
        std::exception_ptr failure;
        try {
            QCoro::Task<bool> writing = client->setBetaAccess(*person.sub, value);
            answered = co_await std::move(writing);
        } catch (...) {
            // Kept for later, because co_await isn't allowed inside a handler and a lost answer
            // needs one.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (answered) {
            // The backend's answer wins over the wanted value: when true was asked for and false
            // comes back, the switch returns to off and the failure is told.
            self->m_shown[person.username] = *answered;
            if (*answered != value && snack)
                snack->show(betaAccessFailed(person.displayName(), value));
            // The shared list is read again in the background, so that the
            // backend's value is what this page shows when it is opened again
            // (the list outlives the page while the view-as picker reads it).
            container->invalidate(viewAsUsersProvider);
        } else if (writeOutcomeUnknown(failure)) {
            // Sent once: the list read again tells whether the switch reached the backend.
            QCoro::Task<std::optional<QList<ViewAsUser>>> reading = beta_access::readPeopleAgain(container);
            const std::optional<QList<ViewAsUser>> people = co_await std::move(reading);
            // The page may have closed during this second wait too.
            if (!self)
                co_return;
            // The assumed value is dropped before the result is judged, so that every outcome but
            // done leaves the row with what the list says.
            self->m_shown.remove(person.username);
            switch (beta_access::seenIn(people, person.username, value)) {
            case beta_access::Seen::done:
                self->m_shown[person.username] = value;
                break;
            case beta_access::Seen::notDone:
                if (snack)
                    snack->show(betaAccessFailed(person.displayName(), value, failure));
                break;
            case beta_access::Seen::cannotTell:
            case beta_access::Seen::unread:
                if (snack)
                    snack->show(beta_access::unsettledText(person.displayName(), value, people.has_value()));
                break;
            }
        } else {
            // This failure leaves no doubt about the outcome, so the row returns to the list's
            // value without another read.
            self->m_shown.remove(person.username);
            if (snack)
                snack->show(betaAccessFailed(person.displayName(), value, failure));
        }
        // Must come before render(), which would otherwise draw the switch still disabled.
        self->m_inFlight.remove(person.username);
        self->render();
    };
    async::spawn(run(QPointer<BetaAccessPeopleBody>(this), snack, &m_container,
                     m_container.read(orbendAdminClientProvider), person, value),
                 QStringLiteral("beta-access write"));
}

} // namespace vo
