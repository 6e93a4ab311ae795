#pragma once

// The user interface's one application context: what all widgets of the
// application share. The application theme and the one appearance-change
// signal, the animation clock with its one "animations off" switch, whether
// focus highlights show (keyboard navigation), and the values attached to
// subtrees (a board's theme, a text scale, a clock, a motion budget, a nested
// surface), found from a widget up its parent chain. It also sees that what
// widgets build in a resize Qt sends while it renders the window paints.
//
// The composition sets up one for the application; until it does, and in
// tests, a default one serves. Tests that change it install their own for
// their duration with ScopedUiContext, which restores the previous one.

#include "app/design_system/theme/widget_scope.h"
#include "lib/async/animation_clock.h"

#include <QObject>

#include <memory>
#include <unordered_map>

namespace vo {

struct VorantisTheme;
using ThemePtr = std::shared_ptr<const VorantisTheme>;

// Names one kind of value attached to subtrees; the values themselves live in
// the context. Declare keys as constants next to their accessors.
template <class T> struct ScopeKey {
    const char *name;
};

class UiContext : public QObject {
    Q_OBJECT
public:
    UiContext();
    ~UiContext() override;

    // The context in force: the one installed last, else the default one.
    static UiContext &current();

    ThemePtr applicationTheme() const { return m_theme; }
    // Sets the application palette and font too; emits appearanceChanged().
    void setApplicationTheme(ThemePtr theme);
    // For changes that look like an appearance change to widgets (a subtree's
    // theme or text scale).
    void notifyAppearanceChanged() { emit appearanceChanged(); }

    async::AnimationClock &animationClock() { return *m_clock; }
    // The one switch: off stops the animation clock, and every animation
    // shows its end state at once.
    bool animationsDisabled() const { return !m_clock->isEnabled(); }
    void setAnimationsDisabled(bool disabled) { m_clock->setEnabled(!disabled); }
    // The duration to animate with: zero while animations are off.
    std::chrono::milliseconds effectiveDuration(std::chrono::milliseconds d) const
    {
        return animationsDisabled() ? std::chrono::milliseconds(0) : d;
    }

    // Focus highlights show after a key press until the next pointer press.
    bool keyboardFocusMode() const { return m_keyboardFocus; }
    void setKeyboardFocusMode(bool keyboard);

    // The values of one kind attached to subtrees.
    template <class T> WidgetScope<T> &scope(const ScopeKey<T> &key)
    {
        auto &slot = m_scopes[&key];
        if (!slot)
            slot = std::make_unique<Holder<T>>();
        return static_cast<Holder<T> &>(*slot).scope;
    }

signals:
    void appearanceChanged();
    void animationsDisabledChanged(bool disabled);
    void keyboardFocusModeChanged(bool keyboard);
    // A subtree's clock or motion budget was replaced.
    void clockChanged();
    void ambientLedgerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ScopedUiContext;
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T> struct Holder final : HolderBase {
        WidgetScope<T> scope;
    };

    ThemePtr m_theme;
    std::unique_ptr<async::AnimationClock> m_clock;
    async::AnimationClock::Subscription m_clockSwitch;
    bool m_keyboardFocus = false;
    std::unordered_map<const void *, std::unique_ptr<HolderBase>> m_scopes;
};

// Installs a context for as long as it lives (the application's, or a
// test's), then restores the one before.
class ScopedUiContext {
public:
    ScopedUiContext();
    ~ScopedUiContext();
    ScopedUiContext(const ScopedUiContext &) = delete;
    ScopedUiContext &operator=(const ScopedUiContext &) = delete;
    UiContext &context() { return *m_context; }

private:
    std::unique_ptr<UiContext> m_context;
    UiContext *m_previous;
};

} // namespace vo
