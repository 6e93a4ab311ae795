#include "app/features/sites/no_sites_screen.h"

#include "app/core/platform/url_launcher.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/sites/site_switcher.h"
#include "lib/async/spawn.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

QLabel *textLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(style.font(TextScale::of(parent)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

NoSitesScreen::NoSitesScreen(reactive::Container &container, std::function<QCoro::Task<>()> signOut,
                             QWidget *parent)
    : ThemedWidget(parent), m_signOut(std::move(signOut))
{
    setObjectName(QStringLiteral("no-sites-screen"));
    const auto &s = spacing();

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(int(s.xl), int(s.xl), int(s.xl), int(s.xl));
    auto *column = new QWidget(page);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->setMaximumWidth(int(s.brandColumnMaxWidth));
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    pageLayout->addStretch(1);
    pageLayout->addLayout(centre);
    pageLayout->addStretch(1);

    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new VorantisMark(s.brandMark, column), 0, Qt::AlignHCenter);
    col->addSpacing(int(s.xl));
    auto *heading =
        textLabel(QStringLiteral("No sites available"), typography().titleLarge, colors().textPrimary, column);
    heading->setObjectName(QStringLiteral("no-sites-heading"));
    setAccessibleRole(heading, QAccessible::Heading);
    col->addWidget(heading);
    col->addSpacing(int(s.sm));
    auto *body = textLabel(
        QStringLiteral("Your account isn’t assigned to a site yet. Contact your administrator to request access."),
        typography().body, colors().textSecondary, column);
    body->setObjectName(QStringLiteral("no-sites-body"));
    col->addWidget(body);
    if (const std::optional<EffectiveIdentity> who = container.read(effectiveIdentityProvider);
        who && !who->email.isEmpty()) {
        col->addSpacing(int(s.sm));
        auto *account = textLabel(QStringLiteral("Signed in as ") + who->email, typography().caption,
                                  colors().textTertiary, column);
        account->setObjectName(QStringLiteral("no-sites-account"));
        col->addWidget(account);
    }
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
        if (self && !self->m_signingOut)
            async::spawn(runSignOut(self), QStringLiteral("no-sites sign-out"));
    });
    col->addWidget(m_signOutButton);
}

QCoro::Task<> NoSitesScreen::runSignOut(QPointer<NoSitesScreen> self)
{
    self->m_signingOut = true;
    self->m_signOutButton->setLoading(true);
    const std::function<QCoro::Task<>()> signOut = self->m_signOut;
    try {
        co_await signOut();
    } catch (...) {
        if (self) {
            self->m_signingOut = false;
            self->m_signOutButton->setLoading(false);
        }
        throw; // to the unexpected-error reporting
    }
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
