#pragma once

// One pen of the full-screen pen rack: its colour disc, short name and latest
// reading. A tap hides or shows the pen; a hidden pen's chip is dimmed, its
// disc hollow and its reading in the tertiary ink.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/vorantis_theme.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace vo {

struct RecorderSeries;

struct RecorderPenChipPaint {
    ThemePtr theme;
    QString label; // the pen's short name
    QString value; // the pen's latest reading
    QColor penColor;
    QColor valueColor;
    bool hidden = false;
    bool hovered = false;
    double textScale = 1;

    static RecorderPenChipPaint of(const RecorderSeries &pen, bool hidden, ThemePtr theme);
};

struct RecorderPenChipLook {
    QColor discBorder;
    QColor discFill; // invalid: hollow
    QColor label;
    QColor value;
    QColor hoverFill; // invalid: none
    double opacity = 1;
};

RecorderPenChipLook recorderPenChipLook(const RecorderPenChipPaint &ctx);
QSizeF recorderPenChipSize(const RecorderPenChipPaint &ctx);
// Paints the chip into a box of recorderPenChipSize at the painter's origin.
void paintRecorderPenChip(QPainter &p, const RecorderPenChipPaint &ctx);

class RecorderPenChip : public SolvaneControl {
    Q_OBJECT
public:
    explicit RecorderPenChip(QWidget *parent = nullptr);

    void setPen(const RecorderSeries &pen, bool hidden);
    void setOnTap(std::function<void()> onTap);
    bool isPenHidden() const { return m_hidden; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    RecorderPenChipPaint paintContext() const;

    QString m_label;
    QString m_value;
    QColor m_penColor;
    QColor m_valueColor;
    bool m_hidden = false;
};

} // namespace vo
