/*
 * Supplies the pieces stacked in the report form: a box that slides and fades its child in, the
 * safety notice, a progress line, the thumbnail picture, selectable cards and the message field.
 * Heights here follow width: wrapped text is measured at the width given, and the result is pinned
 * as a fixed or minimum height so that a short sheet scrolls rather than squeezes. The message
 * field carries the longest chain: an edit trims the text and refits the height, the resize queues
 * a scroll, and the enclosing scroll area follows. Colours are read from the theme while painting,
 * except where a child widget has to be given them.
 */
#include "app/features/field_report/field_report_composer_parts.h"

#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/features/field_report/report_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo::report_composer {

namespace {

// At progress 0 the child sits this fraction of its height below its resting place.
constexpr double kRevealRise = 0.12; // of its own height
// Counted in QString units (UTF-16), so a character outside the basic plane uses two.
constexpr int kMessageLimit = 2000;
constexpr QSize kThumbnailSize(96, 68);
constexpr char16_t kSafetyGlyph = 0xE0F9;
// Sizes the glyph and is also subtracted when the text width is worked out in resizeEvent, so both
// uses must stay in step.
constexpr double kSafetyGlyphPx = 18;
constexpr char16_t kUncheckedGlyph = 0xE13D;

} // namespace

// ---- the reveal -------------------------------------------------------------

RevealBox::RevealBox(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    // The box takes the child over, so Qt deletes it with the box. Since no layout is involved,
    // place() alone positions it.
    child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Progress outside 0 to 1 is clamped, so an overshooting animation can neither lift the child
// above its resting place nor give it an invalid opacity.
void RevealBox::setProgress(double t)
{
    m_t = std::clamp(t, 0.0, 1.0);
    place();
    setFadeOpacity(m_child, m_t);
}

// The answer leaves the slide offset out, so the surrounding form keeps still while the child
// moves. The child must be able to give a height for its width, because place() takes its height
// from nowhere else.
int RevealBox::heightForWidth(int width) const
{
    return m_child->heightForWidth(width);
}

QSize RevealBox::sizeHint() const
{
    return QSize(m_child->sizeHint().width(), heightForWidth(width()));
}

void RevealBox::resizeEvent(QResizeEvent *)
{
    place();
}

void RevealBox::place()
{
    const int h = m_child->heightForWidth(width());
    // For a child 200 high, progress 0 gives an offset of 24, progress 0.5 gives 12 and progress 1
    // gives 0. Until it arrives, the child's lower edge is clipped by the box.
    const int offset = int(std::round((1 - m_t) * kRevealRise * h));
    m_child->setGeometry(0, offset, width(), h);
}

// ---- the safety notice ------------------------------------------------------

SafetyNotice::SafetyNotice(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("field-report-safety"));
    const VorantisSpacing &s = spacing();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.md), int(s.md), int(s.md), int(s.md));
    row->setSpacing(int(s.sm));
    row->addWidget(new ReportGlyph(kSafetyGlyph, kSafetyGlyphPx, &VorantisColors::info, this), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(s.xs / 2));
    m_title = reportTextLabel(QStringLiteral("This goes to the Vorantis software team."),
                              QStringLiteral("field-report-safety-title"), &VorantisTypography::labelStrong,
                              &VorantisColors::textPrimary, this);
    m_body = reportTextLabel(
        QStringLiteral("It does NOT reach your plant. If the equipment itself is in trouble, or an alarm "
                       "needs action, tell your supervisor and use the plant’s alarm system."),
        QStringLiteral("field-report-safety-body"), &VorantisTypography::bodySmall,
        &VorantisColors::textSecondary, this);
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SafetyNotice::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Never squeezed below its wrapped text: in a short sheet the body
    // scrolls instead. The column of texts is not asked for its height at
    // its width when the sheet is short, so each text is told its own.
    const QMargins m = layout()->contentsMargins();
    // Mirrors the row built in the constructor: margins, glyph, one gap, then text. With margins
    // of 12 and a gap of 8, a width of 360 leaves 360 - 24 - 18 - 8 = 310 for the text. Changing
    // the row means changing this sum.
    const int textWidth =
        width() - m.left() - m.right() - int(std::ceil(kSafetyGlyphPx)) - layout()->spacing();
    for (QLabel *label : {m_title, m_body})
        label->setMinimumHeight(std::max(0, label->heightForWidth(textWidth)));
    // Asked only after the labels have their minimums, so the total includes them. The minimum is
    // assigned rather than only raised, so it drops again when a wider notice needs fewer lines,
    // and the comparison avoids a needless new layout pass.
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

void SafetyNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outline inside the widget, where its outer half would
    // otherwise be cut off.
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusRow,
                    withOpacity(colors().info, 0.10), withOpacity(colors().info, 0.45), elevation().hairlineWidth);
}

