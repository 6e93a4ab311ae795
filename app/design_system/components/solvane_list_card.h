#pragma once

// A tappable card with a glyph, a title of up to two lines, an optional
// subtitle and a chevron (one per dashboard on the dashboards home).

#include "app/design_system/components/control_animation.h"
#include "app/design_system/components/solvane_control.h"

namespace vo {

class SolvaneListCard : public SolvaneControl {
    Q_OBJECT
public:
    static constexpr double kRadius = 12;

    SolvaneListCard(const QString &title, char16_t leading, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    void setAccentStrip(bool strip);
    void setOnTap(std::function<void()> onTap) { setOnActivate(std::move(onTap)); }
    // The border as drawn now (animated towards the hover or press colour).
    QColor borderColor() const;
    QColor targetBorderColor() const;
    bool titleOverflows() const { return m_overflows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void interactionChanged() override;

private:
    double titleWidth(double width) const;

    QString m_title;
    QString m_subtitle;
    char16_t m_leading;
    bool m_strip = false;
    bool m_overflows = false;
    QColor m_from;
    QColor m_to;
    ControlAnimation m_anim;
};

// A header row that expands and collapses the content below it.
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

    bool hasHeightForWidth() const override { return true; }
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
