#pragma once

// The screens the route table places, one builder per screen with the values
// the route reads for it. Screens of features that are not built yet are plain
// placeholders showing their title; each feature overrides its builder.

#include "lib/router/location.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace router {
class Router;
}
namespace reactive {
class Container;
}

namespace vo {

enum class TeamTab { people, onCall, escalation };

// The extra value of a navigation to a settings page: the title of the
// section its back link returns to.
struct SettingsBackTo {
    QString title;
    bool operator==(const SettingsBackTo &) const = default;
};

// Takes a page off its own branch's stack and leaves the branch on show as it
// is: how a page that can no longer show goes without moving the user.
using LeavePage = std::function<void()>;
// The page's way back: to the branch whose screen opened it, if the user came
// straight from there, else to the page below it.
using GoBack = std::function<void()>;

class AppScreens {
public:
    // Screens read their state from `container` (none in tests of the route table).
    explicit AppScreens(reactive::Container *container = nullptr) : m_container(container) {}
    virtual ~AppScreens() = default;
    reactive::Container *container() const { return m_container; }

    virtual QWidget *commandCenter(const std::optional<QString> &commandRun);
    // A new "commandRun" for the shown overview: it stays as it is and opens the run.
    virtual void commandRunChanged(QWidget *page, const std::optional<QString> &commandRun);
    virtual QWidget *approval(const QString &challengeId);
    virtual QWidget *dashboardList();
    virtual QWidget *dashboardViewer(const QString &uid, std::optional<int> focusPanel, LeavePage leave,
                                     GoBack back);
    // The raw "show" query value; the alerts screen reads its landing filter from it.
    virtual QWidget *alertList(const std::optional<QString> &show);
    virtual QWidget *manageTeam(TeamTab tab);
    // A new query for a shown alerts or team screen: the screen stays, with its
    // scroll and what it holds, and takes the new value. `page` is what the
    // builder above returned.
    virtual void alertListShowChanged(QWidget *page, const std::optional<QString> &show);
    virtual void manageTeamTabChanged(QWidget *page, TeamTab tab);
    virtual QWidget *partnerTeam(const QString &partnerKey);
    virtual QWidget *settings(const std::optional<QString> &section, const std::optional<QString> &child,
                              const std::optional<QString> &backLabel);
    virtual QWidget *login(const router::QueryItems &query);
    virtual QWidget *splash();
    virtual QWidget *betaAccess();
    virtual QWidget *whatsNew();
    // The navigation shell around the branch container; the default shows the container alone.
    virtual QWidget *appShell(router::Router &router, QWidget *branchContainer);

private:
    reactive::Container *m_container;
};

// A screen that is not built yet: its title as plain text.
class PlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &title, const QString &detail = {}, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    void setDetail(const QString &detail);

private:
    QString m_title;
    QString m_detail;
    QLabel *m_detailLabel;
};

} // namespace vo

Q_DECLARE_METATYPE(vo::SettingsBackTo)
