// The parts the zones are made of besides their rows: headers, notes and the
// wrapper that opens and closes a row.
#include "app/features/alert_screens/alert_list_rows.h"

#include "app/design_system/components/alarm_cards/section_header.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

namespace vo::alert_screens {

namespace {

constexpr std::chrono::milliseconds kRevealDuration{200};

} // namespace

namespace {

double styleLine(const QWidget *w, const TextStyle &style)
{
    return textHeight(style, TextScale::of(w));
}

} // namespace

ZoneHeader::ZoneHeader(bool hasFocus, QWidget *parent) : ThemedWidget(parent), m_hasFocus(hasFocus)
{
    setObjectName(QStringLiteral("hdr-now"));
    setAccessibleRole(this, QAccessible::Heading);
    // Called although the initialiser has stored the flag already: the accessible name is set only
    // in there.
    setHasFocus(hasFocus);
    useHeightForWidth(this);
}

void ZoneHeader::setHasFocus(bool hasFocus)
{
    m_hasFocus = hasFocus;
    setAccessibleName(QStringLiteral("NOW, ") + caption());
    updateGeometry();
    update();
}

QString ZoneHeader::caption() const
{
    return m_hasFocus ? QStringLiteral("Everything else standing") : QStringLiteral("Everything standing");
}

int ZoneHeader::heightForWidth(int) const
{
    // The gap above is dropped when the flag is set. paintEvent repeats this value and the line
    // height, so a change here has to be made there as well.
    const double above = m_hasFocus ? 0 : spacing().sm;
    return int(std::ceil(
        above + std::max(styleLine(this, typography().overline), styleLine(this, typography().caption)) +
        spacing().sm));
}

QSize ZoneHeader::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void ZoneHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VorantisColors &c = colors();
    const double above = m_hasFocus ? 0 : spacing().sm;
    const double line =
        std::max(styleLine(this, typography().overline), styleLine(this, typography().caption));
    // The returned x is taken as the end of the painted label, so the caption follows it at
    // whatever width the text scale gives.
    const double x =
        paintTextLine(p, QRectF(0, above, width(), line), typography().overline, QStringLiteral("NOW"),
                      c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    paintTextLine(p, QRectF(x + spacing().sm, above, std::max(0.0, width() - x - spacing().sm), line),
                  typography().caption, caption(), c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter,
                  TextScale::of(this));
}

GroupHeader::GroupHeader(const QString &label, int count, const QString &caption, QWidget *parent)
    : ThemedWidget(parent)
{
    setAccessibleRole(this, QAccessible::Heading);
    set(label, count, caption);
    useHeightForWidth(this);
}

void GroupHeader::set(const QString &label, int count, const QString &caption)
{
    // Equal values leave early, so a rebuild that changes nothing here costs neither a new layout
    // nor a repaint.
    if (label == m_label && count == m_count && caption == m_caption)
        return;
    m_label = label;
    m_count = count;
    m_caption = caption;
    setAccessibleName(label + QStringLiteral(", ") + QString::number(count) + QStringLiteral(", ") + caption);
    updateGeometry();
    update();
}

int GroupHeader::heightForWidth(int width) const
{
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const QSizeF pill = sectionCountPillSize(*themeOf(this), m_count, scale);
    // What stands on the first line before the caption: label, gap, pill, gap. With a label of
    // 100, gaps of 8 and a pill of 24 this is 140, so a caption of 90 stays on the line at a width
    // of 230 and wraps at 229.
    const double head = textWidth(t.overline, m_label, scale) + spacing().sm + pill.width() + spacing().sm;
    const double line = std::max({styleLine(this, t.overline), pill.height(), styleLine(this, t.caption)});
    double h = line;
    // The caption wraps below when the line is full.
    if (head + textWidth(t.caption, m_caption, scale) > width)
        h += textBlockSize(t.caption, m_caption, width, 0, false, scale).height;
    return int(std::ceil(spacing().sm + h + spacing().sm));
}

QSize GroupHeader::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void GroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const QSizeF pill = sectionCountPillSize(*themeOf(this), m_count, scale);
    const double line = std::max({styleLine(this, t.overline), pill.height(), styleLine(this, t.caption)});
    const double y = spacing().sm;
    double x = paintTextLine(p, QRectF(0, y, width(), line), t.overline, m_label, c.textPrimary,
                             Qt::AlignLeft | Qt::AlignVCenter, scale);
    x += spacing().sm;
    p.save();
    p.translate(x, y + (line - pill.height()) / 2);
    paintSectionCountPill(p, pill, *themeOf(this), m_count, CountTone::neutral, scale);
    p.restore();
    x += pill.width() + spacing().sm;
    // Has to be the same test as in heightForWidth. If the two disagreed, the caption would be
    // painted below the line with no height reserved for it, or an empty strip would stay there.
    if (x + textWidth(t.caption, m_caption, scale) <= width()) {
        paintTextLine(p, QRectF(x, y, width() - x, line), t.caption, m_caption, c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, scale);
    } else {
        PaintedText caption(t.caption, m_caption, PaintedText::Options{0, scale});
        caption.layout(width());
        caption.paint(p, QPointF(0, y + line), c.textSecondary);
    }
}

DisclosureGroupHeader::DisclosureGroupHeader(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("hdr-breaches"));
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRingRadius(8);
}

// The one source of the painted text, the width in sizeHint and the spoken name: a label X with a
// count of 3 gives "X (3)".
QString DisclosureGroupHeader::text() const
{
    return m_label + QStringLiteral(" (") + QString::number(m_count) + u')';
}

