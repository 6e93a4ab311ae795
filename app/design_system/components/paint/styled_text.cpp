/*
 * Lays runs of different style and colour out as one paragraph with a QTextLayout and paints the
 * result. layout() has to run before paint(): it fills the line metrics that the accessors return
 * and keeps the QTextLayout that paint() draws from. Lines inside the limit are drawn by the
 * layout itself; when text is left over, the last kept line is drawn by hand, run by run, so that
 * it can end in an ellipsis. Each layout() call replaces the previous result.
 */
#include "app/design_system/components/paint/styled_text.h"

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
    // Empty runs are dropped here, so a text made only of them counts as empty, and layout() then
    // leaves nothing to paint.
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
    if (m_runs.empty()) {
        m_layout.reset();
        return;
    }
    const QString text = plain();
    // The first run's font is the layout's base font. The format ranges below cover the whole text
    // without gaps, each starting where the previous one ended, counted in QString units.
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
    // An unbounded width becomes a large finite one, and a negative width becomes 0.
    const double lineWidth = std::isfinite(maxWidth) ? std::max(0.0, maxWidth) : 1e9;
    m_lineWidth = lineWidth;
    double y = 0;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // The line past the limit is created only to learn that text remains; it gets no width or
        // position and is not counted. A limit of 0 keeps all lines.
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
    if (m_exceeded && m_lineCount > 0)
        m_width = std::max(m_width, std::min(lineWidth, m_layout->lineAt(m_lineCount - 1).naturalTextWidth()));
}

void StyledText::paint(QPainter &painter, const QPointF &topLeft) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(m_runs.front().color);
    const int whole = m_exceeded ? m_lineCount - 1 : m_lineCount;
    for (int i = 0; i < whole; ++i)
        m_layout->lineAt(i).draw(&painter, topLeft);
    if (whole < m_lineCount)
        paintCutLine(painter, topLeft);
    painter.restore();
}

// The last kept line of a cut text: the rest of the text in its runs' styles
// and colours, up to the line's width, ending with "…".
void StyledText::paintCutLine(QPainter &painter, const QPointF &topLeft) const
{
    const QString ellipsis = QStringLiteral("\u2026");
    const QTextLine line = m_layout->lineAt(m_lineCount - 1);
    int offset = line.textStart();
    double x = topLeft.x();
    const double right = topLeft.x() + m_lineWidth;
    const double baseline = topLeft.y() + line.y() + line.ascent();
    int start = 0;
    for (const StyledRun &run : m_runs) {
        const int end = start + int(run.text.size());
        if (end > offset) {
            const QString piece = run.text.mid(std::max(0, offset - start));
            const QFont font = run.style.font(m_scale);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(run.color);
            const double room = right - x;
            // A run before the last is drawn whole only if an ellipsis would still fit after it.
            // With 100 of room, a piece 80 wide and an ellipsis 10 wide, the piece is drawn and 20
            // is left for the next run; with a piece 95 wide it is elided here and the line ends.
            if (&run != &m_runs.back() &&
                metrics.horizontalAdvance(piece) + metrics.horizontalAdvance(ellipsis) <= room) {
                painter.drawText(QPointF(x, baseline), piece);
                x += metrics.horizontalAdvance(piece);
            } else {
                painter.drawText(QPointF(x, baseline), metrics.elidedText(piece + ellipsis, Qt::ElideRight, room));
                break;
            }
            offset = end;
        }
        start = end;
    }
}

} // namespace vo
