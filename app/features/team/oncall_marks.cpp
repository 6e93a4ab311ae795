/*
 * Paints the attention glyph from the theme's current colours on every repaint, in a widget fixed
 * to a square, and joins that widget at its default size to a text label that takes up the rest of
 * a row.
 */
#include "app/features/team/oncall_marks.h"

#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/icons/icon_font.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vo {

OnCallWarningMark::OnCallWarningMark(double size, QWidget *parent) : ThemedWidget(parent), m_size(size)
{
    setFixedSize(int(size), int(size));
}

void OnCallWarningMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    icons::paintIcon(p, rect(), icons::attention, m_size, colors().warningText);
}

QWidget *onCallWarningLine(const QString &text, const QString &key)
{
    // The row starts without a parent, so the caller has to put it in a layout or otherwise own
    // it.
    auto *row = new QWidget();
    row->setAccessibleName(text);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(voSpacing(row).xs));
    h->addWidget(new OnCallWarningMark(), 0, Qt::AlignTop);
    h->addWidget(new SolvaneTextLabel(text, key, &VorantisTypography::caption, &VorantisColors::warningText), 1);
    return row;
}

} // namespace vo
