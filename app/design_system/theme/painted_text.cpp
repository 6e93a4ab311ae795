/*
 * Breaks a string into lines with QTextLayout, keeps their measurements and later paints those
 * same lines. layout() must run before lines() or paint() give any output, and each call replaces
 * the previous result. When the line limit cuts the text and eliding is on, the last line is held
 * as a separate string, which lines() and paint() use in place of the laid-out one.
 */
#include "app/design_system/theme/painted_text.h"

#include "app/design_system/theme/text_scale.h"
#include "app/domain/entities/inert_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vo {

// m_text holds the result of withInertDirections(), so text(), lines() and the measurements refer
// to that and not to the caller's string.
PaintedText::PaintedText(const TextStyle &style, const QString &text, Options options)
    : m_font(style.font(options.textScale, options.boldText)), m_text(withInertDirections(text)),
      m_options(options)
{}

// Defined here because the header only forward-declares QTextLayout, and unique_ptr needs the
// complete type to delete it.
PaintedText::~PaintedText() = default;
PaintedText::PaintedText(PaintedText &&) noexcept = default;
PaintedText &PaintedText::operator=(PaintedText &&) noexcept = default;

PaintedText PaintedText::forWidget(const QWidget *widget, const TextStyle &style, const QString &text,
                                   int maxLines, bool elide)
{
    Options o;
    o.maxLines = maxLines;
    o.textScale = TextScale::of(widget);
    o.elide = elide;
    return PaintedText(style, text, o);
}

void PaintedText::layout(double maxWidth)
{
    m_layout = std::make_unique<QTextLayout>(m_text, m_font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(std::isfinite(maxWidth) ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                               : QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);

    m_width = m_height = m_firstBaseline = m_lastLineY = 0;
    m_lineCount = 0;
    m_exceeded = false;
    m_elidedLastLine.clear();

    // A line needs a finite width, so 1e9 stands for "unbounded"; a negative maxWidth becomes 0.
    const double lineWidth = std::isfinite(maxWidth) ? std::max(0.0, maxWidth) : 1e9;
    double y = 0;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // The extra line is created only to learn that text remains. With maxLines 2 and text for
        // three lines, the third createLine() is valid, m_exceeded turns true, and that line stays
        // out of m_lineCount and m_height.
        if (m_options.maxLines > 0 && m_lineCount == m_options.maxLines) {
            m_exceeded = true;
            break;
        }
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        if (m_lineCount == 0)
            m_firstBaseline = line.ascent();
        m_lastLineY = y;
        y += line.height();
        m_width = std::max(m_width, line.naturalTextWidth());
        ++m_lineCount;
    }
    m_layout->endLayout();
    m_height = y;

    if (m_exceeded && m_options.elide && m_lineCount > 0) {
        const QTextLine last = m_layout->lineAt(m_lineCount - 1);
        const QFontMetricsF metrics(m_font);
        // Elides everything from the start of the last kept line to the end of the text; that line
        // alone would normally fit and come back without an ellipsis.
        m_elidedLastLine = metrics.elidedText(m_text.mid(last.textStart()), Qt::ElideRight, lineWidth);
        // The cut line can be wider than the wrapped one it replaces: with lineWidth 100, a line
        // wrapped at 70 may elide to 96, and the width must cover that.
        m_width = std::max(m_width, std::min(lineWidth, metrics.horizontalAdvance(m_elidedLastLine)));
    }
}

double PaintedText::maxIntrinsicWidth() const
{
    // Uses its own layout, so it works before layout() has run and leaves the stored measurements
    // alone.
    QTextLayout single(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    single.setTextOption(option);
    single.beginLayout();
    QTextLine line = single.createLine();
    double w = 0;
    if (line.isValid()) {
        line.setLineWidth(1e9);
        w = line.naturalTextWidth();
    }
    single.endLayout();
    return w;
}

QStringList PaintedText::lines() const
{
    QStringList out;
    if (!m_layout)
        return out;
    for (int i = 0; i < m_lineCount; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        out << m_text.mid(line.textStart(), line.textLength());
    }
    if (!m_elidedLastLine.isEmpty() && !out.isEmpty())
        out.last() = m_elidedLastLine;
    return out;
}

void PaintedText::paint(QPainter &painter, const QPointF &topLeft, const QColor &color) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(color);
    painter.setFont(m_font);
    const int plain = m_elidedLastLine.isEmpty() ? m_lineCount : m_lineCount - 1;
    for (int i = 0; i < plain; ++i)
        m_layout->lineAt(i).draw(&painter, topLeft);
    if (!m_elidedLastLine.isEmpty()) {
        const QTextLine last = m_layout->lineAt(m_lineCount - 1);
        // drawText() places text by its baseline, while m_lastLineY is the line's top, hence the
        // added ascent.
        painter.drawText(topLeft + QPointF(0, m_lastLineY + last.ascent()), m_elidedLastLine);
    }
    painter.restore();
}

} // namespace vo
