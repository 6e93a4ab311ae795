#pragma once

// What the team's sheets share inside the feature: a page that is the modal
// body, sized by it, and the read-only row of a fact.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/themed_widget.h"

#include <QVBoxLayout>

#include <optional>

namespace vo::member_sheets {

// A sheet's page: the modal body, sized by it.
class TeamSheetPage : public ThemedWidget {
public:
    TeamSheetPage(const QString &name, QWidget *parent) : ThemedWidget(parent), m_body(new SolvaneModalBody(this))
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_body);
    }
    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override { return m_body->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_body->heightForWidth(width); }

private:
    SolvaneModalBody *m_body;
};

SolvaneSettingRow *readOnlyRow(const QString &label, const std::optional<QString> &value, const QString &key);

} // namespace vo::member_sheets
