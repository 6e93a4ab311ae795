#include "app/features/shell/app_shell.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/sites/site_switcher.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vo {

const std::vector<ShellDestination> &shellDestinations()
{
    static const std::vector<ShellDestination> d{
        {QStringLiteral("solvane-nav-overview"), QStringLiteral("Overview")},
        {QStringLiteral("solvane-nav-dashboards"), QStringLiteral("Dashboards")},
        {QStringLiteral("solvane-nav-alerts"), QStringLiteral("Alerts")},
        {QStringLiteral("solvane-nav-team"), QStringLiteral("Team")},
        {QStringLiteral("solvane-nav-settings"), QStringLiteral("Settings")},
    };
    return d;
}

RailButton::RailButton(const QString &label, QWidget *parent) : Themed<QPushButton>(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

QSize RailButton::sizeHint() const
{
    const QFontMetrics fm(typography().label.font());
    const auto &sp = spacing();
    return {int(fm.horizontalAdvance(text()) + 2 * sp.lg), int(fm.height() + 2 * sp.md)};
}

void RailButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &sp = spacing();
    const QRectF r = QRectF(rect()).adjusted(sp.xs, 1, -sp.xs, -1);
    if (isChecked() || m_hover) {
        QPainterPath path;
        path.addRoundedRect(r, sp.sm, sp.sm);
        p.fillPath(path, c.surfaceVariant);
    }
    if (isChecked()) {
        p.fillRect(QRectF(r.left(), r.top() + sp.sm, 3, r.height() - 2 * sp.sm), c.accent);
    }
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), sp.sm, sp.sm);
    }
    const auto &style = isChecked() ? typography().labelStrong : typography().label;
    p.setFont(style.font());
    p.setPen(isChecked() ? c.textPrimary : c.textSecondary);
    p.drawText(r.adjusted(sp.lg, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void RailButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    Themed<QPushButton>::enterEvent(event);
}

void RailButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    Themed<QPushButton>::leaveEvent(event);
}

ShellSiteButton::ShellSiteButton(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("solvane-shell-site-button"));
    setRingRadius(spacing().sm);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShellSiteButton::setSiteName(const QString &name)
{
    m_name = name;
    setAccessibleName(QStringLiteral("Switch site: ") + name);
    setToolTip(name);
    update();
}

QSize ShellSiteButton::sizeHint() const
{
    return QSize(
        150, int(std::max(spacing().minTapTarget, textHeight(typography().labelStrong) + 2 * spacing().md)));
}

void ShellSiteButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &sp = spacing();
    const QRectF r = QRectF(rect()).adjusted(sp.xs, 1, -sp.xs, -1);
    paintRoundedBox(p, r, sp.sm, isHovered() ? c.surfaceVariant : QColor(), c.hairline, 1);
    const double chevron = 16;
    paintTextLine(p, r.adjusted(sp.md, 0, -(sp.sm + chevron + sp.xs), 0), typography().labelStrong, m_name,
                  c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(r.right() - sp.sm - chevron, r.center().y() - chevron / 2, chevron, chevron),
                     icons::chevronDown, chevron, c.textSecondary);
}

AppShell::AppShell(router::Router &router, QWidget *branchContainer, QWidget *parent,
                   reactive::Container *container)
    : Themed<QWidget>(parent), m_router(&router)
{
    setObjectName(QStringLiteral("solvane-app-shell"));
    auto *rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("solvane-nav-rail"));
    const auto &sp = spacing();
    rail->setFixedWidth(int(sp.shellRailWidth));
    auto *railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(int(sp.sm), int(sp.lg), int(sp.sm), int(sp.lg));
    railLayout->setSpacing(int(sp.xs));
    if (container) {
        auto *site = new ShellSiteButton(rail);
        site->hide();
        railLayout->addWidget(site);
        railLayout->addSpacing(int(sp.sm));
        reactive::Container &c = *container;
        site->setOnActivate(
            [&c, site] { async::spawn(showSiteSwitcher(c, site), QStringLiteral("site-switcher")); });
        reactive::listen(c, activeSiteProvider, site, [site](const std::optional<Site> &s) {
            site->setSiteName(s ? s->name : QString());
        });
        reactive::listen(c, canSwitchSitesProvider, site,
                         [site](bool canSwitch) { site->setVisible(canSwitch); });
    }
    const auto &dests = shellDestinations();
    for (size_t i = 0; i < dests.size(); ++i) {
        auto *b = new RailButton(dests[i].label, rail);
        b->setObjectName(dests[i].key);
        railLayout->addWidget(b);
        m_buttons.push_back(b);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            if (!m_router)
                return;
            const bool again = m_router->currentBranch() == int(i);
            m_router->goBranch(int(i), again);
            follow();
        });
    }
    railLayout->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rail);
    layout->addWidget(branchContainer, 1);
    connect(&router, &router::Router::stacksChanged, this, &AppShell::follow);
    follow();
}

void AppShell::follow()
{
    if (!m_router)
        return;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_router->currentBranch() == int(i));
}

void AppShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const double rail = spacing().shellRailWidth;
    const double line = elevation().hairlineWidth;
    p.fillRect(rect(), c.background);
    p.fillRect(QRectF(0, 0, rail, height()), c.surface);
    p.fillRect(QRectF(rail - line, 0, line, height()), c.hairline);
}

} // namespace vo

#include "moc_app_shell.cpp"
