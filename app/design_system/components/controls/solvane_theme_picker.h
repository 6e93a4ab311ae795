#pragma once

// The appearance choice: four cells, each previewing the whole application in
// miniature in that appearance, in four, two or one columns as room allows.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <limits>

namespace vo {

struct ThemePickerMetrics {
    double u = 4;
    double verticalMin = 0;     // minimum cell width, four columns
    double horizontalChrome = 0;
    double horizontalMin = 0;   // minimum cell width, two or one columns
    double gap = 8;
};
// u = xs, b = borderWidth, L the widest label, C the widest caption, K the widest caption word.
ThemePickerMetrics themePickerMetrics(double u, double b, double L, double C, double K);
int themePickerColumns(double width, const ThemePickerMetrics &m);
// The preview of the horizontal forms: (cell − chrome) clamped to 10u … 16u, height max(11/16 w, 8u).
QSizeF themePickerHorizontalPreview(double cellWidth, const ThemePickerMetrics &m);

// The miniature application of one appearance on a 160 by 100 grid.
void paintMiniatureScene(QPainter &p, const QRectF &area, const VorantisColors &colors, bool signalGlow);
// The preview of a mode: one scene, or for `system` light with a dark wedge.
void paintThemePreview(QPainter &p, const QRectF &area, AppearanceMode mode, double radius);

struct ThemeCellInfo {
    AppearanceMode mode;
    QString label;
    QString accessibleLabel;
    QString caption;
};
const QList<ThemeCellInfo> &themeCells();

class SolvaneThemeCell : public SolvaneControl {
    Q_OBJECT
public:
    SolvaneThemeCell(const ThemeCellInfo &info, QWidget *parent);
    void setSelected(bool selected);
    void setVertical(bool vertical);
    void setPreviewSize(const QSizeF &size);
    bool isSelected() const { return m_selected; }
    AppearanceMode mode() const { return m_info.mode; }
    struct Geometry {
        QRectF preview, texts, check;
        double label = 0, caption = 0; // line heights of the two texts
        double height = 0;             // the height the cell needs
    };
    // Where the parts go in a cell of that width (and height, when given).
    Geometry layoutAt(double width, bool vertical, const QSizeF &preview, double height = -1) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    ThemeCellInfo m_info;
    bool m_selected = false;
    bool m_vertical = true;
    QSizeF m_preview;
    ControlAnimation m_anim;
    KeyedPart *m_check;
    KeyedPart *m_ground = nullptr;
};

class SolvaneThemePicker : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneThemePicker(AppearanceMode selected, QWidget *parent = nullptr);

    void setSelected(AppearanceMode mode);
    void setOnChanged(std::function<void(AppearanceMode)> onChanged) { m_onChanged = std::move(onChanged); }
    AppearanceMode selected() const { return m_selected; }
    int columns() const { return m_columns; }
    ThemePickerMetrics metrics() const;
    QList<SolvaneThemeCell *> cells() const { return m_cells; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    struct Placement {
        int columns;
        double cellWidth;
        QSizeF preview;
        QList<QRectF> cells;
        double height;
    };
    Placement place(double width) const;

    AppearanceMode m_selected;
    QList<SolvaneThemeCell *> m_cells;
    std::function<void(AppearanceMode)> m_onChanged;
    int m_columns = 4;
};

} // namespace vo
