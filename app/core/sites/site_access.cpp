#include "app/core/sites/site_access.h"

#include "app/core/config/config_providers.h"
#include "app/core/config/freshness_clock.h"
#include "app/core/network/network_providers.h"
#include "app/core/network/request_options.h"
#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/http/client.h"

namespace vo {

// Named, not file-local: the re-read holds one across its waits.
namespace site_scope {
struct CheckEnds {
    bool &checking;
    std::optional<QDateTime> &ended;
    std::function<QDateTime()> now;
    ~CheckEnds()
    {
        checking = false;
        ended = now();
    }
};
} // namespace site_scope

namespace {

constexpr std::chrono::seconds kQuietAfterCheck{60};

bool listed(const SiteList &sites, const QString &slug)
{
    return std::any_of(sites.begin(), sites.end(), [&](const Site &s) { return s.slug == slug; });
}

QString shownName(const Site &site)
{
    return site.name.isEmpty() ? site.slug : site.name;
}

// "A", "A and B", "A, B and C".
QString namesOf(const SiteList &sites)
{
    QStringList names;
    for (const Site &s : sites)
        names << shownName(s);
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QList<QPair<QString, VoRole>> sorted(QList<QPair<QString, VoRole>> grants)
{
    std::sort(grants.begin(), grants.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : int(a.second) < int(b.second);
    });
    return grants;
}

// Who is signed in and viewing the app as themselves, with the roles their token carries.
struct SignedInSelf {
    QString subject;
    VoClaims claims;
};

std::optional<SignedInSelf> signedInSelf(reactive::Container &container)
{
    try {
        if (container.read(actingAsProvider))
            return std::nullopt;
        const reactive::AsyncValue<AuthState> session = container.read(sessionStateProvider);
        const Authenticated *signedIn = signedInSessionOf(session);
        if (!signedIn)
            return std::nullopt;
        return SignedInSelf{sessionSubjectOf(session), signedIn->claims};
    } catch (const reactive::ProviderNotOverridden &) {
        return std::nullopt; // no session bound
    }
}

std::optional<VoRole> roleAt(const std::optional<VoClaims> &claims, const QString &slug)
{
    return claims ? claims->roleFor(slug) : std::nullopt;
}

} // namespace

bool sameAccess(const VoClaims &a, const VoClaims &b)
{
    return a.superAdmin == b.superAdmin && sorted(a.roles) == sorted(b.roles) &&
           sorted(a.partnerRoles) == sorted(b.partnerRoles);
}

std::optional<SiteAccessChange>
siteAccessChangeOf(const SiteList &before, const std::optional<Site> &activeBefore,
                   const std::optional<VoClaims> &claimsBefore, const SiteList &after,
                   const std::optional<Site> &activeAfter, const std::optional<VoClaims> &claimsAfter)
{
    SiteAccessChange change;
    for (const Site &s : before)
        if (!listed(after, s.slug))
            change.lost << s;
    if (activeBefore && !listed(after, activeBefore->slug)) {
        change.lostActive = true;
        change.nowShowing = activeAfter;
    } else if (activeBefore) {
        const std::optional<VoRole> was = roleAt(claimsBefore, activeBefore->slug);
        const std::optional<VoRole> now = roleAt(claimsAfter, activeBefore->slug);
        // A role that is gone while the site stays listed (a super admin
        // sees every site) is no change the user works by.
        if (now && was != now) {
            change.roleChangedAt = activeBefore;
            change.role = now;
        }
    }
    if (change.lost.isEmpty() && !change.roleChangedAt)
        return std::nullopt;
    return change;
}

QString siteAccessChangeText(const SiteAccessChange &change)
{
    QStringList sentences;
    if (!change.lost.isEmpty())
        sentences << QStringLiteral("You no longer have access to ") + namesOf(change.lost) +
                         QLatin1Char('.');
    if (change.lostActive && change.nowShowing)
        sentences << QStringLiteral("Now showing ") + shownName(*change.nowShowing) + QLatin1Char('.');
    if (change.roleChangedAt && change.role)
        sentences << QStringLiteral("Your role at ") + shownName(*change.roleChangedAt) +
                         QStringLiteral(" is now ") + roleLabel(*change.role) + QLatin1Char('.');
    return sentences.join(QLatin1Char(' '));
}

bool SiteAccessCheck::stillSignedIn(const QString &subject) const
{
    // Someone else may be signed in by now, or viewed: what was read is theirs.
    if (!mounted())
        return false;
    reactive::Container &container = ref().container();
    return !container.read(actingAsProvider) &&
           sessionSubjectOf(container.read(sessionStateProvider)) == subject;
}

void SiteAccessCheck::refused()
{
    if (m_checking || !mounted())
        return;
    if (m_lastEnded && ref().read(freshnessClockProvider)() < m_lastEnded->addSecs(kQuietAfterCheck.count()))
        return;
    async::spawn(recheck(), QStringLiteral("site-access"));
}

QCoro::Task<> SiteAccessCheck::recheck()
{
    if (m_checking || !mounted())
        co_return;
    auto hold = this->hold();
    reactive::Container &container = ref().container();
    const std::optional<SignedInSelf> self = signedInSelf(container);
    if (!self)
        co_return;
    const QString &subject = self->subject;
    const std::optional<VoClaims> claimsBefore = self->claims;
    std::shared_ptr<AuthTokenController> tokens;
    try {
        tokens = container.read(authTokenControllerProvider);
    } catch (const reactive::ProviderNotOverridden &) {
        co_return; // no session bound
    }
    m_checking = true;
    const site_scope::CheckEnds done{m_checking, m_lastEnded, container.read(freshnessClockProvider)};
    // Kept listened while it is read again, so that the list read is the one kept.
    reactive::Subscription keep = container.listen(clientsProvider, [](const auto &) {});
    const SiteList *listedBefore = container.read(clientsProvider).valueOrNull();
    const SiteList before = listedBefore ? *listedBefore : SiteList();
    const std::optional<Site> activeBefore = container.read(activeSiteProvider);
    // The sites first: with the roles of the sign-in still held, the site
    // shown moves to one that is kept before the new roles arrive, so a page
    // the user may still see there (the team) stays where it is.
    container.invalidate(clientsProvider);
    std::optional<SiteList> after;
    try {
        after = co_await container.read(clientsProvider.future());
    } catch (...) {
    }
    if (!after || !stillSignedIn(subject))
        co_return;
    const std::optional<QString> current = container.read(currentClientIdProvider);
    if (current && !listed(*after, *current))
        container.notifier(currentClientIdProvider).set(std::nullopt);
    std::shared_ptr<Preferences> prefs = container.read(sharedPreferencesProvider);
    if (const std::optional<QString> persisted = readPersistedSiteSlug(*prefs);
        persisted && !listed(*after, *persisted))
        prefs->remove(kActiveSiteSlug);
    try {
        co_await tokens->forceRefresh();
    } catch (...) {
        // The sign-in service may be out of reach: the roles stay as they were.
    }
    if (!stillSignedIn(subject))
        co_return;
    const Authenticated *signedIn = signedInSessionOf(container.read(sessionStateProvider));
    const std::optional<SiteAccessChange> change =
        siteAccessChangeOf(before, activeBefore, claimsBefore, *after, container.read(activeSiteProvider),
                           signedIn ? std::optional<VoClaims>(signedIn->claims) : std::nullopt);
    if (change)
        setState(SiteAccessNotice{siteAccessChangeText(*change), ++m_seq});
}

QCoro::Task<> SiteAccessCheck::reread()
{
    if (m_checking || !mounted())
        co_return;
    auto hold = this->hold();
    reactive::Container &container = ref().container();
    const std::optional<SignedInSelf> self = signedInSelf(container);
    if (!self)
        co_return;
    const QString subject = self->subject;
    const std::shared_ptr<http::Client> http = container.read(orbendHttpProvider);
    // The signed-in user's own roles, also when a view-as session starts meanwhile.
    http::Request request = http::Request::get(QUrl(QStringLiteral("/me")));
    request.extra.insert(actorOnlyOptions());
    std::optional<VoClaims> now;
    try {
        const http::Response response = co_await http->send(std::move(request));
        if (response.status == 200 && response.json && response.json->is_object())
            now = parseVoClaims(*response.json);
    } catch (...) {
        // Out of reach or refused: asked again at the next interval.
    }
    if (!now || !stillSignedIn(subject) || m_checking)
        co_return;
    if (const Authenticated *signedIn = signedInSessionOf(container.read(sessionStateProvider));
        !signedIn || sameAccess(*now, signedIn->claims))
        co_return;
    co_await recheck();
}

const reactive::NotifierProvider<SiteAccessCheck> siteAccessCheckProvider =
    reactive::NotifierProvider<SiteAccessCheck>(QStringLiteral("siteAccessCheckProvider")).keepAlive();

const reactive::Provider<std::monostate> siteAccessWatchProvider =
    reactive::Provider<std::monostate>(QStringLiteral("siteAccessWatchProvider"), [](reactive::Ref &ref) {
        bool signedIn = false;
        try {
            signedIn = ref.watch(sessionStateProvider.select(
                [](const reactive::AsyncValue<AuthState> &s) { return !sessionSubjectOf(s).isEmpty(); }));
        } catch (const reactive::ProviderNotOverridden &) {
            return std::monostate{}; // no session bound
        }
        // A viewed user's access is theirs: the view-as session reads it.
        if (!signedIn || ref.watch(isActingProvider))
            return std::monostate{};
        const std::weak_ptr<SiteAccessCheck> check =
            std::static_pointer_cast<SiteAccessCheck>(ref.notifier(siteAccessCheckProvider).hold());
        std::shared_ptr<async::TimerHandle> timer =
            ref.read(appTimersProvider)->periodic(SiteAccessCheck::kReadInterval, [check] {
                if (auto c = check.lock())
                    async::spawn(c->reread(), QStringLiteral("site-access reread"));
            });
        ref.onDispose([timer] { timer->cancel(); });
        return std::monostate{};
    });

} // namespace vo
