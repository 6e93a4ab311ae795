#pragma once

// The page of "/beta-access": this account may not use the beta build. It
// offers the production application in the browser, or signing out, which
// lifts the gate.

#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>

namespace vo {

class SolvaneButton;

// Opens an address outside the application; answers whether it could.
using BetaAccessOpener = std::function<QCoro::Task<bool>(QUrl)>;

// The platform URL launcher by default; replaced in tests.
extern const reactive::Provider<BetaAccessOpener> betaAccessOpenProvider;

class BetaAccessScreen final : public ThemedWidget {
    Q_OBJECT
public:
    // `signOut` ends the session (and with it the denial).
    BetaAccessScreen(reactive::Container &container, std::function<QCoro::Task<>()> signOut,
                     QWidget *parent = nullptr);

    bool isSigningOut() const { return m_signingOut; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setSigningOut(bool signingOut);
    static QCoro::Task<> openProduction(QPointer<BetaAccessScreen> self, reactive::Container *container);
    static QCoro::Task<> runSignOut(QPointer<BetaAccessScreen> self, std::function<QCoro::Task<>()> signOut);

    reactive::Container *m_container;
    std::function<QCoro::Task<>()> m_signOut;
    SolvaneButton *m_open;
    SolvaneButton *m_signOutButton;
    bool m_signingOut = false;
};

} // namespace vo
