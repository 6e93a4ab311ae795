#pragma once

// The site switcher: the user's sites with the health of each, a search when
// the list is long, and a way to ask for access to another site. A dialog on
// medium and large windows, a bottom sheet on compact ones; the chosen site
// becomes current and is remembered, then the overview opens.

#include "app/core/sites/site.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "lib/reactive/reactive.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vo {

// The active site's active alarms as the overview counts them; none (the
// fleet's count stands) until the composition binds it.
extern const reactive::Provider<std::optional<qint64>> activeSiteAlarmCountProvider;


class SolvaneAvatar;

inline constexpr int kSiteSearchThreshold = 5;

// "3 active alarms", "1 active alarm", "All clear"; none without a known count.
std::optional<QString> siteHealthText(const std::optional<SiteHealth> &health);

// The sites whose lower-cased name or slug contains the trimmed, lower-cased search text.
SiteList filterSites(const SiteList &sites, const QString &search);

// One site: its avatar, name, health line and a selection mark.
class SiteTile final : public SolvaneControl {
    Q_OBJECT
public:
    SiteTile(const Site &site, bool selected, const std::optional<SiteHealth> &health,
             QWidget *parent = nullptr);

    const Site &site() const { return m_site; }
    bool isSelected() const { return m_selected; }
    std::optional<QString> statusText() const { return siteHealthText(m_health); }
    bool hasAlarms() const { return m_health && m_health->activeAlarms && *m_health->activeAlarms > 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Site m_site;
    bool m_selected;
    std::optional<SiteHealth> m_health;
    SolvaneAvatar *m_avatar;
    ControlAnimation m_anim;
};

// Opens a mail to the maker's support asking for access to a site.
void requestSiteAccess(reactive::Container &container);

// The full-width "Request access to a site" text button.
class SiteAccessButton final : public SolvaneControl {
    Q_OBJECT
public:
    explicit SiteAccessButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The switcher's content, shared by the dialog and the sheet. `chosen` is
// called with the tapped site's slug, or none when the dialog's close button
// (or Escape, its key) is used. Tab walks the close button, the search, the
// sites in their order and the access request.
class SiteSwitcherContent final : public ThemedWidget {
    Q_OBJECT
public:
    SiteSwitcherContent(reactive::Container &container, bool inDialog,
                        std::function<void(std::optional<QString>)> chosen, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QList<SiteTile *> tiles() const;
    bool inDialog() const { return m_inDialog; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildList();

    reactive::Container &m_container;
    bool m_inDialog;
    std::function<void(std::optional<QString>)> m_chosen;
    QString m_searchText;
    QLineEdit *m_search = nullptr;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QScrollArea *m_scroll;
    QWidget *m_header;
    QWidget *m_close = nullptr;
    QWidget *m_request = nullptr;
};

// Makes the site current, remembers it and opens the overview.
void selectSite(reactive::Container &container, const QString &slug,
                const std::function<void(const QString &)> &go);

// Shows the switcher over the anchor's window and applies the choice.
// `go` opens a location; by default the application's router does.
QCoro::Task<> showSiteSwitcher(reactive::Container &container, QWidget *anchor,
                               std::function<void(const QString &)> go = {});

} // namespace vo
