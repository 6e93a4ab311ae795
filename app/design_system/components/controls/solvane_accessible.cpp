#include "app/design_system/components/controls/solvane_accessible.h"

#include "app/design_system/components/controls/solvane_control.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPicture>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace vo {
namespace {

constexpr const char *kRole = "voAccessibleRole";
constexpr const char *kModalTitle = "voModalTitle";

QString titleOf(const QWidget *dialog)
{
    for (const QWidget *w : dialog->findChildren<QWidget *>())
        if (const QString title = w->property(kModalTitle).toString();
            !title.isEmpty() && w->isVisibleTo(dialog))
            return title;
    for (const QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(dialog) || QAccessible::Role(w->property(kRole).toInt()) != QAccessible::Heading)
            continue;
        if (QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w)))
            if (const QString name = heading->text(QAccessible::Name).trimmed(); !name.isEmpty())
                return name;
    }
    return {};
}

class ControlAccessible : public QAccessibleWidget {
public:
    // `unnamed`: the role while the widget was given none (a plain label).
    explicit ControlAccessible(QWidget *w, QAccessible::Role unnamed = QAccessible::NoRole)
        : QAccessibleWidget(w, unnamed), m_unnamed(unnamed)
    {}

    // Read each time: a control may change what it is after its interface was made.
    QAccessible::Role role() const override
    {
        const QVariant given = widget()->property(kRole);
        return given.isValid() ? QAccessible::Role(given.toInt()) : m_unnamed;
    }

