/*
 * Paints a motionless arc in the theme's accent colour, inside a small fixed square.
 */
#include "app/design_system/components/controls/row_progress_circle.h"

#include <QPainter>

namespace vo {

namespace {

constexpr double kProgressStroke = 2;

} // namespace

RowProgressCircle::RowProgressCircle(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("row-progress"));
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Loading"));
}

void RowProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors().accent, kProgressStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A pen straddles its path, so half the stroke comes off each side: 16 pixels less 1 and 1
    // leaves a 14-pixel box, and the arc's outer edge stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kProgressStroke / 2, kProgressStroke / 2, -kProgressStroke / 2, -kProgressStroke / 2);
    // A still three-quarter arc: it says "working" without asking for motion.
    p.drawArc(box, 90 * 16, -270 * 16);
}

} // namespace vo

#include "moc_row_progress_circle.cpp"