void DisclosureGroupHeader::set(const QString &label, int count, bool critical, bool expanded,
                                std::function<void()> onTap)
{
    m_label = label;
    m_count = count;
    m_critical = critical;
    m_expanded = expanded;
    setOnActivate(std::move(onTap));
    // A header that is also a button: both are said.
    setAccessibleName(text() + QStringLiteral(", heading"));
    setAccessibleExpanded(this, expanded);
    update();
}

QSize DisclosureGroupHeader::sizeHint() const
{
    // The 16 is the side of the chevron that paintEvent puts after the same gap. The height below
    // never falls under the tap target, even when the text line is shorter.
    const double w = textWidth(typography().overline, text(), TextScale::of(this)) + spacing().sm + 16;
    return QSize(int(std::ceil(w)),
                 int(std::ceil(std::max(spacing().minTapTarget, styleLine(this, typography().overline)))));
}

QSize DisclosureGroupHeader::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void DisclosureGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    if (isPressed() || isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusChip,
                        withAlpha(c.textPrimary, isPressed() ? 0.08 : 0.04));
    const QColor color = m_critical ? c.alarmText : c.warningText;
    const double x = paintTextLine(p, QRectF(0, 0, width() - 24, height()), typography().overline, text(),
                                   color, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    icons::paintIcon(p, QRectF(x + spacing().sm, (height() - 16) / 2.0, 16, 16),
                     m_expanded ? icons::chevronUp : icons::chevronDown, 16, color);
}

ZoneNote::ZoneNote(const QString &text, double above, double below, bool centred, QWidget *parent)
    : ThemedWidget(parent), m_text(text), m_above(above), m_below(below), m_centred(centred)
{
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text);
    useHeightForWidth(this);
}

int ZoneNote::heightForWidth(int width) const
{
    return int(std::ceil(
        m_above + textBlockSize(typography().body, m_text, width, 0, false, TextScale::of(this)).height +
        m_below));
}

QSize ZoneNote::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void ZoneNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintedText text(typography().body, m_text, PaintedText::Options{0, TextScale::of(this)});
    text.layout(width());
    // Centres the laid-out block as a whole: a text 200 wide in a note of 300 starts at x 50.
    const double x = m_centred ? (width() - text.width()) / 2 : 0;
    text.paint(p, QPointF(x, m_above), colors().textSecondary);
}

// ---- opening and closing

DisclosureReveal::DisclosureReveal(QWidget *child, bool animate, bool closing, std::function<void()> onClosed,
                                   QWidget *parent)
    : QWidget(parent), m_child(child), m_closing(closing), m_onClosed(std::move(onClosed)),
      m_anim([this] { frame(); }, closing ? 1.0 : 0.0)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    child->setParent(this);
    child->show();
    // Only a row that opens without animation ends here. A closing row goes on even when animate
    // is false, because onClosed still has to be called once it has folded.
    if (!animate && !closing) {
        m_anim.jumpTo(1); // shown at once, for good
        return;
    }
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(m_anim.value());
    setGraphicsEffect(fade);
    // Set before animateTo and cleared by whichever path finishes the run. The check after
    // animateTo can then tell a jump that nobody finished from one whose handler has already run,
    // so onClosed is not called twice.
    m_running = true;
    m_anim.setOnFinished([this] {
        m_running = false;
        if (m_closing) {
            if (m_onClosed)
                m_onClosed();
        } else {
            // The widget owns the effect, so this deletes it, and Qt no longer has to render the
            // row through an offscreen pixmap at each repaint.
            setGraphicsEffect(nullptr);
        }
    });
    m_anim.animateTo(closing ? 0.0 : 1.0, kRevealDuration);
    // With motion off the animation jumped: finish as a run would.
    if (!m_anim.isRunning() && m_running) {
        m_running = false;
        if (m_closing) {
            // The constructor is still running, so the creator does not hold this object yet and
            // the callback waits for the event loop. The QPointer turns it into nothing if the row
            // is destroyed before then.
            QPointer<DisclosureReveal> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->m_onClosed)
                        self->m_onClosed();
                },
                Qt::QueuedConnection);
        } else {
            setGraphicsEffect(nullptr);
        }
    }
}

// Runs as the animation moves. The cast gives null while no effect is installed, and then only the
// geometry is refreshed; updateGeometry makes the parent's layout ask for the new height.
void DisclosureReveal::frame()
{
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(m_anim.value());
    updateGeometry();
}

int DisclosureReveal::heightForWidth(int width) const
{
    if (!m_child)
        return 0;
    // The child's full height times the progress: 80 px at 0.25 gives 20. The clamp keeps a value
    // outside 0 to 1 from giving a negative height or one beyond the child's.
    return int(std::ceil(heightAtWidth(m_child, width) * std::clamp(m_anim.value(), 0.0, 1.0)));
}

QSize DisclosureReveal::sizeHint() const
{
    const QSize child = m_child ? m_child->sizeHint() : QSize(0, 0);
    return QSize(child.width(), int(std::ceil(child.height() * std::clamp(m_anim.value(), 0.0, 1.0))));
}

QSize DisclosureReveal::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool DisclosureReveal::event(QEvent *e)
{
    // The wrapper has no layout of its own, so Qt sends it the child's wish for a new size as this
    // event. It is passed up as a change of the wrapper's own hint; otherwise the row would keep
    // its old height.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

// The child's geometry depends on the width alone, so animation steps, which change only the
// height, do not lay its content out again. Qt clips a child to its parent.
void DisclosureReveal::resizeEvent(QResizeEvent *)
{
    // Anchored at the top: the child keeps its full height and is cut below.
    if (m_child)
        m_child->setGeometry(0, 0, width(), heightAtWidth(m_child, width()));
}

} // namespace vo::alert_screens
