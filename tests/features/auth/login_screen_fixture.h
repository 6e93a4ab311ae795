#pragma once

// A sign-in screen in a container whose session the test drives: the session
// notifier runs over an in-memory token store, its state is set by hand, and
// the screen's session calls go to a recording fake that the test settles.

#include "app/core/config/config_providers.h"
#include "app/core/error/app_exception.h"
#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/ui_context.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"
#include "app/features/auth/auth_notifier.h"
#include "app/features/auth/login_fields.h"
#include "app/features/auth/login_screen.h"
#include "lib/async/animation_clock.h"
#include "lib/async/shared_task.h"

#include "tests/support/event_loop.h"
#include "tests/support/find_by_key.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vo::test {

class MemoryTokenStore final : public TokenStore {
public:
    QCoro::Task<std::optional<AuthTokens>> read() override;
    QCoro::Task<> save(AuthTokens) override;
    QCoro::Task<> clear() override;
};

// A sign-in service the screen never reaches (its session is the fake below).
class UnusedAuthService final : public AuthService {
public:
    QCoro::Task<PasswordLoginResult> loginWithPassword(QString, QString) override;
    QCoro::Task<AuthTokens> completeNewPassword(CognitoNewPasswordChallenge, QString) override;
    QCoro::Task<AuthTokens> refresh(QString) override;
    QCoro::Task<PasswordResetResult> confirmPasswordReset(QString, QString, QString) override;
    QCoro::Task<AuthTokens> loginWithIdp(QString, QString) override;
    QCoro::Task<> signOut() override;
};

// Records every call; the answers that return a value wait for the test.
class FakeLoginSession final : public LoginSession {
public:
    QStringList calls;
    async::Completer<InviteResult> invite;
    async::Completer<PasswordResetResult> reset;
    async::Completer<bool> resetLink;

    QCoro::Task<> loginWithPassword(QString email, QString password) override;
    QCoro::Task<> loginWithIdp(QString provider, QString hint) override;
    QCoro::Task<> loginDemo() override;
    QCoro::Task<> loginWithPasskey() override;
    QCoro::Task<> completePasskeyTotp(QString code) override;
    QCoro::Task<> cancelPasskeyTotp() override;
    QCoro::Task<> completeNewPassword(QString password) override;
    QCoro::Task<InviteResult> completeInvite(QString email, QString token, QString password) override;
    QCoro::Task<PasswordResetResult> resetPassword(QString email, QString code, QString password) override;
    QCoro::Task<bool> sendPasswordResetLink(QString email) override;
    QCoro::Task<> logout() override;
};

struct ScreenOptions {
    bool passkeys = false;
    bool testHarness = false;
    std::function<QCoro::Task<bool>(QUrl)> opener;
};

class LoginScreenTest : public ::testing::Test {
protected:
    // Outlives every widget of the test; its theme, clock and switches go with it.
    ScopedUiContext ui;

    void SetUp() override
    {
        loadBundledFonts();
        setApplicationTheme(vorantisTheme(AppearanceMode::dark));
        UiContext::current().animationClock().setManual(true);
        UiContext::current().setAnimationsDisabled(false);
    }
    void TearDown() override
    {
        screen.reset();
        window.reset();
        container.reset();
        drainEvents();
    }

    void makeContainer(const ScreenOptions &options = {});

    // The screen in a window (for focus), at the size snapshots use.
    void open(LoginLinks links = {}, const ScreenOptions &options = {},
              AppearanceMode mode = AppearanceMode::dark);

    void setSession(AuthState state)
    {
        container->notifier(authProvider).setData(std::move(state));
        flush();
    }
    void setSessionError(const QString &message,
                         AuthFailureReason reason = AuthFailureReason::unauthenticated)
    {
        container->notifier(authProvider)
            .setState(reactive::AsyncValue<AuthState>::error(
                std::make_exception_ptr(AuthException(message, reason))));
        flush();
    }
    void flush() { drainEvents(); }

    // On the screen, or on its window's overlay stack (its dialogs and snack bar).
    template <typename T = QWidget> T *key(const QString &k)
    {
        if (T *w = findByKey<T>(screen.get(), k))
            return w;
        return findByKey<T>(OverlayStack::find(screen.get()), k);
    }
    QLineEdit *edit(const QString &k) { return key<QLineEdit>(k); }
    // Shown on screen, not merely present.
    bool shown(const QString &k)
    {
        QWidget *w = key(k);
        return w && w->isVisibleTo(window.get());
    }
    QString text(const QString &k)
    {
        auto *label = key<QLabel>(k);
        return label && label->isVisibleTo(window.get()) ? label->text() : QString();
    }
    // The message on the window's snack bar, empty when none shows.
    QString snackText()
    {
        auto *host = key<SolvaneSnackHost>("solvane-snack-host");
        return host && host->isShowing() && host->isVisibleTo(window.get()) ? host->text() : QString();
    }
    // Lets every fade run to its end.
    void settleAnimations()
    {
        UiContext::current().animationClock().step(std::chrono::seconds(1));
        flush();
    }
    void type(const QString &k, const QString &t)
    {
        QLineEdit *e = edit(k);
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, t);
    }
    void enter(const QString &k)
    {
        QTest::keyClick(edit(k), Qt::Key_Return);
        flush();
    }
    void press(const QString &k)
    {
        QWidget *w = key(k);
        ASSERT_NE(w, nullptr) << k.toStdString();
        ASSERT_TRUE(w->isVisibleTo(screen.get())) << k.toStdString();
        if (auto *b = qobject_cast<SolvaneButton *>(w))
            b->activate();
        else
            QTest::mouseClick(w, Qt::LeftButton);
        flush();
    }
    bool buttonEnabled(const QString &k)
    {
        QWidget *w = key(k);
        if (auto *b = qobject_cast<SolvaneButton *>(w))
            return b->isEnabledButton();
        return w && w->isEnabled();
    }
    bool buttonLoading(const QString &k) { return key<SolvaneButton>(k)->isLoading(); }
    QString fieldError(const QString &k) { return text(k + "-error"); }

    std::vector<reactive::Override> extraOverrides; // added to the container's
    std::unique_ptr<reactive::Container> container;
    std::shared_ptr<FakeLoginSession> session;
    std::unique_ptr<QWidget> window;
    QPointer<LoginScreen> screenGuard;
    std::unique_ptr<LoginScreen> screen;
    QStringList navigations;
    QList<QUrl> opened;
};

} // namespace vo::test
