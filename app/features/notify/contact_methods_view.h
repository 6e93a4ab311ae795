#pragma once

// The page on which a user sees and manages how alarms at one site reach
// them: the site's verdict, push and text switches, their own contact
// methods with state and timing, and the channels that can still be added.
// It works out for itself which site to show (the page's "site" query, else
// the active site, else the first site the user may set up alerts at).

#include "app/core/sites/site.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/domain/entities/settings_summary.h"
#include "app/features/notify/notify_self.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vo {

class SiteNotifyFlows;
class SitePushSwitchRow;
class SiteTextSwitchRow;
class SolvaneRowDivider;
class SolvaneSettingCard;

// The value of "site" in the query of the router's current location; none
// without a router or such a query.
std::optional<QString> routeSiteQuery(reactive::Container &container);

// The alerting site named by the query, else the active site when it is an
// alerting site, else the first alerting site; none while there is none.
std::optional<Site> resolveContactMethodsSite(const std::optional<SiteList> &alertingSites,
                                              const std::optional<QString> &siteQuery,
                                              const std::optional<Site> &activeSite);

// The one-line summary beside "Ways to reach you" in the settings.
extern const reactive::Provider<SettingsSummary> contactMethodsSummaryProvider;

// Parts carry keys: "contact-methods-notice", "contact-methods-loading",
// "contact-methods-error" (its row "contact-methods-error-row" and the button
// "contact-methods-retry"), "contact-methods-site-card" (with the rows of
// site_channel_rows.h and "method-row-<id>", "method-error-<id>",
// "method-action-<id>" per method) and "contact-methods-add-card" (with
// "add-row-<channel>", "add-limit", "add-nothing", "add-error" and
// "unavailable-<channel>").
class ContactMethodsView final : public ThemedWidget {
    Q_OBJECT
public:
    // Reads the page's "site" query from the router.
    explicit ContactMethodsView(reactive::Container &container, QWidget *parent = nullptr);
    ContactMethodsView(reactive::Container &container, std::optional<QString> siteQuery,
                       QWidget *parent = nullptr);
    ~ContactMethodsView() override;

    SiteNotifyFlows &flows() const { return *m_flows; }
    const std::optional<Site> &shownSite() const { return m_site; }

    // What the controls run; awaitable for tests.
    QCoro::Task<void> openMethod(NotifyMethod method);
    QCoro::Task<void> addMethod(NotifyChannel channel);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Shown { none, notice, loading, failure, document };

    void scheduleRender();
    void render();
    void watchSite(const std::optional<Site> &site);
    void clear();
    void showNotice();
    void showLoading();
    void showFailure(const QString &title, const QString &body, bool retry);
    void showDocument(const NotifySelf &document);
    void fillMethods(const NotifySelf &document, bool demo);
    void fillAddCard(const NotifySelf &document);
    std::optional<NotifySelf> shownDocument() const;

    reactive::Container &m_container;
    std::optional<QString> m_siteQuery;
    SiteNotifyFlows *m_flows;
    std::optional<Site> m_site;
    QPointer<QObject> m_siteWatch;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_cards;
    Shown m_shown = Shown::none;
    bool m_renderQueued = false;

    // While a document is shown.
    SolvaneSettingCard *m_siteCard = nullptr;
    SitePushSwitchRow *m_pushRow = nullptr;
    SolvaneRowDivider *m_textDivider = nullptr;
    SiteTextSwitchRow *m_textRow = nullptr;
    QWidget *m_methods = nullptr;
    QWidget *m_addGap = nullptr;
    SolvaneSettingCard *m_addCard = nullptr;
};

} // namespace vo
