#include "app/design_system/theme/ui_context.h"

#include "app/design_system/theme/vorantis_theme.h"
#include "app/design_system/tokens/font_files.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace vo {

namespace {

UiContext *&installed()
{
    static UiContext *context = nullptr;
    return context;
}

// Whenever Qt renders a part of a window (a widget painting through an opacity
// effect, a grab), it first sends the pending moves and resizes of the
// window's hidden widgets, with each receiver's updates switched off for its
// one event by the attribute alone. Children the receiver builds in that event
// take the off state from it and keep it once the attribute is cleared: they
// would never paint, though shown and reported as shown. The receiver is
// hidden and paints nothing meanwhile anyway, so it gets the event with its
// updates on. Updates switched off on purpose, by the widget or an ancestor,
// stay off.
void letUpdatesThrough(QWidget *widget)
{
    if (!widget->testAttribute(Qt::WA_UpdatesDisabled) || widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
        return;
    if (const QWidget *parent = widget->parentWidget(); parent && !parent->updatesEnabled())
        return;
    widget->setAttribute(Qt::WA_UpdatesDisabled, false);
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

bool UiContext::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched->isWidgetType())
        letUpdatesThrough(static_cast<QWidget *>(watched));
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
