/*
 * Lays out runs of differently styled text as one wrapped paragraph and paints it. The runs are
 * joined into a single string, so lines break without regard to run borders, and runAt() maps a
 * position in that string back to its run. layout() has to come before paint(), which draws from
 * the lines and the elided text it leaves behind and draws nothing without them.
 */
#include "app/design_system/components/styled_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vo {

StyledText::StyledText() = default;
StyledText::~StyledText() = default;
StyledText::StyledText(StyledText &&) noexcept = default;
StyledText &StyledText::operator=(StyledText &&) noexcept = default;

StyledText::StyledText(std::vector<StyledRun> runs, double textScale, int maxLines)
    : m_scale(textScale), m_maxLines(maxLines)
{
    // With empty runs dropped, an empty m_runs means there is no text at all, which is what
    // layout() tests before it uses front().
    for (StyledRun &run : runs)
        if (!run.text.isEmpty())
            m_runs.push_back(std::move(run));
}

QString StyledText::plain() const
{
    QString s;
    for (const StyledRun &run : m_runs)
        s += run.text;
    return s;
}

double StyledText::naturalWidth() const
{
    double w = 0;
    for (const StyledRun &run : m_runs)
        w += QFontMetricsF(run.style.font(m_scale)).horizontalAdvance(run.text);
    return w;
}

const StyledRun &StyledText::runAt(int position) const
{
    // Needs at least one run. With runs of 5 and 3 characters, position 4 is in the first and 5 in
    // the second; positions past the end fall to the last.
    int start = 0;
    for (const StyledRun &run : m_runs) {
        start += int(run.text.size());
        if (position < start)
            return run;
    }
    return m_runs.back();
}

void StyledText::layout(double maxWidth)
{
    m_width = m_height = m_firstBaseline = m_lastBaseline = 0;
    m_lineCount = 0;
    m_exceeded = false;
    m_elided.clear();
    if (m_runs.empty()) {
        m_layout.reset();
        return;
    }
    const QString text = plain();
    m_layout = std::make_unique<QTextLayout>(text, m_runs.front().style.font(m_scale));
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const StyledRun &run : m_runs) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        range.format.setFont(run.style.font(m_scale));
        range.format.setForeground(run.color);
        formats.push_back(range);
        start += range.length;
    }
    m_layout->setFormats(formats);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    // An unbounded width becomes a finite one so large that text wraps only at forced breaks; a
    // negative width becomes 0.
    const double lineWidth = std::isfinite(maxWidth) ? std::max(0.0, maxWidth) : 1e9;
    double y = 0;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // The line past the limit is created only to learn that text is left over. It isn't
        // counted, so m_lineCount - 1 stays the last visible line. A limit of 0 or less means no
        // limit.
        if (m_maxLines > 0 && m_lineCount == m_maxLines) {
            m_exceeded = true;
            break;
        }
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        if (m_lineCount == 0)
            m_firstBaseline = line.ascent();
        m_lastBaseline = y + line.ascent();
        y += line.height();
        m_width = std::max(m_width, line.naturalTextWidth());
        ++m_lineCount;
    }
    m_layout->endLayout();
    m_height = y;
    if (m_exceeded && m_lineCount > 0) {
        const QTextLine last = m_layout->lineAt(m_lineCount - 1);
        const QFontMetricsF metrics(runAt(last.textStart()).style.font(m_scale));
        // Eliding starts from the last visible line but takes in all the text after it, so the
        // ellipsis stands for everything hidden. The whole string is measured in the style of the
        // run that starts the line.
        m_elided = metrics.elidedText(text.mid(last.textStart()), Qt::ElideRight, lineWidth);
        m_width = std::max(m_width, std::min(lineWidth, metrics.horizontalAdvance(m_elided)));
    }
}

void StyledText::paint(QPainter &painter, const QPointF &topLeft) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(m_runs.front().color);
    const int drawn = m_exceeded && !m_elided.isEmpty() ? m_lineCount - 1 : m_lineCount;
    for (int i = 0; i < drawn; ++i)
        m_layout->lineAt(i).draw(&painter, topLeft);
    if (drawn < m_lineCount) {
        const QTextLine last = m_layout->lineAt(m_lineCount - 1);
        const StyledRun &run = runAt(last.textStart());
        painter.setFont(run.style.font(m_scale));
        painter.setPen(run.color);
        // drawText() places the baseline, unlike QTextLine::draw(), which takes the layout's
        // origin, so the line's ascent is added.
        painter.drawText(topLeft + QPointF(0, last.y() + last.ascent()), m_elided);
    }
    painter.restore();
}

} // namespace vo
