#include "app/design_system/components/controls/deferred_slot.h"

#include "app/design_system/components/controls/reading_order.h"

#include <QEvent>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vo {

int DeferredHeights::heightFor(const QString &key, const QString &kind, int guess) const
{
    // Seen at another width, its old height is still nearer than its kind's.
    if (const auto seen = m_byKey.constFind(key); seen != m_byKey.cend())
        return *seen;
    return m_byKind.value(kind, guess);
}

void DeferredHeights::remember(const QString &key, int height)
{
    m_byKey.insert(key, height);
}

void DeferredHeights::forgetMade()
{
    m_waiting.removeIf([](const QPointer<DeferredSlot> &slot) { return !slot || slot->isBuilt(); });
}

void DeferredHeights::rememberKind(const QString &kind, int height)
{
    if (const auto known = m_byKind.constFind(kind); known != m_byKind.cend() && *known == height)
        return;
    m_byKind.insert(kind, height);
    // Their layouts hold the old estimate until told.
    forgetMade();
    for (const QPointer<DeferredSlot> &slot : std::as_const(m_waiting))
        if (slot->kind() == kind && !m_byKey.contains(slot->key()))
            slot->updateGeometry();
}

void DeferredHeights::wait(DeferredSlot *slot)
{
    // Every rebuild of a page brings new slots: those made or gone leave.
    if (m_waiting.size() >= 64 && m_waiting.size() % 64 == 0)
        forgetMade();
    m_waiting << slot;
}

DeferredSlot::DeferredSlot(DeferredSlotInfo info, std::shared_ptr<DeferredHeights> heights, Build build,
                           QWidget *parent)
    : QWidget(parent), m_info(std::move(info)), m_heights(std::move(heights)), m_build(std::move(build))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);
    if (!m_info.accessibleName.isEmpty())
        setAccessibleName(m_info.accessibleName);
    if (m_heights)
        m_heights->wait(this);
}

int DeferredSlot::estimate(int width) const
{
    return m_heights ? m_heights->heightFor(m_info.key, m_info.kind, m_info.guess) : m_info.guess;
}

QSize DeferredSlot::sizeHint() const
{
    return m_built ? QWidget::sizeHint() : QSize(0, estimate(width()));
}

QSize DeferredSlot::minimumSizeHint() const
{
    if (!m_built)
        return QSize(0, 0);
    // A content whose height follows its width is never squeezed here: the
    // least height it could take at its narrowest (wrapped text runs tall)
    // is none it has on the page. A scroll area sizes its page to at least the
    // sum of these, so counting it would grow the page as slots are made and
    // shrink it again on every rebuild, before they are made anew: the
    // scroll position would be clamped to the shorter page and lost.
    const QSize least = QWidget::minimumSizeHint();
    return hasHeightForWidth() ? QSize(least.width(), 0) : least;
}

bool DeferredSlot::hasHeightForWidth() const
{
    return m_built ? QWidget::hasHeightForWidth() : true;
}

int DeferredSlot::heightForWidth(int width) const
{
    return m_built ? QWidget::heightForWidth(width) : estimate(width);
}

void DeferredSlot::watch(QScrollArea *area)
{
    m_area = area;
    const auto consider = [this] { considerBuilding(); };
    m_scrolled = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, consider);
    m_ranged = connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, consider);
}

bool DeferredSlot::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (!m_watching && !m_built) {
            m_watching = true;
            for (QWidget *p = parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() &&
                                                                  area->widget()->isAncestorOf(this)) {
                    watch(area);
                    break;
                }
        }
        considerBuilding();
        break;
    case QEvent::Move:
        considerBuilding();
        break;
    case QEvent::Resize:
        if (m_built && m_content)
            rememberHeight();
        considerBuilding();
        break;
    default:
        break;
    }
    return handled;
}

int DeferredSlot::rememberHeight()
{
    if (!m_heights || !m_content || !layout() || width() <= 0)
        return 0;
    // What the content asks for within its bounds, not what a layout still
    // settling gave it.
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : -1;
    const int height = h >= 0 ? h : layout()->totalSizeHint().height();
    m_heights->remember(m_info.key, height);
    return height;
}

