/*
 * Builds a centred column of mark, heading, explanation, account line and two buttons, and runs
 * the sign-out that was passed in. The access button shares requestSiteAccess with the site
 * switcher. Pressing sign-out spawns runSignOut, which holds m_signingOut and the button's loading
 * state for as long as the passed task runs. The screen may be destroyed during that wait, so the
 * task works through a guarded pointer.
 */
#include "app/features/sites/no_sites_screen.h"

#include "app/core/platform/url_launcher.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/brand_column.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/features/sites/site_switcher.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vo {

NoSitesScreen::NoSitesScreen(reactive::Container &container, std::function<QCoro::Task<>()> signOut,
                             QWidget *parent)
    : ThemedWidget(parent), m_signOut(std::move(signOut))
{
    setObjectName(QStringLiteral("no-sites-screen"));
    const auto &s = spacing();

    QVBoxLayout *col = centredBrandColumn(this, QStringLiteral("no-sites-column"));
    QWidget *column = col->parentWidget();
    col->addWidget(new VorantisMark(s.brandMark, column), 0, Qt::AlignHCenter);
    col->addSpacing(int(s.xl));
    auto *heading = centredTextLabel(QStringLiteral("No sites available"), typography().titleLarge,
                                     colors().textPrimary, column);
    heading->setObjectName(QStringLiteral("no-sites-heading"));
    setAccessibleRole(heading, QAccessible::Heading);
    col->addWidget(heading);
    col->addSpacing(int(s.sm));
    auto *body = centredTextLabel(
        QStringLiteral(
            "Your account isn’t assigned to a site yet. Contact your administrator to request access."),
        typography().body, colors().textSecondary, column);
    body->setObjectName(QStringLiteral("no-sites-body"));
    col->addWidget(body);
    col->addSpacing(int(s.sm));
    auto *account = centredTextLabel(QString(), typography().caption, colors().textTertiary, column);
    account->setObjectName(QStringLiteral("no-sites-account"));
    col->addWidget(account);
    // Whoever is signed in when it shows: the shell may outlive a sign-in.
    reactive::listen(container, effectiveIdentityProvider, account,
                     [account](const std::optional<EffectiveIdentity> &who) {
                         // With no identity or an empty email the line is hidden as well as
                         // emptied, so the prefix never stands alone.
                         const bool named = who && !who->email.isEmpty();
                         account->setText(named ? QStringLiteral("Signed in as ") + who->email : QString());
                         account->setVisible(named);
                     });
    col->addSpacing(int(s.xl));

    auto *request = new SiteAccessButton(column);
    request->setOnActivate([&container] { requestSiteAccess(container); });
    col->addWidget(request);
    col->addSpacing(int(s.sm));

    m_signOutButton = new SolvaneButton(QStringLiteral("Sign out"), column);
    m_signOutButton->setObjectName(QStringLiteral("no-sites-sign-out"));
    m_signOutButton->setVariant(SolvaneButtonVariant::secondary);
    m_signOutButton->setLarge(true);
    QPointer<NoSitesScreen> self(this);
    m_signOutButton->setOnPressed([self] {
        // A press while a sign-out is still running is ignored, so two of them cannot overlap.
        if (self && !self->m_signingOut)
            async::spawn(runSignOut(self), QStringLiteral("no-sites sign-out"));
    });
    col->addWidget(m_signOutButton);
}

QCoro::Task<> NoSitesScreen::runSignOut(QPointer<NoSitesScreen> self)
{
    // A QCoro task starts running at the call, so the caller's check of self still holds up to the
    // first suspension; after co_await it has to be checked again.
    self->m_signingOut = true;
    self->m_signOutButton->setLoading(true);
    // The copy lives in the coroutine's frame. A callable owned by the widget would be destroyed
    // with it, along with captures the suspended task may still use.
    const std::function<QCoro::Task<>()> signOut = self->m_signOut;
    try {
        co_await signOut();
    } catch (...) {
        // After a failure the button is usable again, so the user can retry.
        if (self) {
            self->m_signingOut = false;
            self->m_signOutButton->setLoading(false);
        }
        throw; // to the unexpected-error reporting
    }
    // Success resets the button too, because the same screen may be shown again for a later
    // sign-in.
    if (self) {
        self->m_signingOut = false;
        self->m_signOutButton->setLoading(false);
    }
}

void NoSitesScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

} // namespace vo

#include "moc_no_sites_screen.cpp"
