#pragma once

// The user's access can change while the client is open: an administrator
// removes them from a site or gives them another role there. The ID token
// still carries the roles of the sign-in, so the client asks the backend who
// the user is once a minute, and at once when a request is refused; when the
// roles differ from the token's it reads the user's access again (a fresh
// token carries the current roles) and which sites they have. A site that is
// gone is dropped, and the user is told.

#include "app/core/sites/site.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace vo {

// What a read of the user's access found changed, as the user hears of it.
struct SiteAccessChange {
    // The sites the user had and no longer has, in the order they were listed.
    SiteList lost;
    // The site that was shown is one of them; the site shown now, if any.
    bool lostActive = false;
    std::optional<Site> nowShowing;
    // The site shown is kept, with another role: the role there now.
    std::optional<Site> roleChangedAt;
    std::optional<VoRole> role;
    bool operator==(const SiteAccessChange &) const = default;
};

// None when nothing the user would notice changed.
std::optional<SiteAccessChange>
siteAccessChangeOf(const SiteList &before, const std::optional<Site> &activeBefore,
                   const std::optional<VoClaims> &claimsBefore, const SiteList &after,
                   const std::optional<Site> &activeAfter, const std::optional<VoClaims> &claimsAfter);

QString siteAccessChangeText(const SiteAccessChange &change);

// A change to tell, numbered so that the same words twice are told twice.
struct SiteAccessNotice {
    QString text;
    int seq = 0;
    bool operator==(const SiteAccessNotice &) const = default;
};

// Reads the signed-in user's access again when a request was refused; its
// state is the last change found, none before the first.
class SiteAccessCheck final : public reactive::Notifier<std::optional<SiteAccessNotice>> {
public:
    // How often the signed-in user's roles are asked for: a role given or
    // taken elsewhere shows within this time, whether or not a page meets a
    // refusal (one given never does).
    static constexpr std::chrono::seconds kReadInterval{60};

    std::optional<SiteAccessNotice> build() override { return std::nullopt; }

    // A request was refused as not allowed. Refusals that come while a read
    // runs are answered by it: they were sent under the access it reads. So
    // are those of the minute after it: a refusal the read did not explain
    // (the backend refuses what the roles allow) is not read again at every
    // request that meets it.
    void refused();
    // Refreshes the session, reads the site list again, drops the site shown
    // when it is gone and tells what changed. Nothing while viewing the app
    // as someone else (their refusals are theirs) or while signed out.
    QCoro::Task<> recheck();
    // Asks the backend for the user's roles now, and rechecks when they are
    // not the ones the session's token carries. A failed read waits for the next.
    QCoro::Task<> reread();
    bool checking() const { return m_checking; }

private:
    bool stillSignedIn(const QString &subject) const;

    bool m_checking = false;
    std::optional<QDateTime> m_lastEnded;
    int m_seq = 0;
};

extern const reactive::NotifierProvider<SiteAccessCheck> siteAccessCheckProvider;

// Rereads the user's roles every kReadInterval while someone is signed in and
// viewing the app as themselves; the shell watches it.
extern const reactive::Provider<std::monostate> siteAccessWatchProvider;

// The same roles, grants and super-admin flag, in whatever order they are listed.
bool sameAccess(const VoClaims &a, const VoClaims &b);

} // namespace vo