void DeferredSlot::considerBuilding()
{
    if (m_built || !m_watching || !isVisible())
        return;
    // A slot that a layout will place waits for it, so that its content is
    // first laid out at the width it will have.
    const bool placed = testAttribute(Qt::WA_Resized);
    if (!placed && parentWidget() && parentWidget()->layout())
        return;
    QWidget *viewport = m_area ? m_area->viewport() : nullptr;
    if (!viewport || !viewport->isAncestorOf(this)) {
        build();
        return;
    }
    // Squeezed into less than its height while the page around it is still
    // being laid out, where it stands says nothing yet.
    if (!placed || height() < estimate(width()))
        return;
    const QRect here(mapTo(viewport, QPoint(0, 0)), QSize(std::max(1, width()), std::max(1, height())));
    // Half a view ahead either way, so that scrolling finds it made.
    const int margin = viewport->height() / 2;
    if (here.intersects(viewport->rect().adjusted(0, -margin, 0, margin)))
        build();
}

void DeferredSlot::build()
{
    if (m_built)
        return;
    m_built = true;
    disconnect(m_scrolled);
    disconnect(m_ranged);
    const Build make = std::exchange(m_build, Build());
    QWidget *content = make ? make() : nullptr;
    setAccessibleName(QString());
    if (!content) {
        // A slot whose content is not there is left out.
        setFocusPolicy(Qt::NoFocus);
        hide();
        updateGeometry();
        return;
    }
    m_content = content;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    content->setParent(this);
    box->addWidget(content);
    // Laid out at the slot's width, not at Qt's default one.
    if (testAttribute(Qt::WA_Resized) && width() > 0) {
        const int h = content->heightForWidth(width());
        content->resize(width(), h >= 0 ? h : content->sizeHint().height());
    }
    // A widget given a parent joins the end of its window's focus chain: the
    // content and its parts that take Tab are moved to follow the slot, where
    // the content stands on the page.
    QList<QWidget *> parts;
    if (content->focusPolicy() & Qt::TabFocus)
        parts << content;
    for (QWidget *w = content->nextInFocusChain(); w != content && content->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            parts << w;
    QWidget *previous = this;
    for (QWidget *w : parts) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    setFocusPolicy(Qt::NoFocus);
    content->show();
    if (const int height = rememberHeight(); height > 0)
        m_heights->rememberKind(m_info.kind, height);
    updateGeometry();
}

void DeferredSlot::replaceContent(QWidget *content)
{
    if (!m_built || !content || content == m_content)
        return;
    QWidget *old = m_content;
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    if (!box) {
        // The build gave nothing: the slot was left out, and now has a content.
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        show();
    }
    m_content = content;
    content->setParent(this);
    if (old)
        delete box->replaceWidget(old, content, Qt::FindDirectChildrenOnly);
    else
        box->addWidget(content);
    delete old;
    if (testAttribute(Qt::WA_Resized) && width() > 0) {
        const int h = content->heightForWidth(width());
        content->resize(width(), h >= 0 ? h : content->sizeHint().height());
    }
    content->show();
    rememberHeight();
    updateGeometry();
}

void DeferredSlot::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_built)
        return;
    build();
    const bool back = event->reason() == Qt::BacktabFocusReason;
    QWidget *to = nullptr;
    if (m_content) {
        const QList<QWidget *> stops = readingOrder(this);
        if (!stops.isEmpty())
            to = back ? stops.back() : stops.front();
    }
    if (to)
        to->setFocus(event->reason());
    else
        focusNextPrevChild(!back);
}

bool DeferredSlot::buildUpTo(QWidget *root, QWidget *target)
{
    if (!root || !target || !root->isAncestorOf(target))
        return false;
    bool made = false;
    const int targetTop = target->mapTo(root, QPoint(0, 0)).y();
    for (DeferredSlot *slot : root->findChildren<DeferredSlot *>())
        if (!slot->isBuilt() && (slot == target || slot->isAncestorOf(target) ||
                                 slot->mapTo(root, QPoint(0, 0)).y() < targetTop)) {
            slot->build();
            made = true;
        }
    return made;
}

} // namespace vo

#include "moc_deferred_slot.cpp"