// ---- while the screen is read -----------------------------------------------

GatheringLine::GatheringLine(QWidget *parent) : ThemedWidget(parent)
{
    setFixedHeight(int(spacing().reportLineHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GatheringLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KardelLinePainter{0.42, 1.6, colors().accent, 0, 0.25}.paint(p, QSizeF(size()));
}

// ---- the thumbnail's picture ------------------------------------------------

ThumbPicture::ThumbPicture(const QByteArray &png, QWidget *parent) : ThemedWidget(parent)
{
    // Decoded once here rather than on each paint. Bytes that are not a readable PNG leave the
    // image null, which paintEvent checks before dividing by its size.
    m_image.loadFromData(png, "PNG");
    setFixedSize(kThumbnailSize);
    // Clicks fall through to the parent widget, so the picture does not swallow a tap meant for
    // what holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThumbPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), elevation().radiusChip, elevation().radiusChip);
    p.setClipPath(clip);
    p.fillRect(rect(), colors().canvas);
    if (m_image.isNull())
        return;
    // The larger ratio makes the picture cover the whole box, with the excess cropped. For 1920 x
    // 1080 in 96 x 68 the ratios are 0.05 and about 0.063, so it is drawn about 121 x 68 and loses
    // some 12 at each side.
    const double scale = std::max(double(width()) / m_image.width(), double(height()) / m_image.height());
    const QSizeF drawn = QSizeF(m_image.size()) * scale;
    // Centred sideways but anchored at the top, so a tall picture loses its lower part: 400 x 800
    // is drawn 96 x 192 and shows just the first 68.
    p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, 0), drawn), m_image);
}

// ---- tappable cards ---------------------------------------------------------

void TapCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

bool TapCard::hasHeightForWidth() const
{
    return layout() && layout()->hasHeightForWidth();
}

// Without a layout, or with one that has no height for width, the -1 loses to the control height,
// so a card stays tall enough to tap.
int TapCard::heightForWidth(int width) const
{
    const int h = layout() ? layout()->totalHeightForWidth(width) : -1;
    return std::max(h, int(std::ceil(spacing().controlHeight)));
}

QSize TapCard::sizeHint() const
{
    const QSize hint = layout() ? layout()->totalSizeHint() : QSize();
    return QSize(hint.width(), std::max(hint.height(), int(std::ceil(spacing().controlHeight))));
}

// A minimum width of 0 lets a narrow form shrink the card and wrap its text instead of being
// forced wider.
QSize TapCard::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(spacing().controlHeight)));
}

void TapCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = m_selected ? 1.5 : 1;
    // Inset by half the pen width, 0.75 when selected and 0.5 otherwise, so the thicker outline is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QColor fill = m_selected ? withOpacity(colors().accent, 0.10) : colors().surfaceVariant;
    // A selected card keeps its tint under the pointer. Pressed is tested before hovered when the
    // strength is picked, because a pressed card is usually hovered too.
    if (!m_selected && (isHovered() || isPressed()))
        fill = mixColor(fill, colors().textPrimary, isPressed() ? 0.08 : 0.04);
    paintRoundedBox(p, box, elevation().radiusRow, fill, m_selected ? colors().accent : colors().hairline, w);
}

// Keeps a label inside a card from taking the mouse, so hover and press reach the card itself.
void passThrough(QWidget *w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

CategoryRow::CategoryRow(const CategoryChoice &choice, QWidget *parent) : TapCard(parent)
{
    // Set before the labels are made, because their object names are built from this one.
    setObjectName(QStringLiteral("field-report-category-") + reportCategoryWire(choice.category));
    setAccessibleRole(this, QAccessible::RadioButton);
    setAccessibleName(choice.title);
    setAccessibleDescription(choice.description);
    const VorantisSpacing &s = spacing();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.md), int(s.sm + s.xs / 2), int(s.md), int(s.sm + s.xs / 2));
    row->setSpacing(int(s.md));
    m_glyph = new ReportGlyph(kUncheckedGlyph, 18, &VorantisColors::textTertiary, this);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(s.xs / 2));
    m_title = reportTextLabel(choice.title, objectName() + QStringLiteral("-title"),
                              &VorantisTypography::label, &VorantisColors::textPrimary, this);
    m_description = reportTextLabel(choice.description, objectName() + QStringLiteral("-description"),
                                    &VorantisTypography::caption, &VorantisColors::textSecondary, this);
    passThrough(m_title);
    passThrough(m_description);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
}

