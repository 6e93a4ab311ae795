#pragma once

// A header row that expands and collapses a block of content below it with a
// turning chevron; the content stays while it animates closed.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

namespace vo {

class SolvaneDiscloseRow : public ThemedWidget {
    Q_OBJECT
public:
    SolvaneDiscloseRow(const QString &label, QWidget *content, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    bool isExpanded() const { return m_expanded; }
    bool isCollapsing() const { return m_collapsing; }
    SolvaneControl *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    // Whether the content is in the tree (shown, or animating closed).
    bool contentMounted() const;
    double chevronTurn() const { return m_turn.value(); }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    double bodyHeight(double width) const;
    void applyContentState();

    QString m_label;
    bool m_expanded = false;
    bool m_collapsing = false;
    std::function<void(bool)> m_onChanged;
    SolvaneControl *m_header;
    QWidget *m_body;
    QWidget *m_content;
    ControlAnimation m_turn;
    ControlAnimation m_size;
};

} // namespace vo
