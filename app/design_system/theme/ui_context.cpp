#include "app/design_system/theme/ui_context.h"

#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QApplication>
#include <QEvent>

namespace vo {

namespace {

UiContext *&installed()
{
    static UiContext *context = nullptr;
    return context;
}

} // namespace

UiContext::UiContext() : m_clock(std::make_unique<async::AnimationClock>())
{
    m_clockSwitch =
        m_clock->onEnabledChanged([this](bool enabled) { emit animationsDisabledChanged(!enabled); });
    if (qApp)
        qApp->installEventFilter(this);
}

UiContext::~UiContext()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

UiContext &UiContext::current()
{
    if (UiContext *c = installed())
        return *c;
    // Until the application sets up its own: one for the process, kept to the end.
    static UiContext *fallback = new UiContext;
    return *fallback;
}

void UiContext::setApplicationTheme(ThemePtr theme)
{
    m_theme = theme;
    if (theme && qApp) {
        loadBundledFonts();
        QApplication::setPalette(theme->palette());
        QApplication::setFont(theme->defaultFont());
    }
    emit appearanceChanged();
}

void UiContext::setKeyboardFocusMode(bool keyboard)
{
    if (m_keyboardFocus == keyboard)
        return;
    m_keyboardFocus = keyboard;
    emit keyboardFocusModeChanged(keyboard);
}

bool UiContext::eventFilter(QObject *, QEvent *event)
{
    // Only the context in force follows input.
    if (&current() != this)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboardFocusMode(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setKeyboardFocusMode(false);
        break;
    default:
        break;
    }
    return false;
}

ScopedUiContext::ScopedUiContext() : m_context(std::make_unique<UiContext>()), m_previous(installed())
{
    installed() = m_context.get();
}

ScopedUiContext::~ScopedUiContext()
{
    installed() = m_previous;
}

} // namespace vo

#include "moc_ui_context.cpp"
