/*
 * Lays out text of mixed styles as one paragraph at a given width and paints the lines that fit
 * the line limit. The spans are joined into one string and each span's font is applied to its own
 * stretch of characters, so a line can break inside a span as well as between two. layout() must
 * run before height(), lineCount() or paint(), since it fills in the kept line count, the height
 * and the shortened last line that they read.
 */
#include "app/design_system/components/instruments/hero_span_text.h"

#include "app/design_system/components/paint/solvane_paint.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace vo::hero_text {

SpanText::SpanText() = default;

SpanText::SpanText(std::vector<Span> spans, double scale, int maxLines)
    : m_spans(std::move(spans)), m_scale(scale), m_maxLines(maxLines)
{}

SpanText::~SpanText() = default;

QString SpanText::plain() const
{
    QString s;
    for (const Span &span : m_spans)
        s += span.text;
    return s;
}

double SpanText::naturalWidth() const
{
    double w = 0;
    for (const Span &span : m_spans)
        w += measureTextWidth(span.style, span.text, m_scale);
    return w;
}

void SpanText::layout(double width)
{
    m_width = width;
    m_layout = std::make_unique<QTextLayout>(plain());
    if (m_spans.empty())
        return;
    m_layout->setFont(m_spans.front().style.font(m_scale));
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Span &span : m_spans) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(span.text.size());
        range.format.setFont(span.style.font(m_scale));
        formats.push_back(range);
        start += int(span.text.size());
    }
    m_layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    m_kept = 0;
    m_cut = false;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        // The limit is checked after a further line was made, so text that ends exactly on the
        // last permitted line does not count as cut. With a limit of 2 only a valid third line
        // sets the flag; a limit of 0 or less never cuts.
        if (m_maxLines > 0 && m_kept == m_maxLines) {
            m_cut = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++m_kept;
    }
    m_layout->endLayout();
    m_height = y;
    if (m_cut && m_kept > 0) {
        const QTextLine last = m_layout->lineAt(m_kept - 1);
        const QFont font = m_spans.back().style.font(m_scale);
        m_tailFont = font;
        // All the remaining text goes in, not just the last kept line's own characters, so the
        // ellipsis also stands for the dropped lines. The result has a single font, that of the
        // last span.
        m_tail = QFontMetricsF(font).elidedText(plain().mid(last.textStart()), Qt::ElideRight, width);
    }
}

void SpanText::paint(QPainter &p, const QPointF &at, const QColor &color) const
{
    if (!m_layout || m_kept == 0)
        return;
    p.save();
    p.setPen(color);
    for (int i = 0; i < m_kept; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (m_cut && i == m_kept - 1) {
            p.setFont(m_tailFont);
            p.drawText(QPointF(at.x(), at.y() + line.y() + line.ascent()), m_tail);
        } else {
            line.draw(&p, at);
        }
    }
    p.restore();
}

} // namespace vo::hero_text
