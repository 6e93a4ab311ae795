/*
 * Builds plain-text labels, paints icons and clamped text, and gives containers sizes that follow
 * their content's height at a width. The clamped text is laid out afresh for measuring, for the
 * cut check and for painting, with the same style and line limit, so the results agree at the same
 * width. The column and the scroll area derive their height hints from their current width once
 * they have one.
 */
#include "app/features/field_report/report_widgets.h"

#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vo {

SolvaneTextLabel *reportTextLabel(const QString &text, const QString &key,
                                  TextStyle VorantisTypography::*style, QColor VorantisColors::*color,
                                  QWidget *parent, bool wrap)
{
    auto *label = new SolvaneTextLabel(text, key, style, color, parent);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ReportGlyph::ReportGlyph(char16_t code, double px, QColor VorantisColors::*color, QWidget *parent)
    : ThemedWidget(parent), m_code(code), m_px(px), m_color(color)
{
    // Rounded up so that a fractional size still fits: 13.5 px gives a 14 by 14 widget, while the
    // icon is drawn at 13.5.
    setFixedSize(int(std::ceil(px)), int(std::ceil(px)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReportGlyph::setGlyph(char16_t code, QColor VorantisColors::*color)
{
    m_code = code;
    m_color = color;
    update();
}

void ReportGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    icons::paintIcon(p, QRectF(rect()), m_code, m_px, colors().*m_color);
}

ClampedText::ClampedText(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                         QColor VorantisColors::*color, int maxLines, QWidget *parent)
    : ThemedWidget(parent), m_text(text), m_style(style), m_color(color), m_maxLines(maxLines)
{
    setObjectName(key);
    // Assistive tools get the whole text, even where the painted one is cut.
    setAccessibleName(text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ClampedText::isCut() const
{
    PaintedText laid = PaintedText::forWidget(this, typography().*m_style, m_text, m_maxLines, true);
    laid.layout(width());
    return laid.didExceedMaxLines();
}

int ClampedText::heightForWidth(int width) const
{
    PaintedText laid = PaintedText::forWidget(this, typography().*m_style, m_text, m_maxLines, true);
    laid.layout(std::max(1, width));
    return int(std::ceil(laid.height()));
}

QSize ClampedText::sizeHint() const
{
    PaintedText laid = PaintedText::forWidget(this, typography().*m_style, m_text, m_maxLines, true);
    // The natural width, capped at 420: a text 300.2 wide asks for 301, one 900 wide asks for 420
    // and the height it wraps to there.
    const int w = int(std::ceil(std::min(laid.maxIntrinsicWidth(), 420.0)));
    return QSize(w, heightForWidth(w));
}

QSize ClampedText::minimumSizeHint() const
{
    // The width may shrink to nothing, but the height is what the current width needs, so this
    // hint changes as the widget is resized.
    return QSize(0, heightForWidth(std::max(1, width())));
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintedText laid = PaintedText::forWidget(this, typography().*m_style, m_text, m_maxLines, true);
    laid.layout(width());
    laid.paint(p, QPointF(0, 0), colors().*m_color);
}

QSize FittedColumn::minimumSizeHint() const
{
    // Without a layout or a width there is nothing to measure at yet, so Qt's own hint stands in.
    if (!layout() || width() <= 0)
        return QWidget::minimumSizeHint();
    return QSize(0, std::max(0, layout()->totalHeightForWidth(width())));
}

QSize FittedColumn::sizeHint() const
{
    if (!layout())
        return QWidget::sizeHint();
    const int w = width() > 0 ? width() : layout()->totalSizeHint().width();
    return QSize(layout()->totalSizeHint().width(), std::max(0, layout()->totalHeightForWidth(w)));
}

FittingScroll::FittingScroll(QWidget *parent) : Themed<QScrollArea>(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The held widget follows the viewport's width and no horizontal bar appears, so its content
    // has to wrap; what can't get narrow enough is cut off at the edge.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int FittingScroll::heightForWidth(int width) const
{
    QWidget *w = widget();
    if (!w)
        return 0;
    // QWidget::heightForWidth() gives -1 for a widget whose height doesn't depend on its width,
    // hence the size hint for those.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::max(0, h);
}

QSize FittingScroll::sizeHint() const
{
    QWidget *w = widget();
    return w ? QSize(w->sizeHint().width(), heightForWidth(std::max(1, width()))) : QSize();
}

} // namespace vo
