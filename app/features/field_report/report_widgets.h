#pragma once

// Small widgets the report screens share: plain-text labels, a painted glyph
// and a scroll area as tall as what it holds.

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/theme/themed_widget.h"

#include <QScrollArea>

namespace vo {

// Outside text never reads as markup.
SolvaneTextLabel *reportTextLabel(const QString &text, const QString &key,
                                  TextStyle VorantisTypography::*style, QColor VorantisColors::*color,
                                  QWidget *parent, bool wrap = true);

class ReportGlyph final : public ThemedWidget {
public:
    ReportGlyph(char16_t code, double px, QColor VorantisColors::*color, QWidget *parent);
    void setGlyph(char16_t code, QColor VorantisColors::*color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    char16_t m_code;
    double m_px;
    QColor VorantisColors::*m_color;
};

// Plain text of at most `maxLines` lines, the last cut with "…".
class ClampedText final : public ThemedWidget {
public:
    ClampedText(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                QColor VorantisColors::*color, int maxLines, QWidget *parent);
    const QString &text() const { return m_text; }
    // Whether the text was cut at the current width.
    bool isCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    TextStyle VorantisTypography::*m_style;
    QColor VorantisColors::*m_color;
    int m_maxLines;
};

// A column whose smallest height is the height its content needs at its
// width, not the height its wrapped texts would need at their narrowest: a
// scroll area then neither spreads it out nor scrolls it needlessly.
class FittedColumn : public QWidget {
public:
    explicit FittedColumn(QWidget *parent = nullptr) : QWidget(parent) {}
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};

// Exactly as tall as its widget at its width, so a column takes only the
// height it needs; it scrolls once its room is smaller.
class FittingScroll final : public Themed<QScrollArea> {
public:
    explicit FittingScroll(QWidget *parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace vo
