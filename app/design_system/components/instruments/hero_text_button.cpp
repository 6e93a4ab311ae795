/*
 * Shows a block of styled text with a mark before it or a chevron after it, and reacts to hover
 * and press once an action is set. An owner sizes it through naturalWidth() and heightAt();
 * paintEvent() then lays the same spans out afresh at the widget's real width. Measuring and
 * painting stay in step because both read the current text scale and reserve the same markWidth().
 */
#include "app/design_system/components/instruments/hero_text_button.h"

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/hero_span_text.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace vo {

HeroTextButton::HeroTextButton(const QString &key, QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(key);
    setRingRadius(10);
}

void HeroTextButton::setContent(std::vector<hero_text::Span> spans, HeroMark mark, double markSize,
                                const QColor &color, int maxLines)
{
    m_spans = std::move(spans);
    m_mark = mark;
    m_markSize = markSize;
    m_color = color;
    m_maxLines = maxLines;
    // The cached height is keyed by width and scale alone, so new content has to drop it here, or
    // heightAt() would go on returning the old text's height.
    m_measured.reset();
    QString plain;
    for (const hero_text::Span &s : m_spans)
        plain += s.text;
    m_plain = plain;
    setAccessibleName(plain);
    syncToolTip();
    setAccessibleRole(this, isActivatable() ? QAccessible::Button : QAccessible::StaticText);
    update();
}

void HeroTextButton::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    syncToolTip();
}

void HeroTextButton::syncToolTip()
{
    // A link or an empty text gets no tip at all. The note stays in m_note meanwhile and appears
    // once later content has text and another mark.
    if (m_mark == HeroMark::link || m_plain.isEmpty()) {
        setToolTip(QString());
        return;
    }
    setToolTip(plainToolTip(m_note.isEmpty() ? m_plain : m_plain + QStringLiteral("\n") + m_note));
}

void HeroTextButton::setTappable(std::function<void()> onTap)
{
    setOnActivate(std::move(onTap));
    setAccessibleRole(this, isActivatable() ? QAccessible::Button : QAccessible::StaticText);
}

double HeroTextButton::markWidth() const
{
    // Counts the mark together with its gap to the text: at a size of 18 a link takes 18 + 4 = 22,
    // the other marks 18 + 8 = 26.
    return m_mark == HeroMark::none ? 0 : m_markSize + (m_mark == HeroMark::link ? 4 : 8);
}

double HeroTextButton::naturalWidth() const
{
    return hero_text::SpanText(m_spans, TextScale::of(this), 1).naturalWidth() + markWidth();
}

double HeroTextButton::heightAt(double width, double minHeight) const
{
    const double scale = TextScale::of(this);
    const double lineWidth = std::max(1.0, width - markWidth());
    if (!m_measured || m_measured->width != lineWidth || m_measured->scale != scale) {
        hero_text::SpanText t(m_spans, scale, m_maxLines);
        t.layout(lineWidth);
        m_measured = Measured{lineWidth, scale, t.height()};
    }
    const double h = std::max(m_measured->height, m_mark == HeroMark::none ? 0.0 : m_markSize);
    // The minimum is applied after the cache, so one stored height serves any minHeight and stays
    // right when the action is set or removed.
    return isActivatable() ? std::max(h, minHeight) : h;
}

void HeroTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isActivatable() && (isHovered() || isPressed())) {
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        withAlpha(m_color, isPressed() ? 0.16 : 0.08));
    }
    hero_text::SpanText t(m_spans, TextScale::of(this), m_maxLines);
    const double textWidth = std::max(1.0, width() - markWidth());
    t.layout(textWidth);
    const double contentH = std::max(t.height(), m_mark == HeroMark::none ? 0.0 : m_markSize);
    const double top = (height() - contentH) / 2;
    double x = 0;
    // Centres the mark on no more than the top 24 units of the text, so beside several lines it
    // stays near the first. With text 60 high and a mark of 18 it sits (24 - 18) / 2 = 3 below the
    // text's top.
    const double markTop = top + std::max(0.0, (std::min(t.height(), 24.0) - m_markSize) / 2);
    if (m_mark != HeroMark::none && m_mark != HeroMark::link) {
        const QRectF box(0, markTop, m_markSize, m_markSize);
        switch (m_mark) {
        case HeroMark::critical:
            paintSafetyGlyph(p, box, SafetySeverity::critical, true, m_color);
            break;
        case HeroMark::warning:
            paintSafetyGlyph(p, box, SafetySeverity::warning, true, m_color);
            break;
        case HeroMark::healthy:
            icons::paintIcon(p, box, icons::check, m_markSize, m_color);
            break;
        case HeroMark::stale:
            icons::paintIcon(p, box, icons::clock, m_markSize, m_color);
            break;
        case HeroMark::offline:
            icons::paintIcon(p, box, icons::offline, m_markSize, m_color);
            break;
        default:
            break;
        }
        x = markWidth();
    }
    t.paint(p, QPointF(x, top + (contentH - t.height()) / 2), m_color);
    if (m_mark == HeroMark::link) {
        // Text that wraps or is cut has a natural width beyond the widget. Capped at textWidth,
        // the chevron stays within the room markWidth() reserved for it.
        const double tw =
            std::min(textWidth, hero_text::SpanText(m_spans, TextScale::of(this), 1).naturalWidth());
        icons::paintIcon(p, QRectF(tw + 4, (height() - m_markSize) / 2, m_markSize, m_markSize),
                         icons::chevronRight, m_markSize, m_color);
    }
}

} // namespace vo
