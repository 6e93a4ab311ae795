/*
 * Builds the page that shows how one site's alarms reach the user and keeps it in step with the
 * providers it listens to. Provider changes and the flows' callback both end in scheduleRender(),
 * which folds them into one render() in a microtask. render() picks the site, reads its NotifySelf
 * and hands over to one of the show functions; m_shown remembers which of them filled m_cards
 * last. Tapping a method or an add row reads the document afresh and passes it to SiteNotifyFlows.
 * The settings summary is worked out apart from the view, by a provider over the same document.
 */
#include "app/features/notify/contact_methods_view.h"

#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/row_progress_circle.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_action_row.h"
#include "app/features/auth/demo_session.h"
#include "app/features/notify/notify_copy.h"
#include "app/features/notify/notify_providers.h"
#include "app/features/notify/site_channel_rows.h"
#include "app/features/notify/site_notify_flows.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/microtask.h"
#include "lib/async/spawn.h"
#include "lib/router/location.h"
#include "lib/router/router.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kAddGlyph = 0xE081; // circle-plus

const QString kCouldNotCheck = QStringLiteral("Couldn't check how alarms reach you");

// Returns a row without a parent, so the caller has to put it into a card or column. An empty
// detail leaves the subtitle unset.
SolvaneSettingRow *viewRow(const QString &title, const QString &key, SolvaneRowKind kind,
                           const QString &detail = {})
{
    auto *row = new SolvaneSettingRow(title);
    row->setObjectName(key);
    row->setKind(kind);
    if (!detail.isEmpty())
        row->setSubtitle(detail);
    return row;
}

// Returns the widget it was given, so the call can wrap a new QWidget. fillMethods() casts the
// layout back to QVBoxLayout and relies on this function having set one.
QWidget *columnOf(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return owner;
}

} // namespace

// The view calls this once, from its first constructor, and keeps the result in m_siteQuery; a
// later change of the location does not move an open page to another site.
std::optional<QString> routeSiteQuery(reactive::Container &container)
{
    // A null router and a throw while reading or parsing both end as no query, so the page falls
    // back to the active or the first site.
    try {
        const std::shared_ptr<router::Router> router = container.read(appRouterProvider);
        if (!router)
            return std::nullopt;
        return router::Location::parse(router->location()).queryValue(QStringLiteral("site"));
    } catch (...) {
        // No router in this container: no query.
        return std::nullopt;
    }
}

std::optional<Site> resolveContactMethodsSite(const std::optional<SiteList> &alertingSites,
                                              const std::optional<QString> &siteQuery,
                                              const std::optional<Site> &activeSite)
{
    // A list that has not arrived and an empty one are treated alike, and render() shows the
    // notice for both. The check also guarantees that first() at the end has something to return.
    if (!alertingSites || alertingSites->isEmpty())
        return std::nullopt;
    // A query that names a site outside the alerting sites is ignored.
    for (const QString *slug :
         {siteQuery ? &*siteQuery : nullptr, activeSite ? &activeSite->slug : nullptr}) {
        // A null pointer stands for a missing query or active site. With alerting sites a and b,
        // query x and b active, x matches nothing and the next round returns b; with query a, the
        // active site is not looked at.
        if (!slug)
            continue;
        for (const Site &site : *alertingSites)
            if (site.slug == *slug)
                return site;
    }
    return alertingSites->first();
}

const reactive::Provider<SettingsSummary> contactMethodsSummaryProvider = reactive::Provider<SettingsSummary>(
    QStringLiteral("contactMethodsSummaryProvider"), [](reactive::Ref &ref) -> SettingsSummary {
        // No site leaves the summary empty and returns before any routing document is watched.
        const std::optional<Site> site = ref.watch(singleAlertingSiteProvider);
        if (!site)
            return {};
        // Settled before the routing provider is watched, so the summary does not depend on a
        // routing document during a demo session.
        if (ref.watch(demoSessionProvider))
            return {QStringLiteral("Not used"), false};
        const reactive::AsyncValue<NotifySelf> &routing = ref.watch(selfNotifyProvider(site->slug));
        // Has to come before the general error check: a routing value that earns its own headline
        // here would be reported as plain "Unknown" if it also held an error.
        if (const std::optional<notify_copy::Reading> notSetUp = notSetUpReading(routing, site->name))
            return {notSetUp->headline, true};
        if (routing.hasError())
            return {QStringLiteral("Unknown"), true};
        const NotifySelf *document = routing.valueOrNull();
        // Neither an error nor a value means the document is still on its way, so the line stays
        // blank rather than claim a state.
        if (!document)
            return {};
        if (document->unknown)
            return {QStringLiteral("Unknown"), true};
        // A document marked unknown has already returned, so the label is either "None yet" or a
        // count such as "2 set up".
        return {notify_copy::methodCountLabel(*document), false};
    });

