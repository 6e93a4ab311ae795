#pragma once

// A dashboard's rows are its sections. The sections button says how many are
// hidden; the picker it opens lists every section with its health counts and
// shows or hides each one. The viewer owns which rows are collapsed: the
// picker only asks and tells it through callbacks, so the two never disagree.

#include "app/data/models/dashboard.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/rendering/panels/row_panel.h"

#include <QCoroTask>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vo {

using SectionCountsFor = std::function<SectionCounts(const Panel &row)>;
using IsRowCollapsed = std::function<bool(const Panel &row)>;
using SetRowCollapsed = std::function<void(const Panel &row, bool collapsed)>;

// "Sections · 2 hidden", or "Sections" when none is hidden.
QString sectionsButtonLabel(int hidden);
// "1 of 3 sections are hidden.", or "Every section is showing.".
QString sectionsSummaryText(int hidden, int total);

// The viewer's toolbar button that opens the picker.
class SectionsButton : public SolvaneControl {
    Q_OBJECT
public:
    SectionsButton(int hiddenCount, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setHiddenCount(int hiddenCount);
    int hiddenCount() const { return m_hidden; }
    QString label() const { return sectionsButtonLabel(m_hidden); }
    // The accent while sections are hidden, else the secondary text colour.
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    int m_hidden;
};

// One section of the picker: its title, counts and state; a tap toggles it.
class SectionTile : public SolvaneControl {
    Q_OBJECT
public:
    SectionTile(Panel row, bool collapsed, SectionCounts counts, std::function<void()> onTap,
                QWidget *parent = nullptr);

    const Panel &row() const { return m_row; }
    bool isCollapsed() const { return m_collapsed; }
    QString stateWord() const;
    SectionCountChips *chips() const { return m_chips; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    double stateWordWidth() const;
    void placeChips();

    Panel m_row;
    bool m_collapsed;
    SectionCounts m_counts;
    SectionCountChips *m_chips = nullptr;
};

// The picker's content, in a sheet or a dialog. It holds no collapsed state of
// its own: every rebuild asks the viewer.
class SectionsPickerContent : public ThemedWidget {
    Q_OBJECT
public:
    SectionsPickerContent(std::vector<Panel> rows, IsRowCollapsed isCollapsed, SetRowCollapsed setCollapsed,
                          SectionCountsFor countsFor, bool inDialog, QWidget *parent = nullptr);

    bool inDialog() const { return m_inDialog; }
    int hiddenCount() const;
    QList<SectionTile *> tiles() const;
    QString summaryText() const;
    // Shows every hidden section.
    void showAll();

    QSize sizeHint() const override;

private:
    void toggle(const Panel &row);
    void rebuild();

    std::vector<Panel> m_rows;
    IsRowCollapsed m_isCollapsed;
    SetRowCollapsed m_setCollapsed;
    SectionCountsFor m_countsFor;
    bool m_inDialog;
    QLabel *m_summary;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    SolvaneControl *m_showAll;
};

// Opens the picker over the context's window: a bottom sheet on a compact
// window, a dialog on wider ones. Completes when it closes.
QCoro::Task<> showSectionsPicker(QWidget *context, SectionCountsFor countsFor, IsRowCollapsed isCollapsed,
                                 SetRowCollapsed setCollapsed, std::vector<Panel> rows);

} // namespace vo