// Changes this row alone: selection, accessible state, glyph and title weight move together.
// Clearing the previously chosen row is up to the caller.
void CategoryRow::setChosen(bool chosen)
{
    setSelected(chosen);
    setAccessibleChecked(this, chosen);
    m_glyph->setGlyph(chosen ? kCheckedGlyph : kUncheckedGlyph,
                      chosen ? &VorantisColors::accent : &VorantisColors::textTertiary);
    QFont f = m_title->font();
    f.setWeight(chosen ? QFont::Bold : QFont::Medium);
    m_title->setFont(f);
}

// ---- the message ------------------------------------------------------------

MessageField::MessageField(QWidget *parent) : ThemedWidget(parent), m_edit(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("field-report-message"));
    m_edit->setObjectName(QStringLiteral("field-report-message-edit"));
    m_edit->setPlaceholderText(QStringLiteral("e.g. the boiler gauge reads 0 but the panel says 118"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setTabChangesFocus(true);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the transparent base colour set in restyle(), this lets the rounded box
    // painted by the field show through the editor.
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setAccessibleName(QStringLiteral("Anything you want to add? (optional)"));
    auto *layout = new QVBoxLayout(this);
    const int pad = int(spacing().sm);
    layout->setContentsMargins(pad, pad / 2, pad, pad / 2);
    layout->addWidget(m_edit);
    QObject::connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { onChanged(); });
    // Once the form has laid the moved cursor out.
    QObject::connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this,
                     [this] { QTimer::singleShot(0, this, [this] { keepInView(); }); });
    // Focus goes to the inner editor while the border is painted by this widget, so the editor's
    // focus events have to be watched.
    m_edit->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come after the layout exists, since restyle() ends in fitLines(), which reads the
    // layout's margins.
    restyle();
}

void MessageField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusRow, colors().surface,
                    focused ? colors().accent : colors().border, focused ? 1.5 : 1);
}

void MessageField::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    // Grown by a line: the form scrolls so that the field stays whole in
    // view, once the form itself has grown with it.
    QTimer::singleShot(0, this, [this] { keepInView(); });
}

// While the user writes, the field is kept whole in the form's view.
void MessageField::keepInView()
{
    // The scroll area is looked up on first use, when the field has been placed in its form, and
    // then remembered. That also means the range signal is connected just once.
    if (!m_area) {
        for (QWidget *up = parentWidget(); up && !m_area; up = up->parentWidget())
            m_area = qobject_cast<QScrollArea *>(up);
        if (!m_area)
            return;
        // The form grows a moment after the field did: follow it then too.
        QObject::connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                         [this] { keepInView(); });
    }
    // Without the focus test, a resize or a change of scroll range would pull the form to this
    // field while the user is reading elsewhere.
    if (m_edit->hasFocus())
        m_area->ensureWidgetVisible(this, 0, 0);
}

void MessageField::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

bool MessageField::eventFilter(QObject *watched, QEvent *e)
{
    // The border follows the field's focus.
    if (watched == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    // The event is passed on, so the editor still handles its own focus change.
    return ThemedWidget::eventFilter(watched, e);
}

// Ends by refitting, because a new font changes the line height that the fixed height is computed
// from.
void MessageField::restyle()
{
    m_edit->setFont(typography().body.font());
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, colors().textPrimary);
    pal.setColor(QPalette::PlaceholderText, colors().textTertiary);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    fitLines();
}

void MessageField::onChanged()
{
    const QString text = m_edit->toPlainText();
    if (text.size() > kMessageLimit) {
        // setPlainText() would emit textChanged and enter this function again.
        const QSignalBlocker quiet(m_edit);
        QTextCursor cursor = m_edit->textCursor();
        // Replacing the text sends the cursor to the start, so its place is saved first. The cut
        // is made at the end of the text: typing at 500 in a full field drops the last character
        // and leaves the cursor at 501, while a paste ending at 2020 puts it at 2000.
        const int at = std::min(cursor.position(), kMessageLimit);
        m_edit->setPlainText(text.left(kMessageLimit));
        cursor = m_edit->textCursor();
        cursor.setPosition(at);
        m_edit->setTextCursor(cursor);
    }
    fitLines();
}

void MessageField::fitLines()
{
    const QFontMetricsF fm(m_edit->font());
    int lines = 0;
    // Counts wrapped lines, not just paragraphs. An empty block, or one not laid out yet, still
    // counts as one.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // One line still gets the height of two, and from the fifth on the editor scrolls inside. With
    // a line spacing of 20, three lines give 60 plus the margins and 2 spare pixels.
    lines = std::clamp(lines, 2, 4);
    const int margins = int(m_edit->document()->documentMargin() * 2) + layout()->contentsMargins().top() +
                        layout()->contentsMargins().bottom();
    const int h = int(std::ceil(lines * fm.lineSpacing())) + margins + 2;
    // Acts just when the height differs, so ordinary typing within a line causes no new layout. A
    // real change leads to resizeEvent(), which queues keepInView().
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
}

} // namespace vo::report_composer
