/*
 * Shows how alarms reach the user, for one alerting site or for several. Two visibility providers
 * count the alerting sites, so at most one of the two bodies applies at a time. Both bodies listen
 * to the site list and to each site's routing, and on a change they read the current state again
 * instead of using the value passed to the listener. The single body adds or updates switches as
 * the routing comes in; the multi body rebuilds its rows when the list changes and offers a retry
 * for sites that failed.
 */
#include "app/features/settings/sections/site_reach_bodies.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/devices/devices_providers.h"
#include "app/features/notify/contact_methods_view.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/site_channel_rows.h"
#include "app/features/settings/screens/settings_item_view.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/router/location.h"
#include "lib/router/router.h"

#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kReachGlyph = 0xE10F;
const QString kChecking = QStringLiteral("Checking how alarms reach you\u2026");

// Watching, not just reading, makes the calling provider recompute when the list changes. A list
// that is not there yet counts as 0, so neither card shows until it is.
qsizetype alertingCount(reactive::Ref &ref)
{
    const std::optional<SiteList> sites = ref.watch(alertingSitesProvider);
    return sites ? sites->size() : 0;
}

// Passing the owner to the constructor installs the layout on it, so the owner must not have a
// layout already.
QVBoxLayout *reachColumn(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The routing as the switch rows show it: a failed read is the unknown
// routing, one still loading is none, and so is a site that has no profile for
// the user: there is nothing there to switch.
std::optional<NotifySelf> shownRouting(const reactive::AsyncValue<NotifySelf> &routing)
{
    // The site name is left empty because only the presence of a reading matters here, not its
    // text.
    if (notSetUpReading(routing, QString()))
        return std::nullopt;
    // The error is tested before the value, so a routing that carries both is shown as unknown.
    if (routing.hasError())
        return NotifySelf::unknownDocument();
    if (const NotifySelf *document = routing.valueOrNull())
        return *document;
    return std::nullopt;
}

// One item for the life of the program; callers get a reference to it, so it must stay static.
const SettingsItem &waysToReachYouItem()
{
    static const SettingsItem item{QStringLiteral("Ways to reach you"), nullptr,
                                   SettingsNavigate{kReachGlyph,
                                                    QStringLiteral("notifications/contact-methods"),
                                                    &contactMethodsSummaryProvider}};
    return item;
}

// One site's status line, leading to its contact methods.
class SiteHubRow final : public ThemedWidget {
public:
    SiteHubRow(reactive::Container &container, Site site)
        : m_container(container), m_site(std::move(site)), m_row(new SolvaneSettingRow(m_site.name, this))
    {
        setObjectName(QStringLiteral("site-hub-") + m_site.slug);
        m_row->setObjectName(QStringLiteral("site-hub-row-") + m_site.slug);
        m_row->setKind(SolvaneRowKind::navigate);
        // The tap handler captures the container pointer and the finished location, not the row
        // itself. The container has to outlive the row.
        reactive::Container *c = &m_container;
        // The slug is encoded into the query: it comes from the backend.
        const QString location = router::withQuery(QStringLiteral("/settings/notifications/contact-methods"),
                                                   {{QStringLiteral("site"), m_site.slug}});
        m_row->setOnTap([c, location] { c->read(appRouterProvider)->go(location); });
        reachColumn(this)->addWidget(m_row);
        // One handler serves both sources, since the status line depends on the site's routing and
        // on the count of devices receiving push. The direct render() call below fills the row the
        // first time.
        const auto changed = [this](const auto &) { render(); };
        reactive::listen(m_container, selfNotifyProvider(m_site.slug), this, changed, false);
        reactive::listen(m_container, receivingPushDeviceCountProvider, this, changed, false);
        render();
    }

private:
    void render()
    {
        const reactive::AsyncValue<NotifySelf> &read = m_container.read(selfNotifyProvider(m_site.slug));
        // This must come before shownRouting(), which returns nothing both for a site without a
        // profile and for one still loading; in the other order the first kind would say
        // "Checking" for good.
        if (const std::optional<notify_copy::Reading> notSetUp = notSetUpReading(read, m_site.name)) {
            show(*notSetUp);
            return;
        }
        const std::optional<NotifySelf> routing = shownRouting(read);
        if (!routing) {
            // Read afresh each time the section opens: say so while the site
            // has not answered, which a failing backend can make a long wait.
            m_row->setSubtitle(kChecking);
            // The row is reused, so a headline or attention mark left by an earlier show() has to
            // be cleared.
            m_row->setValue(std::nullopt);
            m_row->setAttention(false);
            m_row->setSemanticLabel(m_site.name + QStringLiteral(". ") + kChecking);
            return;
        }
        show(notify_copy::siteStatusLine(*routing, m_container.read(receivingPushDeviceCountProvider)));
    }

    void show(const notify_copy::Reading &line)
    {
        m_row->setSubtitle(line.detail);
        m_row->setValue(line.headline);
        m_row->setAttention(line.attention);
        m_row->setSemanticLabel(m_site.name + QStringLiteral(". ") + line.headline + QStringLiteral(". ") +
                                line.detail);
    }

    reactive::Container &m_container;
    Site m_site;
    SolvaneSettingRow *m_row;
};

} // namespace

