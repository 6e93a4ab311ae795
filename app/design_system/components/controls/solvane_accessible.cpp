#include "app/design_system/components/controls/solvane_accessible.h"

#include "app/design_system/components/controls/solvane_control.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

#include <utility>

namespace vo {
namespace {

constexpr const char *kRole = "voAccessibleRole";

class ControlAccessible : public QAccessibleWidget {
public:
    explicit ControlAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Role(w->property(kRole).toInt()))
    {}

    // Read each time: a control may change what it is after its interface was made.
    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRole).toInt()); }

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
        return s;
    }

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

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (w && w->property(kRole).isValid())
        return new ControlAccessible(w);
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
