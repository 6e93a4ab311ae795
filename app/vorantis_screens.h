/*
 * Overrides the builders and change methods of AppScreens with ones that create and update the
 * feature screens. The class adds no state of its own: the container held by the base class
 * decides whether a builder makes a feature screen or a placeholder, with the splash screen as the
 * exception.
 */
#pragma once

// The application's screens: the features' screens in the places the route
// table gives them, placeholders for those not built yet.

#include "app/routing/app_screens.h"

namespace vo {

// The inherited constructor defaults the container to null, so an object made without arguments
// serves placeholders. A new builder in AppScreens keeps its placeholder until it is overridden
// here.
class VorantisScreens final : public AppScreens {
public:
    using AppScreens::AppScreens;
    QWidget *commandCenter(const std::optional<QString> &commandRun) override;
    void commandRunChanged(QWidget *page, const std::optional<QString> &commandRun) override;
    QWidget *approval(const QString &challengeId) override;
    QWidget *dashboardList() override;
    QWidget *dashboardViewer(const QString &uid, std::optional<int> focusPanel, LeavePage leave,
                             GoBack back) override;
    QWidget *alertList(const std::optional<QString> &show) override;
    void alertListShowChanged(QWidget *page, const std::optional<QString> &show) override;
    QWidget *manageTeam(TeamTab tab) override;
    void manageTeamTabChanged(QWidget *page, TeamTab tab) override;
    QWidget *partnerTeam(const QString &partnerKey) override;
    QWidget *settings(const std::optional<QString> &section, const std::optional<QString> &child,
                      const std::optional<QString> &backLabel) override;
    QWidget *login(const router::QueryItems &query) override;
    QWidget *splash() override;
    QWidget *betaAccess() override;
    QWidget *whatsNew() override;
    QWidget *appShell(router::Router &router, QWidget *branchContainer) override;
};

} // namespace vo
