#pragma once

// The application component: the root widget under the provider container. It
// wires the outside event sources (opened push notifications, app links,
// notification taps, sign-in transitions) to navigation and shows the router's
// pages in the application theme.

#include "app/core/deep_links/navigation_target.h"
#include "app/design_system/components/controls/focus_return.h"
#include "app/routing/app_redirect.h"
#include "lib/platform/channels.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace router {
class Router;
class RouterView;
} // namespace router

namespace vo {

// Makes the target's site current (and remembers it), then goes to its location.
void navigateToTarget(reactive::Container &container, const NavigationTarget &target);

class SolvaneApp final : public QWidget {
    Q_OBJECT
public:
    // `registry` gives the app-links channel; none in tests.
    SolvaneApp(reactive::Container &container, const platform::ChannelRegistry *registry = nullptr,
               QWidget *parent = nullptr);
    ~SolvaneApp() override;

    router::Router &router() const { return *m_router; }

    void openDeepLink(const QUrl &uri);

signals:
    // The session became signed in (at start too, when restored signed in).
    void signedIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onSession(SessionStatus status);
    void afterSignIn();
    // Registers this device for push: always, or only when the permission changed.
    void registerDevice(bool onlyIfPermissionChanged);
    void onResumed();
    // Tells the window's snack bar where the user is: a message belongs to
    // the screen and the session it was shown in.
    void placeMessages();
    // What held focus in a page went away (a page left, a row rebuilt): the
    // keys go to what took its place, else to the page's first control.
    void onFocusChanged(QWidget *now);
    QWidget *focusTarget();

    reactive::Container &m_container;
    const platform::ChannelRegistry *m_registry;
    std::shared_ptr<router::Router> m_router;
    router::RouterView *m_view = nullptr;
    std::optional<SessionStatus> m_lastSession;
    int m_sessionSerial = 0; // moves with every change of the session
    std::vector<QMetaObject::Connection> m_connections;
    FocusTrail m_lastFocus;
    QPointer<QWidget> m_lastFocusPage; // the page it was on, none in the shell's own controls
    // Where each page kept alive under another had the keys: a page come back to (Back) has them there again.
    struct PageFocus {
        QPointer<QWidget> page;
        FocusTrail trail;
    };
    std::vector<PageFocus> m_pageFocus;
    FocusKeeper m_keeper;
};

} // namespace vo
