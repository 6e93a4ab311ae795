#pragma once

// Text of the plant-health banner in one or more styles (a condition's label
// set apart inside the verdict), laid out in lines at a width.

#include "app/design_system/components/instruments/kardel_hero_state.h"

#include <QFont>
#include <QPointF>

#include <memory>
#include <vector>

class QColor;
class QPainter;
class QTextLayout;

namespace vo::hero_text {

// Text in one or more styles broken into at most maxLines lines, the last kept
// line ending with an ellipsis when the text was cut.
class SpanText {
public:
    SpanText();
    SpanText(std::vector<Span> spans, double scale, int maxLines);
    ~SpanText();

    QString plain() const;
    bool isEmpty() const { return m_spans.empty(); }

    double naturalWidth() const;

    void layout(double width);

    double height() const { return m_height; }
    int lineCount() const { return m_kept; }

    void paint(QPainter &p, const QPointF &at, const QColor &color) const;

private:
    std::vector<Span> m_spans;
    double m_scale = 1;
    int m_maxLines = 0;
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
    double m_height = 0;
    int m_kept = 0;
    bool m_cut = false;
    QString m_tail;
    QFont m_tailFont;
};

} // namespace vo::hero_text
