#pragma once

// The dashboard's template-variable pickers: one chip per variable a user may
// change, showing its current selection, whose menu writes a new selection
// into the dashboard's variable values. Panels and dependent option lists
// follow those values by themselves.

#include "app/data/grafana/dashboard_providers.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace vo {

class SolvaneMenu;

// The variables a user may pick, in the dashboard's order: all but constants.
std::vector<TemplateVariable> pickableVariables(const Dashboard *dashboard);

// What a chip says for a selection text: "All", one value, "a, b" or "3 selected".
QString variableValueLabel(const QString &value);

// A selection text read as a set: all values, or the chosen ones.
struct VariableSelection {
    bool all = false;
    QStringList selected;
    bool operator==(const VariableSelection &) const = default;
};
VariableSelection variableSelectionOf(const QString &value);

// The selection after picking an option: a multi-value or all-including
// variable adds or removes it (none left means all), another one takes it.
QString toggledVariableValue(const TemplateVariable &variable, const QString &option, const QString &value);

// One row of a picker's menu. A row without a value to write is disabled.
struct VariableMenuRow {
    QString label;
    bool selected = false;
    std::optional<QString> writes; // the new selection text
    bool operator==(const VariableMenuRow &) const = default;
};
// The rows for the current selection and the option list as it stands
// (options: none while not at hand).
std::vector<VariableMenuRow> variableMenuRowsFor(const TemplateVariable &variable, const QString &value,
                                                 const std::optional<QStringList> &options, bool loading,
                                                 bool failed);
// Whether the menu stays open after a pick, for further choices.
bool variableMenuStaysOpen(const TemplateVariable &variable);

// The chip of one variable; tapping it opens the menu of its options.
class VariablePicker : public SolvaneControl {
    Q_OBJECT
public:
    VariablePicker(reactive::Container &container, DashboardKey key, TemplateVariable variable,
                   QWidget *parent = nullptr);

    const TemplateVariable &variable() const { return m_variable; }
    QString value() const { return m_value; }
    QString label() const { return variableValueLabel(m_value); }
    // The open menu, if any.
    SolvaneMenu *menu() const;
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    void setValue(const QString &value);

    reactive::Container &m_container;
    DashboardKey m_key;
    TemplateVariable m_variable;
    QString m_value;
    QPointer<SolvaneMenu> m_menu;
};

// The pickers of a dashboard, wrapped onto lines; of no size without any.
class DashboardVariableBar : public ThemedWidget {
    Q_OBJECT
public:
    DashboardVariableBar(reactive::Container &container, DashboardKey key, QWidget *parent = nullptr);

    QList<VariablePicker *> pickers() const { return m_pickers; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    void setVariables(const std::vector<TemplateVariable> &variables);
    void place();

    reactive::Container &m_container;
    DashboardKey m_key;
    std::vector<TemplateVariable> m_variables;
    QList<VariablePicker *> m_pickers;
};

} // namespace vo