ContactMethodsView::ContactMethodsView(reactive::Container &container, QWidget *parent)
    : ContactMethodsView(container, routeSiteQuery(container), parent)
{}

// Takes the query as a value, so the page can be built for a given site without a router. The
// widgets come first, then the listeners, then the first render, because render() fills m_cards.
ContactMethodsView::ContactMethodsView(reactive::Container &container, std::optional<QString> siteQuery,
                                       QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_siteQuery(std::move(siteQuery)),
      m_flows(new SiteNotifyFlows(this, container, [this] { scheduleRender(); }))
{
    setObjectName(QStringLiteral("contact-methods-view"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The page scrolls itself where it is given less room than it needs (a
    // settings page leaves that to its content); the cards keep their own
    // heights and what is left of the page stays below them.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("contact-methods-scroll"));
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the page as wide as the viewport, so the cards are laid out again at each width and
    // the horizontal bar is not missed.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_page = new QWidget;
    // The vertical size hint is ignored, so the page can follow the viewport or the height its
    // cards need at the current width.
    m_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The cards get a column of their own so that the stretch stays outside m_cards. clear()
    // empties m_cards completely and heightForWidth() measures nothing else; a stretch kept in
    // there would be gone after the first clear().
    auto *column = new QWidget(m_page);
    m_cards = new QVBoxLayout(column);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    page->addWidget(column);
    page->addStretch(1);
    m_scroll->setWidget(m_page);
    // Has to follow setWidget(), which turns the background fill of its widget on.
    m_page->setAutoFillBackground(false); // the settings page shows through
    // The handler ignores the new value: render() reads the providers again, so it does not matter
    // which one changed or in what order.
    const auto changed = [this](const auto &) { scheduleRender(); };
    reactive::listen(m_container, alertingSitesProvider, this, changed, false);
    reactive::listen(m_container, activeSiteProvider, this, changed, false);
    reactive::listen(m_container, demoSessionProvider, this, changed, false);
    // Runs directly and not through the microtask, so the page has its cards and a size by the
    // time the constructor returns.
    render();
}

ContactMethodsView::~ContactMethodsView() = default;

void ContactMethodsView::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // No layout of its own: the page's height at a width is its cards', which
    // a layout around the scroll area would not tell.
    m_scroll->setGeometry(rect());
}

// Measures the cards alone, without the scroll area around them, so a parent that grants this
// height leaves nothing to scroll. sizeHint() asks the same layout.
int ContactMethodsView::heightForWidth(int width) const
{
    return m_cards->totalHeightForWidth(width);
}

QSize ContactMethodsView::sizeHint() const
{
    return m_cards->totalSizeHint();
}

void ContactMethodsView::scheduleRender()
{
    // Holds back further requests until render() clears the flag: three changes in a row cost one
    // render.
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // The view can be destroyed before the microtask runs. The QPointer is null by then and the
    // render is dropped.
    async::microtask([self = QPointer<ContactMethodsView>(this)] {
        if (self)
            self->render();
    });
}

// render() calls this only when the site changes. The old listener goes before the new one is
// made, so a site that is no longer shown does not trigger renders; without a site there is no
// listener at all.
void ContactMethodsView::watchSite(const std::optional<Site> &site)
{
    // m_siteWatch is a QPointer, so it is null if the watcher has already gone, and deleting null
    // does nothing.
    delete m_siteWatch;
    m_siteWatch = nullptr;
    if (site)
        m_siteWatch = reactive::listen(
            m_container, selfNotifyProvider(site->slug), this, [this](const auto &) { scheduleRender(); },
            false);
}

void ContactMethodsView::clear()
{
    // takeAt() hands over the layout item but not the widget it refers to, so each is disposed of
    // in its own way: the widget through retireView(), the item by delete.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget())
            retireView(w);
        delete item;
    }
    // The pointers below led into the cards just retired, so they are reset together. With m_shown
    // at none the next show function builds from scratch, which is why each of them sets its own
    // state after clear() and not before.
    m_shown = Shown::none;
    m_siteCard = nullptr;
    m_pushRow = nullptr;
    m_textDivider = nullptr;
    m_textRow = nullptr;
    m_methods = nullptr;
    m_addGap = nullptr;
    m_addCard = nullptr;
}

// Applies the same tests as render(), so a flow cannot start from a document the page would not
// show. The result is a copy taken at the moment of the call and can be newer than the document
// the tapped row was built from.
std::optional<NotifySelf> ContactMethodsView::shownDocument() const
{
    if (!m_site)
        return std::nullopt;
    const reactive::AsyncValue<NotifySelf> &routing = m_container.read(selfNotifyProvider(m_site->slug));
    if (routing.hasError() || !routing.valueOrNull() || routing.valueOrNull()->unknown)
        return std::nullopt;
    return *routing.valueOrNull();
}

void ContactMethodsView::render()
{
    // Cleared before the providers are read, so a change that arrives during this render can queue
    // another one.
    m_renderQueued = false;
    const std::optional<Site> site = resolveContactMethodsSite(
        m_container.read(alertingSitesProvider), m_siteQuery, m_container.read(activeSiteProvider));
    // The comparison also catches a site appearing where there was none and the last one going
    // away.
    if (site != m_site) {
        // Another site: its rows and their writes start afresh.
        m_site = site;
        watchSite(site);
        // Resets m_shown to none, so moving from one site's document to another's builds new
        // switch rows instead of feeding the old ones a document from a different site.
        clear();
    }
    if (!m_site) {
        showNotice();
        return;
    }
    const reactive::AsyncValue<NotifySelf> &routing = m_container.read(selfNotifyProvider(m_site->slug));
    // The error first: a failed reload replaces an older list.
    if (routing.hasError()) {
        // An identity failure gets its own title and no retry button; other errors can be tried
        // again. In both cases a refusal text found in the error takes the place of the default
        // body.
        const std::optional<NotifyException> failure = notifyFailureIn(routing.error());
        const std::optional<QString> refusal = notifyRefusalIn(routing.error());
        if (failure && failure->isIdentityFailure())
            showFailure(QStringLiteral("We cannot set this up at ") + m_site->name,
                        refusal.value_or(m_site->name +
                                         QStringLiteral("'s alerting service could not match your account.")),
                        false);
        else
            showFailure(kCouldNotCheck,
                        refusal.value_or(QStringLiteral("Nothing here has changed. Try again in a moment.")),
                        true);
        return;
    }
    const NotifySelf *document = routing.valueOrNull();
    if (!document) {
        showLoading();
        return;
    }
    // An answer can arrive and still be marked unknown. It is shown as a failure with a retry,
    // because an empty list of methods would read as nothing being set up.
    if (document->unknown) {
        showFailure(kCouldNotCheck,
                    m_site->name +
                        QStringLiteral("'s alerting service did not answer. Nothing here has changed."),
                    true);
        return;
    }
    showDocument(*document);
}

void ContactMethodsView::showNotice()
{
    // The notice depends on no data, so a card that is already there can stay as it is.
    if (m_shown == Shown::notice)
        return;
    clear();
    auto *card = new SolvaneSettingCard(QString(), this);
    card->setObjectName(QStringLiteral("contact-methods-notice"));
    card->addRow(viewRow(QStringLiteral("No site selected"), QStringLiteral("contact-methods-notice-row"),
                         SolvaneRowKind::readOnly,
                         QStringLiteral("Choose a site to set up how its alarms reach you.")));
    m_cards->addWidget(card);
    m_shown = Shown::notice;
    updateGeometry();
}

void ContactMethodsView::showLoading()
{
    // Leaves the running progress circle alone when another render finds the page still loading; a
    // rebuild would replace it each time.
    if (m_shown == Shown::loading)
        return;
    clear();
    auto *card = new SolvaneSettingCard(QString(), this);
    card->setObjectName(QStringLiteral("contact-methods-loading"));
    auto *row = viewRow(QStringLiteral("Checking how alarms reach you…"),
                        QStringLiteral("contact-methods-loading-row"), SolvaneRowKind::readOnly);
    row->setTrailing(new RowProgressCircle);
    card->addRow(row);
    m_cards->addWidget(card);
    m_shown = Shown::loading;
    updateGeometry();
}

void ContactMethodsView::showFailure(const QString &title, const QString &body, bool retry)
{
    // Rebuilds even when a failure is already shown, unlike the notice and the loading card,
    // because two failures in a row can differ in title, body or retry.
    clear();
    auto *card = new SolvaneSettingCard(QString(), this);
    card->setObjectName(QStringLiteral("contact-methods-error"));
    auto *row = viewRow(title, QStringLiteral("contact-methods-error-row"), SolvaneRowKind::readOnly, body);
    row->setAttention(true);
    card->addRow(row);
    if (retry) {
        auto *actions =
            new SolvaneActionRow(QStringLiteral("contact-methods-error-actions"), spacing().sm, spacing().xs);
        auto *again = new SolvaneButton(QStringLiteral("Try again"));
        again->setObjectName(QStringLiteral("contact-methods-retry"));
        again->setVariant(SolvaneButtonVariant::secondary);
        again->setSemanticLabel(QStringLiteral("Try reading your contact methods again"));
        // The handler captures the container and the slug and not the view, so it reloads the site
        // the button was built for. The container has to outlive the button. The result comes back
        // through the site's listener, which schedules the next render.
        reactive::Container *container = &m_container;
        const QString slug = m_site->slug;
        again->setOnPressed([container, slug] {
            async::spawn(container->notifier(selfNotifyProvider(slug)).reload(),
                         QStringLiteral("contact methods retry"));
        });
        actions->add(again);
        card->addRow(actions);
    }
    m_cards->addWidget(card);
    m_shown = Shown::failure;
    updateGeometry();
}

void ContactMethodsView::showDocument(const NotifySelf &document)
{
    const Site site = *m_site;
    const bool demo = m_container.read(demoSessionProvider);
    // The switch rows are built once and then updated through setDocument(), so a reload does not
    // replace a switch while the user is working with it. The method rows and the add card are
    // rebuilt on each call instead.
    if (m_shown != Shown::document) {
        clear();
        m_siteCard = new SolvaneSettingCard(site.name, this);
        m_siteCard->setObjectName(QStringLiteral("contact-methods-site-card"));
        m_siteCard->setDescription(
            QStringLiteral("How alarms are set up to reach you — not proof a message arrived."));
        m_siteCard->addRow(new ContactMethodsVerdictRow(m_container, site));
        m_siteCard->addRow(new SolvaneRowDivider);
        m_pushRow = new SitePushSwitchRow(m_container, site, document);
        m_siteCard->addRow(m_pushRow);
        m_textDivider = new SolvaneRowDivider;
        m_siteCard->addRow(m_textDivider);
        m_textRow = new SiteTextSwitchRow(m_container, site, document);
        m_siteCard->addRow(m_textRow);
        m_cards->addWidget(m_siteCard);
        m_addGap = new QWidget(this);
        m_addGap->setFixedHeight(int(spacing().lg));
        m_cards->addWidget(m_addGap);
        m_shown = Shown::document;
    } else {
        m_pushRow->setDocument(document);
        m_textRow->setDocument(document);
    }
    // The divider belongs to the text row and is hidden when the reading says there is none to
    // show, which is when texts are not offered and no number is stored.
    m_textDivider->setVisible(notify_copy::siteTextReading(document).shown);
    fillMethods(document, demo);
    // The pointer is reset before the demo check because a demo session puts no new card in its
    // place, and the next render would otherwise retire the old one a second time.
    if (m_addCard) {
        retireView(m_addCard);
        m_addCard = nullptr;
    }
    // The gap only separates the site card from the add card, so it is hidden when a demo session
    // leaves that card out.
    m_addGap->setVisible(!demo);
    if (!demo)
        fillAddCard(document);
    updateGeometry();
}

void ContactMethodsView::fillMethods(const NotifySelf &document, bool demo)
{
    // Null on a first build, since clear() has reset it. Later the previous column is retired and
    // a new one is appended at the end, which keeps the methods below the switch rows.
    if (m_methods)
        retireView(m_methods);
    m_methods = columnOf(new QWidget);
    m_methods->setObjectName(QStringLiteral("contact-methods-methods"));
    auto *column = static_cast<QVBoxLayout *>(m_methods->layout());
    // The handlers run later, when the view may be gone and the document reference is no longer
    // valid. They therefore hold the view through a QPointer and keep their own copy of the
    // method.
    const QPointer<ContactMethodsView> self(this);
    for (const NotifyMethod &method : document.personalMethods()) {
        column->addWidget(new SolvaneRowDivider);
        const notify_copy::Reading reading = notify_copy::methodReading(document, method);
        auto *row = viewRow(method.label, QStringLiteral("method-row-") + method.id,
                            demo ? SolvaneRowKind::readOnly : SolvaneRowKind::navigate, reading.detail);
        row->setAttention(reading.attention);
        row->setValue(reading.headline);
        // Puts the whole row into one spoken text. A text number labelled Mobile with nothing
        // routed to it gives "Mobile. Not reachable. Text message is set up but nothing is routed
        // to it."
        row->setSemanticLabel(method.label + QStringLiteral(". ") + reading.headline + QStringLiteral(". ") +
                              reading.detail);
        // The row stays tappable while a write on it runs.
        if (!demo)
            row->setOnTap([self, method] {
                if (self)
                    async::spawn(self->openMethod(method), QStringLiteral("contact method"));
            });
        column->addWidget(row);
        // The flows keep errors under the method id, so the message outlives this rebuild and
        // returns below its own row.
        if (const std::optional<QString> error = m_flows->errorFor(method.id))
            column->addWidget(new InlineError(*error, QStringLiteral("method-error-") + method.id));
        // A demo session keeps the rows and any error text but gets no buttons, so no write can
        // start from here.
        if (demo)
            continue;
        QString label;
        std::function<void()> action;
        // A state the user can mend gets one button. Silent routes the method at once; unverified
        // and stopped both go through the verify flow and differ only in the label. Live and
        // unknown leave the action empty, and the check below then skips the button.
        switch (method.state) {
        case NotifyMethodState::silent:
            label = QStringLiteral("Alert me on this");
            action = [self, method] {
                if (self)
                    async::spawn(self->m_flows->routeNow(self->m_site->slug, method),
                                 QStringLiteral("route now"));
            };
            break;
        case NotifyMethodState::unverified:
        case NotifyMethodState::stopped:
            label = method.state == NotifyMethodState::stopped ? QStringLiteral("Send a new code")
                                                               : QStringLiteral("Enter the code");
            action = [self, method] {
                if (self)
                    async::spawn(self->m_flows->verifyExistingFlow(method, *self->m_site),
                                 QStringLiteral("verify contact method"));
            };
            break;
        case NotifyMethodState::live:
        case NotifyMethodState::unknown:
            break;
        }
        if (!action)
            continue;
        auto *actions =
            new SolvaneActionRow(QStringLiteral("method-actions-") + method.id, spacing().sm, spacing().xs);
        auto *button = new SolvaneButton(label);
        button->setObjectName(QStringLiteral("method-action-") + method.id);
        button->setVariant(SolvaneButtonVariant::secondary);
        button->setSemanticLabel(label + QStringLiteral(" for ") + method.label);
        // While a flow on this method runs, the button shows progress and has no handler, so a
        // second press starts nothing. The first render after the flow ends builds a new button
        // with its handler in place.
        const bool busy = m_flows->isBusy(method.id);
        button->setLoading(busy);
        if (!busy)
            button->setOnPressed(action);
        actions->add(button);
        column->addWidget(actions);
        column->addSpacing(int(spacing().xs));
    }
    m_siteCard->addRow(m_methods);
}

void ContactMethodsView::fillAddCard(const NotifySelf &document)
{
    m_addCard = new SolvaneSettingCard(QStringLiteral("Add a way to reach you"), this);
    m_addCard->setObjectName(QStringLiteral("contact-methods-add-card"));
    // Counts all entries of document.methods, managed ones included: with a limit of 5, the fifth
    // entry already replaces the add rows with the message. Without a limit this case is never
    // taken. The limit is tested before the channels, so a full list is reported as full even when
    // no channel could be added.
    const std::optional<qint64> limit = document.limits.methodsPerUser;
    if (limit && qint64(document.methods.size()) >= *limit) {
        m_addCard->addRow(viewRow(QStringLiteral("You have as many as this site allows"),
                                  QStringLiteral("add-limit"), SolvaneRowKind::readOnly,
                                  QStringLiteral("Remove one below before adding another (") +
                                      QString::number(*limit) + QStringLiteral(" maximum).")));
    } else if (document.addableChannels().empty()) {
        m_addCard->addRow(viewRow(QStringLiteral("Nothing can be added here"), QStringLiteral("add-nothing"),
                                  SolvaneRowKind::readOnly,
                                  QStringLiteral("This site has no message channels switched on. Push to the "
                                                 "Vorantis app is set up above.")));
    } else {
        const QPointer<ContactMethodsView> self(this);
        bool first = true;
        for (const NotifyChannel &channel : document.addableChannels()) {
            if (!first)
                m_addCard->addRow(new SolvaneRowDivider);
            first = false;
            auto *row =
                viewRow(QStringLiteral("Add ") + notify_copy::channelNoun(document, channel.channel).singular,
                        QStringLiteral("add-row-") + channel.channel, SolvaneRowKind::action,
                        channel.hint.value_or(QString()));
            row->setLeadingGlyph(kAddGlyph);
            row->setOnTap([self, channel] {
                // The add rows share one key, so a running add blocks the others too. The test is
                // made at the tap because the rows themselves show no busy state.
                if (self && !self->m_flows->isBusy(SiteNotifyFlows::kAddKey))
                    async::spawn(self->addMethod(channel), QStringLiteral("add contact method"));
            });
            m_addCard->addRow(row);
        }
        // With one shared key there is one error for the whole card, so it stands below the last
        // add row and not under a particular channel.
        if (const std::optional<QString> error = m_flows->errorFor(SiteNotifyFlows::kAddKey)) {
            m_addCard->addRow(new SolvaneRowDivider);
            m_addCard->addRow(new InlineError(*error, QStringLiteral("add-error")));
        }
    }
    // Runs after each of the three cases above, so these channels are listed even when the limit
    // is reached. Each case has added at least one row, so a divider can always come first.
    for (const NotifyChannel &channel : document.unavailableChannels()) {
        m_addCard->addRow(new SolvaneRowDivider);
        auto *row =
            viewRow(channel.label, QStringLiteral("unavailable-") + channel.channel, SolvaneRowKind::readOnly,
                    notify_copy::channelNoun(document, channel.channel).plural +
                        QStringLiteral(" are not switched on at this site."));
        row->setValue(QStringLiteral("Not available"));
        m_addCard->addRow(row);
    }
    m_cards->addWidget(m_addCard);
}

QCoro::Task<void> ContactMethodsView::addMethod(NotifyChannel channel)
{
    // These checks run at the call itself, as this function only passes on a task and is no
    // coroutine. A refused add still returns a task that can be awaited. Busy is tested again
    // because callers can get here without the tap handler.
    const std::optional<NotifySelf> document = shownDocument();
    if (!document || !m_site || m_flows->isBusy(SiteNotifyFlows::kAddKey))
        return SiteNotifyFlows::nothing();
    return m_flows->addMethodFlow(*document, std::move(channel), *m_site, SiteNotifyFlows::kAddKey);
}

QCoro::Task<void> ContactMethodsView::openMethod(NotifyMethod method)
{
    // Only a missing site or a document that cannot be shown stops this; unlike addMethod() there
    // is no busy test. The method is the copy the row captured, while the document is read now, so
    // the method can be the older of the two.
    const std::optional<NotifySelf> document = shownDocument();
    if (!document || !m_site)
        return SiteNotifyFlows::nothing();
    return m_flows->methodFlow(*document, std::move(method), *m_site);
}

} // namespace vo

#include "moc_contact_methods_view.cpp"
