#pragma once

// The "How we reach you" cards of the notifications section: the one site's
// verdict and switches when the user gets alarms for one site, a row per site
// with its status line when for several.

#include "app/core/sites/site.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace vo {

class SitePushSwitchRow;
class SiteTextSwitchRow;
class SolvaneRowDivider;
class SolvaneSettingRow;

// One alerting site exactly, and several.
extern const reactive::Provider<bool> singleSiteReachVisibleProvider;
extern const reactive::Provider<bool> multiSiteReachVisibleProvider;

// The verdict row of the one alerting site, then (once its routing is at
// hand) its push and text switches, then "Ways to reach you".
class SingleSiteReachBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit SingleSiteReachBody(reactive::Container &container, QWidget *parent = nullptr);

private:
    void render();
    void clear();

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    std::optional<Site> m_site;
    QPointer<QObject> m_routingWatch;
    QWidget *m_switches = nullptr; // the push and text rows, with their dividers
    SitePushSwitchRow *m_push = nullptr;
    SolvaneRowDivider *m_textDivider = nullptr;
    SiteTextSwitchRow *m_text = nullptr;
};

// A row per alerting site, in the list's order; keyed "site-hub-row-<slug>".
class MultiSiteReachBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit MultiSiteReachBody(reactive::Container &container, QWidget *parent = nullptr);

private:
    void render();
    // The sites whose routing could not be read; "Try again" shows while there are any.
    QStringList failedSlugs() const;
    void showRetry();
    void retryFailed();

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    std::optional<SiteList> m_shown;
    QList<QObject *> m_routingWatches;
    SolvaneRowDivider *m_retryDivider = nullptr;
    SolvaneSettingRow *m_retry = nullptr;
};

// "3 sites", at the end of the multi-site card's title.
QString siteCountLabel(qsizetype count);

} // namespace vo
