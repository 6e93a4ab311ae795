#pragma once

// The base-class hook for appearance changes: a themed widget repaints when the
// appearance changes or when it moves into another themed subtree. Widgets that
// cache pixmaps override appearanceChanged() to drop them, then call the base.
//
//   class GaugeTile : public vo::Themed<QWidget> { ... };
//   class RailButton : public vo::Themed<QAbstractButton> { ... };

#include "app/design_system/motion/ambient_motion.h"
#include "app/design_system/theme/theme_access.h"

#include <QEvent>
#include <QWidget>

#include <type_traits>

namespace vo {

// Reports an exception thrown while a widget handled an event ("paint
// <objectName>", "event <type> <objectName>").
void reportWidgetFault(std::exception_ptr error, const QWidget *widget, const QEvent *event);

template <class Base> class Themed : public Base {
public:
    // Takes whatever the Qt base class takes (a parent, window flags, ...).
    template <class... Args>
    requires std::is_constructible_v<Base, Args...>
    explicit Themed(Args &&...args) : Base(std::forward<Args>(args)...)
    {
        // A widget outside every theme (the theme was just removed) has nothing to follow.
        onAppearanceChanged(this, [this] {
            if (themeOf(this))
                appearanceChanged();
        });
    }
    Q_DISABLE_COPY_MOVE(Themed)

    const VorantisColors &colors() const { return voColors(this); }
    const VorantisSpacing &spacing() const { return voSpacing(this); }
    const VorantisTypography &typography() const { return voType(this); }
    const VorantisElevation &elevation() const { return voElevation(this); }
    const VorantisEffects &effects() const { return voEffects(this); }
    const VorantisMotion &motion() const { return voMotion(this); }
    const VorantisDataViz &dataViz() const { return voDataViz(this); }

protected:
    virtual void appearanceChanged()
    {
        this->updateGeometry();
        this->update();
    }

    // Every event of a themed widget (painting, input, layout) runs guarded:
    // an exception is reported and the event counts as handled, so a fault in
    // one widget never ends the process.
    bool event(QEvent *e) override
    {
        try {
            return dispatch(e);
        } catch (...) {
            reportWidgetFault(std::current_exception(), this, e);
            return true;
        }
    }

private:
    bool dispatch(QEvent *e)
    {
        switch (e->type()) {
        case QEvent::ParentChange:
            appearanceChanged();
            break;
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Polish:
        case QEvent::Show: {
            // Build, layout and paint: motion grants asked for here wait for the frame to end.
            FramePhase frame;
            return Base::event(e);
        }
        default:
            break;
        }
        return Base::event(e);
    }
};

using ThemedWidget = Themed<QWidget>;

} // namespace vo
