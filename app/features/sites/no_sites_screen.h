#pragma once

// What a signed-in user with no site at all sees in place of the branches:
// that the account has no site, who to ask, a way to ask, and signing out.
// Nothing of a site is shown, so nothing pretends to be live.

#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>

#include <functional>

namespace vo {

class SolvaneButton;

class NoSitesScreen final : public ThemedWidget {
    Q_OBJECT
public:
    NoSitesScreen(reactive::Container &container, std::function<QCoro::Task<>()> signOut,
                  QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> runSignOut(QPointer<NoSitesScreen> self);

    std::function<QCoro::Task<>()> m_signOut;
    SolvaneButton *m_signOutButton;
    bool m_signingOut = false;
};

} // namespace vo