    // A label names the field it is the buddy of.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if (const auto *label = qobject_cast<const QLabel *>(widget());
            label && label->buddy() && (match & QAccessible::Labelled))
            if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(label->buddy()))
                found.append({buddy, QAccessible::Labelled});
        return found;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QWidget *w = widget();
        if (w->property("voSelectable").toBool()) {
            s.selectable = true;
            s.selected = w->property("voSelected").toBool();
        }
        if (w->property("voCheckable").toBool()) {
            s.checkable = true;
            s.checked = w->property("voChecked").toBool();
        }
        if (w->property("voExpandable").toBool()) {
            s.expandable = true;
            s.expanded = w->property("voExpanded").toBool();
            s.collapsed = !s.expanded;
        }
        if (w->property("voDisabled").toBool())
            s.disabled = true;
        if (w->property("voHidden").toBool())
            s.invisible = true;
        return withShowing(s, w);
    }

    QRect rect() const override { return accessibleWidgetRect(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property("voValue").toString();
        // A label given a role (a heading) is still named by its text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                return label->textFormat() == Qt::PlainText
                           ? label->text()
                           : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        if (t == QAccessible::Accelerator)
            return widget()->property("voShortcut").toString();
        // Without a description of its own a widget is described by its tip,
        // which is markup so that it wraps: a reader gets its text, and
        // nothing when it only repeats the name.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            const QString tip = widget()->toolTip();
            const QString plain =
                Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
            return plain == text(QAccessible::Name) ? QString() : plain;
        }
        // A dialog is named by its title, the first heading it shows.
        if (t == QAccessible::Name && role() == QAccessible::Dialog && widget()->accessibleName().isEmpty())
            return titleOf(widget());
        return QAccessibleWidget::text(t);
    }

    int childCount() const override
    {
        return widget()->property("voHidden").toBool() ? 0 : QAccessibleWidget::childCount();
    }

    // The default action (the first) does what a click does: it presses a
    // control, or toggles one that is checked or not.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const QString press = pressName(); !press.isEmpty())
            names.prepend(press);
        return names;
    }

    void doAction(const QString &name) override
    {
        if (!name.isEmpty() && name == pressName()) {
            if (auto *control = qobject_cast<SolvaneControl *>(widget()))
                control->activate();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (!name.isEmpty() && name == pressName())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QAccessible::Role m_unnamed;

    QString pressName() const
    {
        const auto *control = qobject_cast<const SolvaneControl *>(widget());
        if (!control || !control->isActivatable() || !control->isEnabled())
            return {};
        return control->property("voCheckable").toBool() || role() == QAccessible::CheckBox ||
                       role() == QAccessible::RadioButton
                   ? toggleAction()
                   : pressAction();
    }
};

// A plain container (a page, a list's rows, a scroll area's content): Qt's
// own interface for it, telling what of it shows and where, as the
// controls in it do.
class ContainerAccessible : public QAccessibleWidget {
public:
    explicit ContainerAccessible(QWidget *w)
        : QAccessibleWidget(w, w->isWindow() ? QAccessible::Window : QAccessible::Client)
    {}

    QAccessible::State state() const override { return withShowing(QAccessibleWidget::state(), widget()); }
    QRect rect() const override { return accessibleWidgetRect(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (w->property(kRole).isValid())
        return new ControlAccessible(w);
    // A label tells what of it shows, and where, as the controls around it do.
    if (const auto *label = qobject_cast<const QLabel *>(w); label && className == QLatin1String("QLabel"))
        return new ControlAccessible(w,
                                     label->pixmap().isNull() && label->picture().isNull() && !label->movie()
                                         ? QAccessible::StaticText
                                         : QAccessible::Graphic);
    // Asked last, for a widget that no more particular interface is made
    // for (a scroll area that is no text or item view among them); and the
    // main window, whose box a reader measures the others from.
    if (className == QLatin1String("QWidget") || className == QLatin1String("QScrollArea") ||
        className == QLatin1String("QAbstractScrollArea") || className == QLatin1String("QMainWindow"))
        return new ContainerAccessible(w);
    return nullptr;
}

void ensureFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setFlag(QWidget *w, const char *flag, const char *valueName, bool value)
{
    ensureFactory();
    if (!w->property(kRole).isValid())
        w->setProperty(kRole, int(QAccessible::Client));
    w->setProperty(flag, true);
    w->setProperty(valueName, value);
}

} // namespace

void installAccessibleInterfaces()
{
    ensureFactory();
}

QRect accessibleScreenRect(const QWidget *widget, const QRect &box)
{
    const QRect global(widget->mapToGlobal(box.topLeft()), box.size());
    const QWindow *window = widget->window()->windowHandle();
    const QScreen *screen = window ? window->screen() : widget->screen();
    if (!screen)
        return global;
    // A screen keeps its origin in its own pixels; what lies on it is scaled
    // from there.
    const qreal factor = window ? window->devicePixelRatio() : screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF topLeft = origin + (QPointF(global.topLeft()) - origin) * factor;
    return {topLeft.toPoint(), global.size() * factor};
}

QPoint fromAccessibleScreenPoint(const QWidget *widget, const QPoint &screenPoint)
{
    const QWindow *window = widget->window()->windowHandle();
    const QScreen *screen = window ? window->screen() : widget->screen();
    if (!screen)
        return screenPoint;
    const qreal factor = window ? window->devicePixelRatio() : screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    return (origin + (QPointF(screenPoint) - origin) / factor).toPoint();
}

QRect accessibleWidgetRect(const QWidget *widget)
{
    return widget->isVisible() ? accessibleScreenRect(widget, widget->rect()) : QRect();
}

QAccessible::State withShowing(QAccessible::State state, const QWidget *widget)
{
    if (!state.invisible && liesOutOfView(widget, widget->rect()))
        state.offscreen = true;
    return state;
}

bool liesOutOfView(const QWidget *widget, const QRect &box)
{
    if (!widget->isVisible() || widget->isWindow())
        return false;
    const QWidget *window = widget->window();
    QRect shown(widget->mapTo(window, box.topLeft()), box.size());
    // Every widget around it clips it: a viewport hides what scrolled past
    // its edges, a folded card what it holds.
    for (const QWidget *around = widget->parentWidget(); around && !shown.isEmpty();
         around = around->parentWidget()) {
        shown &= QRect(around->mapTo(window, QPoint()), around->size());
        if (around == window)
            break;
    }
    return shown.isEmpty();
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    ensureFactory();
    widget->setProperty(kRole, int(role));
    // The widget's own interface may have been made already (a label asks
    // for it as it takes its text): it is let go, so that the next question
    // gets the role given here.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<ControlAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleSelected(QWidget *widget, bool selected)
{
    setFlag(widget, "voSelectable", "voSelected", selected);
}
void setAccessibleChecked(QWidget *widget, bool checked)
{
    setFlag(widget, "voCheckable", "voChecked", checked);
}
void setAccessibleExpanded(QWidget *widget, bool expanded)
{
    setFlag(widget, "voExpandable", "voExpanded", expanded);
}
void setAccessibleDisabled(QWidget *widget, bool disabled)
{
    setFlag(widget, "voHasDisabled", "voDisabled", disabled);
}

void setAccessibleValue(QWidget *widget, const QString &value)
{
    ensureFactory();
    if (!widget->property(kRole).isValid())
        widget->setProperty(kRole, int(QAccessible::Client));
    widget->setProperty("voValue", value);
}

bool hasAccessibleRole(const QWidget *widget)
{
    return widget && widget->property(kRole).isValid();
}

void setModalTitle(QWidget *content, const QString &title)
{
    if (content)
        content->setProperty(kModalTitle, title);
}

void hideFromAccessibility(QWidget *widget)
{
    ensureFactory();
    widget->setProperty(kRole, int(QAccessible::NoRole));
    widget->setProperty("voHidden", true);
}

namespace {

AnnouncementHook &announcementHook()
{
    static AnnouncementHook hook;
    return hook;
}

} // namespace

AnnouncementHook setAnnouncementHook(AnnouncementHook hook)
{
    return std::exchange(announcementHook(), std::move(hook));
}

void announceSpokenLabel(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    if (announcementHook())
        announcementHook()(widget);
}

void setSpokenLabel(QWidget *widget, const QString &label, bool live)
{
    if (widget->accessibleName() == label)
        return;
    widget->setAccessibleName(label);
    if (live)
        announceSpokenLabel(widget);
}

} // namespace vo