// True for exactly one site and the next provider for two or more: a count of 0 makes both false,
// 1 only this one, 3 only the other.
const reactive::Provider<bool> singleSiteReachVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("singleSiteReachVisibleProvider"), [](reactive::Ref &ref) {
        return alertingCount(ref) == 1;
    }).keepAlive();

const reactive::Provider<bool> multiSiteReachVisibleProvider =
    reactive::Provider<bool>(QStringLiteral("multiSiteReachVisibleProvider"), [](reactive::Ref &ref) {
        return alertingCount(ref) > 1;
    }).keepAlive();

QString siteCountLabel(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" sites");
}

// --- SingleSiteReachBody --------------------------------------------------------

SingleSiteReachBody::SingleSiteReachBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(reachColumn(this))
{
    setObjectName(QStringLiteral("single-site-reach"));
    reactive::listen(
        m_container, singleAlertingSiteProvider, this, [this](const auto &) { render(); }, false);
    render();
}

// Empties the body so that render() can build it for another site. takeAt() hands over the layout
// item, which is deleted here, while its widget goes to retireView(). Deleting the watch ends the
// listening to the old site's routing. The switch pointers are nulled because their rows sit
// inside a widget that has just been retired; render() takes a null m_switches as "not built yet".
void SingleSiteReachBody::clear()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            retireView(w);
        delete item;
    }
    delete m_routingWatch;
    m_routingWatch = nullptr;
    m_switches = nullptr;
    m_push = nullptr;
    m_textDivider = nullptr;
    m_text = nullptr;
}

// Works in two stages: the fixed rows are rebuilt only when the site changes, then the switches
// are brought in line with the routing. It runs for both kinds of change, so each stage must cope
// with the other's state being unchanged.
void SingleSiteReachBody::render()
{
    const std::optional<Site> site = m_container.read(singleAlertingSiteProvider);
    // Both sides are optionals. At the start with no site they are equal and nothing is built;
    // when a site goes away they differ, so the old rows are cleared before the early return.
    if (site != m_site) {
        // Another site: its rows and their writes start afresh.
        clear();
        m_site = site;
        if (!m_site)
            return;
        m_layout->addWidget(new ContactMethodsVerdictRow(m_container, *m_site));
        m_layout->addWidget(new SolvaneRowDivider);
        m_layout->addWidget(new SettingsItemView(m_container, waysToReachYouItem()));
        m_routingWatch = reactive::listen(
            m_container, selfNotifyProvider(m_site->slug), this, [this](const auto &) { render(); }, false);
    }
    if (!m_site)
        return;
    const reactive::AsyncValue<NotifySelf> &read = m_container.read(selfNotifyProvider(m_site->slug));
    // Nulling the child pointers along with m_switches lets a later pass build new rows if the
    // user gets a profile at this site.
    if (notSetUpReading(read, m_site->name) && m_switches) {
        // Nothing to switch at a site that has no profile for the user.
        retireView(m_switches);
        m_switches = nullptr;
        m_push = nullptr;
        m_textDivider = nullptr;
        m_text = nullptr;
        updateGeometry();
    }
    const std::optional<NotifySelf> routing = shownRouting(read);
    // While the routing is loading, switches already on screen stay as they are; if there are none
    // yet, they wait for the first answer.
    if (!routing)
        return;
    if (!m_switches) {
        m_switches = new QWidget;
        QVBoxLayout *column = reachColumn(m_switches);
        column->addWidget(new SolvaneRowDivider);
        m_push = new SitePushSwitchRow(m_container, *m_site, *routing);
        column->addWidget(m_push);
        m_textDivider = new SolvaneRowDivider;
        column->addWidget(m_textDivider);
        m_text = new SiteTextSwitchRow(m_container, *m_site, *routing);
        column->addWidget(m_text);
        // Index 1 is just after the verdict row. The layout then reads verdict, switches, divider,
        // "Ways to reach you", and the switch column brings its own leading divider to part it
        // from the verdict.
        m_layout->insertWidget(1, m_switches);
    } else {
        // Existing rows take the new document in place, so a routing change does not replace the
        // widgets the user may be touching.
        m_push->setDocument(*routing);
        m_text->setDocument(*routing);
    }
    // Set on every pass, since each new document can change whether the text reading is shown.
    m_textDivider->setVisible(notify_copy::siteTextReading(*routing).shown);
    updateGeometry();
}

