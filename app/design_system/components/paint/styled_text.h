#pragma once

// Text of several runs, each in its own style and colour, laid out as one
// paragraph (a value with its arrow and limit words). Always plain text: the
// runs come from outside and are never read as markup.

#include "app/design_system/tokens/typography.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace vo {

struct StyledRun {
    QString text;
    TextStyle style;
    QColor color;
};

class StyledText {
public:
    StyledText();
    StyledText(std::vector<StyledRun> runs, double textScale, int maxLines = 0);
    ~StyledText();
    StyledText(StyledText &&) noexcept;
    StyledText &operator=(StyledText &&) noexcept;

    // Breaks into lines of at most maxWidth; the last kept line ends in "…" when cut.
    void layout(double maxWidth);

    QString plain() const;
    bool isEmpty() const { return m_runs.empty(); }
    // Width of the whole text on one line.
    double naturalWidth() const;
    double width() const { return m_width; }
    double height() const { return m_height; }
    double firstBaseline() const { return m_firstBaseline; }
    double lastBaseline() const { return m_lastBaseline; }
    int lineCount() const { return m_lineCount; }
    bool didExceedMaxLines() const { return m_exceeded; }

    void paint(QPainter &painter, const QPointF &topLeft) const;

private:
    const StyledRun &runAt(int position) const;
    void paintCutLine(QPainter &painter, const QPointF &topLeft) const;

    std::vector<StyledRun> m_runs;
    double m_scale = 1;
    int m_maxLines = 0;
    std::unique_ptr<QTextLayout> m_layout;
    double m_lineWidth = 0;
    double m_width = 0;
    double m_height = 0;
    double m_firstBaseline = 0;
    double m_lastBaseline = 0;
    int m_lineCount = 0;
    bool m_exceeded = false;
};

} // namespace vo
