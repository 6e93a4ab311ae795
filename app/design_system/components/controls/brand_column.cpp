/*
 * Builds the scrolling frame of a standalone page and the text labels that suit it. The page holds
 * a scroll area, which holds an inner widget, whose stretches centre a column of limited width.
 * The caller receives the column's empty layout and fills it.
 */
#include "app/design_system/components/controls/brand_column.h"

#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

// `page` must not have a layout yet, since Qt does not replace an existing one.
QVBoxLayout *centredBrandColumn(QWidget *page, const QString &columnKey)
{
    const auto &s = voSpacing(page);
    auto *scroll = new QScrollArea(page);
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget fill the viewport, which gives the stretches room to centre the
    // column; once the content needs more height, the pane scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(int(s.xl), int(s.xl), int(s.xl), int(s.xl));
    auto *column = new QWidget(inner);
    column->setObjectName(columnKey);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->setMaximumWidth(int(s.brandColumnMaxWidth));
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The factor of 100 against 1 on each side gives the column nearly all the width until it
    // meets its maximum; what is left over is then shared by the two stretches.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    innerLayout->addStretch(1);
    innerLayout->addLayout(centre);
    innerLayout->addStretch(1);

    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return col;
}

QLabel *centredTextLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Left to itself, QLabel would guess the format and could render a text with tags as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(style.font(TextScale::of(parent)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace vo