// --- MultiSiteReachBody -----------------------------------------------------------

MultiSiteReachBody::MultiSiteReachBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_layout(reachColumn(this))
{
    setObjectName(QStringLiteral("multi-site-reach"));
    reactive::listen(
        m_container, alertingSitesProvider, this, [this](const auto &) { render(); }, false);
    render();
}

void MultiSiteReachBody::render()
{
    const std::optional<SiteList> sites = m_container.read(alertingSitesProvider);
    // A routing change never comes through here, so an equal list means there is nothing to
    // rebuild. Before the first list arrives both sides are empty and the body stays without rows,
    // not even the retry row.
    if (sites == m_shown)
        return;
    m_shown = sites;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            retireView(w);
        delete item;
    }
    // The old watches must go before new ones are made, or each list change would leave another
    // set of listeners calling showRetry().
    qDeleteAll(m_routingWatches);
    m_routingWatches.clear();
    bool first = true;
    for (const Site &site : sites.value_or(SiteList{})) {
        if (!first)
            m_layout->addWidget(new SolvaneRowDivider);
        first = false;
        m_layout->addWidget(new SiteHubRow(m_container, site));
        // Each SiteHubRow follows its own site for its status line; this second watch serves the
        // shared retry row, whose count spans all the sites.
        m_routingWatches.push_back(reactive::listen(
            m_container, selfNotifyProvider(site.slug), this, [this](const auto &) { showRetry(); }, false));
    }
    // A site that could not be checked is checked again from here, without
    // opening each one.
    m_retryDivider = new SolvaneRowDivider;
    m_layout->addWidget(m_retryDivider);
    m_retry = new SolvaneSettingRow(QStringLiteral("Try again"), this);
    m_retry->setObjectName(QStringLiteral("site-hub-retry"));
    m_retry->setKind(SolvaneRowKind::action);
    m_retry->setOnTap([this] { retryFailed(); });
    m_layout->addWidget(m_retry);
    // Called once directly so the retry row starts with the right count and visibility, before any
    // routing changes.
    showRetry();
    updateGeometry();
}

QStringList MultiSiteReachBody::failedSlugs() const
{
    QStringList out;
    for (const Site &site : m_shown.value_or(SiteList{})) {
        const reactive::AsyncValue<NotifySelf> &read = m_container.read(selfNotifyProvider(site.slug));
        // A site still loading is not counted as failed, even if it failed before, so a retry does
        // not start a second reload on it. A site without a profile has given a proper answer and
        // is left out too.
        if (read.isLoading() || notSetUpReading(read, site.name))
            continue;
        // Failed, or answered that its alerting service could not be asked.
        const NotifySelf *document = read.valueOrNull();
        if (read.hasError() || (document && document->unknown))
            out << site.slug;
    }
    return out;
}

void MultiSiteReachBody::showRetry()
{
    // Null until render() has built the rows for a first list.
    if (!m_retry)
        return;
    const qsizetype failed = failedSlugs().size();
    // One failed site gives the singular sentence, three give "Check the 3 sites that couldn't be
    // checked." With 0 the text is still set, but the row and its divider are hidden below.
    m_retry->setSubtitle(failed == 1 ? QStringLiteral("Check the site that couldn't be checked.")
                                     : QStringLiteral("Check the ") + QString::number(failed) +
                                           QStringLiteral(" sites that couldn't be checked."));
    m_retry->setSemanticLabel(QStringLiteral("Try again. ") + m_retry->subtitle());
    m_retryDivider->setVisible(failed > 0);
    m_retry->setVisible(failed > 0);
    updateGeometry();
}

void MultiSiteReachBody::retryFailed()
{
    // The list of slugs is computed once before the loop, so reloads that change a site's state do
    // not affect which sites are retried. Each reload is spawned on its own, so a slow site does
    // not hold up the others.
    for (const QString &slug : failedSlugs())
        async::spawn(m_container.notifier(selfNotifyProvider(slug)).reload(),
                     QStringLiteral("notifications retry"));
}

} // namespace vo

#include "moc_site_reach_bodies.cpp"
