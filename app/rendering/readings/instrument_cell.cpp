#include "app/rendering/readings/instrument_cell.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/theme/theme_access.h"
#include "app/rendering/readings/instrument_mapping.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace vo {

InstrumentCell::InstrumentCell(InstrumentPresentation scope, QString tooltip, Builder builder,
                               QWidget *parent)
    : ThemedWidget(parent), m_scope(scope), m_builder(std::move(builder)),
      m_form(instrumentFormOf(scope, std::numeric_limits<double>::infinity(), 1.0))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!tooltip.isEmpty())
        setToolTip(plainToolTip(tooltip));
}

void InstrumentCell::setBuilder(QString tooltip, Builder builder,
                                const std::function<bool(QWidget *)> &update)
{
    m_builder = std::move(builder);
    setToolTip(tooltip.isEmpty() ? QString() : plainToolTip(tooltip));
    if (!m_built)
        return;
    if (!m_content || !update(m_content))
        rebuild(m_form);
}

void InstrumentCell::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const InstrumentForm form = instrumentFormOf(m_scope, event->size().height(), voType(this).scale);
    if (!m_built || form != m_form)
        rebuild(form);
}

void InstrumentCell::rebuild(InstrumentForm form)
{
    m_form = form;
    m_built = true;
    if (m_content)
        delete m_content.data();
    if (!m_builder)
        return;
    // Built during a resize event: a failing builder leaves the cell empty
    // rather than letting the exception out of the event.
    QWidget *content = nullptr;
    try {
        content = m_builder(form);
    } catch (const std::exception &) {
        content = nullptr;
    }
    m_content = content;
    if (content) {
        layout()->addWidget(content);
        // Children added to a shown widget stay hidden until told.
        content->show();
        // Place it now: the layout's own pass comes after the paint that follows this resize.
        layout()->activate();
    }
}

} // namespace vo
