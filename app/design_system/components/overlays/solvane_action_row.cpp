/*
 * Lays out a row of action widgets that wraps to the width it is given. Measuring and placing both
 * go through layoutAt, so the height reported for a width is the one the placed actions need.
 * Adding an action, a resize or a child's layout request places them again; the first and last
 * also tell the parent that the size hint may have changed.
 */
#include "app/design_system/components/overlays/solvane_action_row.h"

#include "app/design_system/components/paint/wrap_layout.h"

#include <QEvent>

#include <cmath>

namespace vo {

namespace {

WrapLayout layoutAt(const QList<QWidget *> &actions, int width, double spacing, double runSpacing)
{
    QList<QSizeF> sizes;
    for (QWidget *a : actions)
        sizes.push_back(a->isHidden() ? QSizeF(0, 0) : QSizeF(a->sizeHint()));
    return wrapLayout(sizes, width, spacing, runSpacing, true);
}

} // namespace

SolvaneActionRow::SolvaneActionRow(const QString &key, double spacing, double runSpacing, QWidget *parent)
    : ThemedWidget(parent), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setObjectName(key);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped lines would get
    // no extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SolvaneActionRow::add(QWidget *action)
{
    action->setParent(this);
    m_actions.push_back(action);
    // setParent hides a widget, so it must be shown again before place measures it.
    action->show();
    place();
    updateGeometry();
}

QList<QWidget *> SolvaneActionRow::actions() const
{
    QList<QWidget *> out;
    for (const auto &a : m_actions)
        if (a)
            out.push_back(a);
    return out;
}

QSize SolvaneActionRow::sizeHint() const
{
    // Measured with practically unlimited width, so the preferred size is that of the unwrapped
    // row.
    const WrapLayout wrap = layoutAt(actions(), QWIDGETSIZE_MAX, m_spacing, m_runSpacing);
    return QSize(int(std::ceil(wrap.size.width())), int(std::ceil(wrap.size.height())));
}

int SolvaneActionRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(actions(), width, m_spacing, m_runSpacing).size.height()));
}

bool SolvaneActionRow::event(QEvent *e)
{
    const bool handled = ThemedWidget::event(e);
    // A button that changed its size asks its parent to lay out again.
    if (e->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return handled;
}

void SolvaneActionRow::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    place();
}

void SolvaneActionRow::place()
{
    const QList<QWidget *> all = actions();
    const WrapLayout wrap = layoutAt(all, width(), m_spacing, m_runSpacing);
    for (int i = 0; i < all.size() && i < wrap.rects.size(); ++i)
        all[i]->setGeometry(wrap.rects[i].toRect());
}

} // namespace vo

#include "moc_solvane_action_row.cpp"
