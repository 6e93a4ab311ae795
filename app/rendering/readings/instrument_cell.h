#pragma once

// Shows an instrument in the form that fits the height its panel offers: it
// measures itself and asks the builder for that form again whenever the
// height moves it across a form boundary.

#include "app/design_system/components/instruments/instrument_reading.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/theme/themed_widget.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vo {

class InstrumentCell : public ThemedWidget {
public:
    using Builder = std::function<QWidget *(InstrumentForm form)>;

    // `tooltip` is shown on hover, as plain text; empty for none.
    InstrumentCell(InstrumentPresentation scope, QString tooltip, Builder builder, QWidget *parent = nullptr);

    // New content for the cell: the shown widget takes it through `update`
    // when it can (keeping its motion), otherwise it is built again.
    void setBuilder(QString tooltip, Builder builder, const std::function<bool(QWidget *)> &update);

    InstrumentForm form() const { return m_form; }
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild(InstrumentForm form);

    InstrumentPresentation m_scope;
    Builder m_builder;
    InstrumentForm m_form;
    bool m_built = false;
    QPointer<QWidget> m_content;
};

} // namespace vo
