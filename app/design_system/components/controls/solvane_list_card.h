#pragma once

// A tappable card with a glyph, a title of up to two lines, an optional
// subtitle and a chevron (one per dashboard on the dashboards home).

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

namespace vo {

class SolvaneListCard : public SolvaneControl {
    Q_OBJECT
public:
    SolvaneListCard(const QString &title, char16_t leading, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    void setAccentStrip(bool strip);
    void setOnTap(std::function<void()> onTap) { setOnActivate(std::move(onTap)); }
    // The border as drawn now (animated towards the hover or press colour).
    QColor borderColor() const;
    QColor targetBorderColor() const;
    bool titleOverflows() const { return m_overflows; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void interactionChanged() override;
    void appearanceChanged() override;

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

} // namespace vo
