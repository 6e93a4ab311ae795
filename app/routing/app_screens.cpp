/*
 * Builds pages with a centred title and an optional line of detail from the values a route reads.
 * The change methods write a new detail into a page already built, through the same helpers as the
 * builders, so an updated page reads like a fresh one. Apart from the shell, each builder returns
 * a new widget without a parent, which the caller has to place.
 */
#include "app/routing/app_screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

PlaceholderScreen::PlaceholderScreen(const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent), m_title(title), m_detail(detail)
{
    setObjectName(QStringLiteral("placeholder-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    QLabel *labels[2] = {};
    for (QLabel *&label : labels) {
        label = new QLabel(this);
        label->setTextFormat(Qt::PlainText); // parameters come from links
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The title is fixed after construction, so its visibility is settled here once; the detail
    // can change and settles its own in setDetail().
    labels[0]->setText(title);
    labels[0]->setVisible(!title.isEmpty());
    // Must be set before setDetail(), which writes through this pointer.
    m_detailLabel = labels[1];
    setDetail(detail);
    layout->addStretch(1);
}

void PlaceholderScreen::setDetail(const QString &detail)
{
    m_detail = detail;
    m_detailLabel->setText(detail);
    // An empty line takes no room.
    m_detailLabel->setVisible(!detail.isEmpty());
}

namespace {

// A missing value gives an empty string, which hides the detail line. A value that is present but
// empty still gives "Show: ", so the two cases look different on the page.
QString describe(const QString &name, const std::optional<QString> &value)
{
    return value ? name + QStringLiteral(": ") + *value : QString();
}

QString alertListDetail(const std::optional<QString> &show)
{
    return describe(QStringLiteral("Show"), show);
}

QString teamTabName(TeamTab tab)
{
    // Indexed by the enum's value, so the order must match TeamTab: onCall is 1 and gives "On
    // call". A new tab needs its name here too, or the index runs past the end.
    const QString names[] = {QStringLiteral("People"), QStringLiteral("On call"),
                             QStringLiteral("Escalation")};
    return names[static_cast<int>(tab)];
}

} // namespace

QWidget *AppScreens::commandCenter(const std::optional<QString> &commandRun)
{
    return new PlaceholderScreen(QStringLiteral("Overview"),
                                 describe(QStringLiteral("Command run"), commandRun));
}

QWidget *AppScreens::approval(const QString &challengeId)
{
    return new PlaceholderScreen(QStringLiteral("Approve sign-in"), challengeId);
}

QWidget *AppScreens::dashboardList()
{
    return new PlaceholderScreen(QStringLiteral("Dashboards"));
}

QWidget *AppScreens::dashboardViewer(const QString &uid, std::optional<int> focusPanel, LeavePage, GoBack)
{
    QString detail = uid;
    // Tests for presence, not for a non-zero number, so panel 0 is shown as well.
    if (focusPanel)
        detail += QStringLiteral(" · panel %1").arg(*focusPanel);
    return new PlaceholderScreen(QStringLiteral("Dashboard"), detail);
}

QWidget *AppScreens::alertList(const std::optional<QString> &show)
{
    return new PlaceholderScreen(QStringLiteral("Alerts"), alertListDetail(show));
}

QWidget *AppScreens::manageTeam(TeamTab tab)
{
    return new PlaceholderScreen(QStringLiteral("Team"), teamTabName(tab));
}

void AppScreens::commandRunChanged(QWidget *page, const std::optional<QString> &commandRun)
{
    // The cast gives null for a null page or another kind of widget, and the call then does
    // nothing.
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(page))
        placeholder->setDetail(describe(QStringLiteral("Command run"), commandRun));
}

void AppScreens::alertListShowChanged(QWidget *page, const std::optional<QString> &show)
{
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(page))
        placeholder->setDetail(alertListDetail(show));
}

void AppScreens::manageTeamTabChanged(QWidget *page, TeamTab tab)
{
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(page))
        placeholder->setDetail(teamTabName(tab));
}

QWidget *AppScreens::partnerTeam(const QString &partnerKey)
{
    return new PlaceholderScreen(QStringLiteral("Partner team"), partnerKey);
}

QWidget *AppScreens::settings(const std::optional<QString> &section, const std::optional<QString> &child,
                              const std::optional<QString> &backLabel)
{
    // Absent values are left out before joining, so no stray separators appear: a section "a" and
    // a back label "b" without a child give "a · b".
    QStringList parts;
    for (const auto &p : {section, child, backLabel}) {
        if (p)
            parts << *p;
    }
    return new PlaceholderScreen(QStringLiteral("Settings"), parts.join(QStringLiteral(" · ")));
}

QWidget *AppScreens::login(const router::QueryItems &)
{
    return new PlaceholderScreen(QStringLiteral("Sign in"));
}

QWidget *AppScreens::splash()
{
    return new PlaceholderScreen(QStringLiteral("Vorantis"));
}

QWidget *AppScreens::betaAccess()
{
    return new PlaceholderScreen(QStringLiteral("Beta access"));
}

QWidget *AppScreens::whatsNew()
{
    return new PlaceholderScreen(QStringLiteral("What’s new"));
}

QWidget *AppScreens::appShell(router::Router &, QWidget *branchContainer)
{
    return branchContainer;
}

} // namespace vo

#include "moc_app_screens.cpp"
