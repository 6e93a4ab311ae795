/*
 * Builds the page shown to an account without beta access, with one button that opens the
 * production address and one that signs out. Each press spawns a static coroutine that holds the
 * page through a QPointer, since the page may be destroyed while the coroutine waits. A failed
 * opening ends in a brief snack message, whereas a failed sign-out frees the button and is
 * rethrown. The sign-out button's handler and its loading look both go through setSigningOut, so
 * they change together.
 */
#include "app/features/beta_access/beta_access_screen.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/url_launcher.h"
#include "app/core/session/beta_access_providers.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/brand_column.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/theme/text_scale.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

namespace vo {

namespace {

const QString kOpenFailed = QStringLiteral("Couldn't open Vorantis Solvane.");

} // namespace

// The launcher is captured by value and its plain answer wrapped in a coroutine, so callers can
// await any opener the same way.
const reactive::Provider<BetaAccessOpener> betaAccessOpenProvider =
    reactive::Provider<BetaAccessOpener>(QStringLiteral("betaAccessOpenProvider"), [](reactive::Ref &ref) {
        UrlLauncher launch = ref.watch(urlLauncherProvider);
        return BetaAccessOpener([launch](QUrl url) -> QCoro::Task<bool> { co_return launch(url); });
    });

BetaAccessScreen::BetaAccessScreen(reactive::Container &container, std::function<QCoro::Task<>()> signOut,
                                   QWidget *parent)
    : ThemedWidget(parent), m_container(&container), m_signOut(std::move(signOut))
{
    setObjectName(QStringLiteral("beta-access-screen"));
    const auto &s = spacing();

    QVBoxLayout *col = centredBrandColumn(this, QStringLiteral("beta-access-column"));
    QWidget *column = col->parentWidget();
    col->addWidget(new VorantisMark(s.brandMark, column), 0, Qt::AlignHCenter);
    col->addSpacing(int(s.xl));
    auto *heading = centredTextLabel(QStringLiteral("Beta access needed"), typography().titleLarge,
                                     colors().textPrimary, column);
    heading->setObjectName(QStringLiteral("beta-access-heading"));
    setAccessibleRole(heading, QAccessible::Heading);
    col->addWidget(heading);
    col->addSpacing(int(s.sm));
    auto *body = centredTextLabel(
        QStringLiteral("Your account doesn't have access to the Vorantis Solvane beta, but you "
                       "can keep using Vorantis Solvane."),
        typography().body, colors().textSecondary, column);
    body->setObjectName(QStringLiteral("beta-access-body"));
    col->addWidget(body);
    col->addSpacing(int(s.xl));

    m_open = new SolvaneButton(QStringLiteral("Open Vorantis Solvane"), column);
    m_open->setObjectName(QStringLiteral("beta-access-open"));
    m_open->setLarge(true);
    QPointer<BetaAccessScreen> self(this);
    m_open->setOnPressed([self] {
        if (self)
            async::spawn(openProduction(self, self->m_container), QStringLiteral("beta-access open"));
    });
    col->addWidget(m_open);
    col->addSpacing(int(s.sm));

    m_signOutButton = new SolvaneButton(QStringLiteral("Sign out"), column);
    m_signOutButton->setObjectName(QStringLiteral("beta-access-sign-out"));
    m_signOutButton->setVariant(SolvaneButtonVariant::secondary);
    m_signOutButton->setLarge(true);
    col->addWidget(m_signOutButton);
    // Gives the button its first handler, so it has to come after the button is created.
    setSigningOut(false);
}

// Starting drops the press handler, so a second press during a sign-out does nothing; ending
// installs a fresh one.
void BetaAccessScreen::setSigningOut(bool signingOut)
{
    m_signingOut = signingOut;
    m_signOutButton->setLoading(signingOut);
    if (signingOut) {
        m_signOutButton->setOnPressed({});
        return;
    }
    QPointer<BetaAccessScreen> self(this);
    m_signOutButton->setOnPressed([self] {
        // Both arguments are copied into the coroutine, so the callback outlives the page if
        // signing out destroys it.
        if (self && !self->m_signingOut)
            async::spawn(runSignOut(self, self->m_signOut), QStringLiteral("beta-access sign-out"));
    });
}

QCoro::Task<> BetaAccessScreen::openProduction(QPointer<BetaAccessScreen> self,
                                               reactive::Container *container)
{
    // Taken first: the message still shows when the page was left meanwhile.
    QPointer<SolvaneSnackHost> snack = SolvaneSnackHost::of(self);
    bool opened = false;
    try {
        const auto denial = container->read(betaAccessDenialProvider);
        // The denial's own address wins; the configured one serves only when no denial is held.
        const QString address = denial ? denial->productionUrl
                                       : container->read(appConfigProvider)->productionWebUrl().toString();
        // Kept as a local so the callable, and the captures its coroutine reads, live until the
        // await ends.
        const BetaAccessOpener open = container->read(betaAccessOpenProvider);
        const QUrl url(address, QUrl::StrictMode);
        // An empty address is invalid too, so it ends in the same message as a launcher that
        // answers false.
        if (!url.isValid())
            throw std::invalid_argument("not an address: " + address.toStdString());
        opened = co_await open(url);
    } catch (...) {
        opened = false;
    }
    if (!opened && snack)
        snack->show(kOpenFailed, std::chrono::seconds(4));
}

// Needs a live page on entry, as self is used unchecked before the await; afterwards it may be
// null, hence the later checks.
QCoro::Task<> BetaAccessScreen::runSignOut(QPointer<BetaAccessScreen> self,
                                           std::function<QCoro::Task<>()> signOut)
{
    self->setSigningOut(true);
    try {
        co_await signOut();
    } catch (...) {
        if (self)
            self->setSigningOut(false);
        throw; // to the unexpected-error reporting
    }
    // A page still there after a successful sign-out gets a working button again.
    if (self)
        self->setSigningOut(false);
}

void BetaAccessScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

} // namespace vo

#include "moc_beta_access_screen.cpp"
