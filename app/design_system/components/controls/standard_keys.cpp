/*
 * Marks widgets through dynamic properties and finds them again by those marks, so a screen's back
 * control needs no registration or shared list. The key and mouse tests only classify an event;
 * the caller decides whether to press the control the search finds.
 */
#include "app/design_system/components/controls/standard_keys.h"

#include "app/design_system/components/controls/solvane_control.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace vo {

namespace {
constexpr const char *kBack = "voBack";
constexpr const char *kShortcut = "voShortcut";
} // namespace

void markAsBack(QWidget *control)
{
    if (!control)
        return;
    control->setProperty(kBack, true);
    setAccessibleShortcut(control, QStringLiteral("Alt+Left"));
}

bool pressBack(QWidget *root)
{
    if (!root)
        return false;
    // The search covers descendants, not root itself, and takes the first usable match. The window
    // test skips controls in dialogs parented below root but shown as windows of their own.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->property(kBack).toBool() || !w->isVisible() || !w->isEnabled() || w->window() != root->window())
            continue;
        if (auto *control = qobject_cast<SolvaneControl *>(w)) {
            if (!control->isActivatable())
                continue;
            control->activate();
            return true;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            button->click();
            return true;
        }
    }
    return false;
}

bool isBackKey(const QKeyEvent *event)
{
    // The keypad flag is masked out because arrow keys may carry it; another extra modifier, as in
    // Ctrl+Alt+Left, makes it no Back.
    return event->key() == Qt::Key_Back ||
           (event->key() == Qt::Key_Left && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier);
}

bool isBackButton(const QMouseEvent *event)
{
    return event->button() == Qt::BackButton;
}

bool isRefreshKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_F5 && mods == Qt::NoModifier) ||
           (event->key() == Qt::Key_R && mods == Qt::ControlModifier) || event->key() == Qt::Key_Refresh;
}

void setAccessibleShortcut(QWidget *widget, const QString &keys)
{
    // Stores the text only; this binds no key.
    if (widget)
        widget->setProperty(kShortcut, keys);
}

} // namespace vo
