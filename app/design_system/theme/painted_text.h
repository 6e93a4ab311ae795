#pragma once

// Text laid out exactly as it will be painted, for measuring before layout:
// titles, buttons, pills and read-outs fit themselves with it. The same object
// paints, so what was measured is what appears.

#include "app/design_system/tokens/typography.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class QPainter;
class QTextLayout;
class QWidget;

namespace vo {

class PaintedText {
public:
    struct Options {
        int maxLines = 0;       // 0: unlimited
        double textScale = 1.0; // the subtree's text scale
        bool boldText = false;  // the platform asks for bold text
        bool elide = false;     // end the last allowed line with "…" when text is cut
    };

    PaintedText(const TextStyle &style, const QString &text, Options options);
    PaintedText(const TextStyle &style, const QString &text) : PaintedText(style, text, Options{}) {}
    ~PaintedText();
    PaintedText(PaintedText &&) noexcept;
    PaintedText &operator=(PaintedText &&) noexcept;

    // Prepared for a widget: its subtree's text scale applies.
    static PaintedText forWidget(const QWidget *widget, const TextStyle &style, const QString &text,
                                 int maxLines = 0, bool elide = false);

    // Breaks the text into lines no wider than maxWidth (left to right).
    void layout(double maxWidth = std::numeric_limits<double>::infinity());

    double width() const { return m_width; }   // the widest line
    double height() const { return m_height; } // all kept lines
    int lineCount() const { return m_lineCount; }
    bool didExceedMaxLines() const { return m_exceeded; }
    double firstBaseline() const { return m_firstBaseline; }
    // The width of the text on one unbroken line.
    double maxIntrinsicWidth() const;
    const QFont &font() const { return m_font; }
    const QString &text() const { return m_text; }
    // The text of each kept line, the last one as cut when it was.
    QStringList lines() const;

    void paint(QPainter &painter, const QPointF &topLeft, const QColor &color) const;

private:
    QFont m_font;
    QString m_text;
    Options m_options;
    std::unique_ptr<QTextLayout> m_layout;
    QString m_elidedLastLine;
    double m_lastLineY = 0;
    double m_width = 0;
    double m_height = 0;
    double m_firstBaseline = 0;
    int m_lineCount = 0;
    bool m_exceeded = false;
};

} // namespace vo
