/*
 * Runs the page on which marks are drawn over a picture. The canvas turns left-button events into
 * begin, extend and commit calls on the annotator, which converts the points to picture pixels and
 * holds the unfinished gesture apart from the committed marks. Painting reads both back from the
 * annotator, so the canvas keeps no drawing state. Changes to the tool or the marks end in sync,
 * which brings the buttons, the spoken description and the canvas into line. The marks leave the
 * page only as the modal's result.
 */
#include "app/features/field_report/report_annotator.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kBackGlyph = 0xE1B2;
constexpr char16_t kCircleGlyph = 0xE1F9;
constexpr char16_t kHideGlyph = 0xE0BB;
constexpr char16_t kUndoGlyph = 0xE048;
constexpr char16_t kClearGlyph = 0xE18E;

} // namespace

ToolButtonLook toolButtonLook(ToolButtonState state, const VorantisColors &c)
{
    switch (state) {
    case ToolButtonState::selected:
        return {c.accent, withOpacity(c.accent, 0.12), c.accent, 1.5};
    case ToolButtonState::enabled:
        return {c.textSecondary, c.surface, c.hairline, 1};
    case ToolButtonState::disabled:
        break;
    }
    // Reached for the disabled state, and for a value outside the enumerators, so the function
    // returns a look in every case.
    return {c.textTertiary, c.surface, c.hairline, 1};
}

QString markupDescription(const ReportMarkup &markup)
{
    const int circles = markup.circles();
    const int hidden = markup.redactions();
    if (circles == 0 && hidden == 0)
        return QStringLiteral("Nothing marked yet");
    // Only kinds that occur become parts, so the separator never stands alone: one circle and
    // three areas give "1 circle, 3 areas hidden", one area alone gives "1 area hidden".
    QStringList parts;
    if (circles > 0)
        parts << (circles == 1 ? QStringLiteral("1 circle") : QStringLiteral("%1 circles").arg(circles));
    if (hidden > 0)
        parts << (hidden == 1 ? QStringLiteral("1 area hidden")
                              : QStringLiteral("%1 areas hidden").arg(hidden));
    return parts.join(QStringLiteral(", "));
}

void paintMarkupCanvas(QPainter &p, const MarkupCanvasPaint &ctx)
{
    if (!ctx.picture || ctx.picture->isNull() || !ctx.markup)
        return;
    const QSizeF picture(ctx.picture->size());
    const FittedFrame fit = fittedFrame(picture, ctx.canvas);
    // A canvas without a usable area gives an empty frame, and there is nothing to draw or scale
    // into.
    if (fit.frame.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fit.frame, *ctx.picture);
    // A pen of width 0 is cosmetic in Qt: one device pixel wide under any scaling.
    QPen hairline(ctx.frameColor, 0);
    p.setPen(hairline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(fit.frame);
    // The clip is set while the painter still works in canvas coordinates; it cuts off marks that
    // run past the picture's edge.
    p.setClipRect(fit.frame);
    // From here the painter takes picture pixels. With the frame at (0, 75) and a scale of 0.5,
    // picture point (200, 100) lands on canvas point (100, 125). Translating after scaling would
    // shrink the offset too.
    p.translate(fit.frame.topLeft());
    p.scale(fit.scale, fit.scale);
    // The stroke width comes from the picture's width, not the canvas's, and is scaled with the
    // marks, so its proportion to the picture stays the same at any window size.
    paintMarks(p, *ctx.markup, ctx.circleColor, markStrokeWidth(picture.width()), ctx.pending);
    p.restore();
}

// One tool: an 18-pixel glyph and a one-line label, at least 48 high and wide.
// The two drawing tools are a choice of one (a screen reader says which one
// is on); the actions are plain buttons.
class AnnotatorToolButton final : public SolvaneControl {
public:
    AnnotatorToolButton(const QString &key, char16_t glyph, const QString &label, QWidget *parent,
                        bool toggle = false)
        : SolvaneControl(parent), m_glyph(glyph), m_label(label), m_toggle(toggle)
    {
        setObjectName(key);
        setAccessibleRole(this, toggle ? QAccessible::RadioButton : QAccessible::Button);
        setAccessibleName(label);
    }
    void setState(ToolButtonState state)
    {
        // The state only drives the look and what a screen reader hears. It does not stop
        // activation; sync does that by taking the handler away.
        m_state = state;
        if (m_toggle)
            setAccessibleChecked(this, state == ToolButtonState::selected);
        setAccessibleDisabled(this, state == ToolButtonState::disabled);
        update();
    }
    ToolButtonState state() const { return m_state; }
    QSize sizeHint() const override
    {
        const double side = spacing().controlHeight;
        // Icon, gap, label and a margin on both sides. With a gap of 8, a margin of 16 and a label
        // 40 wide this is 18 + 8 + 40 + 32 = 98.
        const double w = 18 + spacing().sm + textWidth(typography().label, m_label) + 2 * spacing().md;
        return QSize(int(std::ceil(std::max(side, w))), int(std::ceil(side)));
    }
    QSize minimumSizeHint() const override
    {
        // Narrower than the size hint on purpose of layout: a tight row may squeeze a button down
        // to a square, and painting then gives the label less room.
        const int side = int(std::ceil(spacing().controlHeight));
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ToolButtonLook look = toolButtonLook(m_state, colors());
        const double bw = look.borderWidth;
        // Inset by half the border width, 0.75 for the selected look's 1.5, which leaves room for
        // an outline centred on the box's edge.
        paintRoundedBox(p, QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2),
                        elevation().radiusControl, look.fill, look.border, bw);
        const double labelWidth =
            m_label.isEmpty() ? 0 : spacing().sm + textWidth(typography().label, m_label);
        // Icon and label are centred as one group, limited to the width less a gap on both sides.
        // With a gap of 8 and a label 40 wide, a button 100 wide has a group of 66 starting at 17;
        // at 60 wide the group is cut to 44, starts at 8 and leaves the label 18.
        const double content = std::min(double(width()) - 2 * spacing().sm, 18 + labelWidth);
        double left = (width() - content) / 2;
        icons::paintIcon(p, QRectF(left, (height() - 18) / 2.0, 18, 18), m_glyph, 18, look.foreground);
        if (m_label.isEmpty())
            return;
        left += 18 + spacing().sm;
        paintTextLine(p, QRectF(left, 0, std::max(0.0, width() - left - spacing().sm), height()),
                      typography().label, m_label, look.foreground);
    }

private:
    char16_t m_glyph;
    QString m_label;
    bool m_toggle;
    ToolButtonState m_state = ToolButtonState::enabled;
};

// Where the marks are drawn; it takes every pointer event in its area.
class MarkupCanvas final : public ThemedWidget {
public:
    explicit MarkupCanvas(ReportAnnotator *owner) : ThemedWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("report-annotator-canvas"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::CrossCursor);
        setAccessibleRole(this, QAccessible::Graphic);
        setAccessibleName(QStringLiteral("Picture of the screen"));
    }
    // What is marked on the picture, in words.
    void describe(const ReportMarkup &marks)
    {
        // Setting the description notifies assistive technology, so an unchanged text is not set
        // again when sync runs for a mere tool change.
        const QString text = markupDescription(marks);
        if (accessibleDescription() != text)
            setAccessibleDescription(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ReportMarkup &marks = m_owner->markup();
        paintMarkupCanvas(p, {&m_owner->picture(), QSizeF(size()), &marks, m_owner->pendingMark(),
                              colors().accent, colors().hairline});
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Other buttons start no stroke, yet the event is not ignored and so does not travel on to
        // the parent widget.
        if (e->button() != Qt::LeftButton)
            return;
        m_owner->beginStroke(e->position());
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A move event carries no button of its own; the set of held buttons tells whether this is
        // a drag.
        if (e->buttons() & Qt::LeftButton)
            m_owner->extendStroke(e->position());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // On release the button is already gone from the held set, so the event's own button is
        // asked.
        if (e->button() == Qt::LeftButton)
            m_owner->commitStroke();
        e->accept();
    }

private:
    // Also the parent widget, which owns the canvas and therefore outlives its use of this
    // pointer.
    ReportAnnotator *m_owner;
};

ReportAnnotator::ReportAnnotator(QImage picture, ReportMarkup start, QWidget *parent)
    : ThemedWidget(parent), m_picture(std::move(picture)), m_markup(std::move(start))
{
    setObjectName(QStringLiteral("report-annotator"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors().background);
    setPalette(pal);
    const VorantisSpacing &s = spacing();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(int(s.sm), int(s.sm), int(s.md), int(s.sm));
    bar->setSpacing(int(s.sm));
    auto *back =
        new AnnotatorToolButton(QStringLiteral("report-annotator-back"), kBackGlyph, QString(), this);
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setFixedSize(int(s.controlHeight), int(s.controlHeight));
    // Closes without a result, which is how the caller tells "Back" from "Done".
    back->setOnActivate([this] { closeModal(this); });
    bar->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(int(s.xs / 2));
    auto *title = new SolvaneTextLabel(QStringLiteral("Mark it up"), QStringLiteral("report-annotator-title"),
                                       &VorantisTypography::title, &VorantisColors::textPrimary, this);
    setAccessibleRole(title, QAccessible::Heading);
    auto *hint = new SolvaneTextLabel(
        QStringLiteral("Circle what is wrong. Hidden areas are ERASED from the picture, not covered."),
        QStringLiteral("report-annotator-hint"), &VorantisTypography::caption, &VorantisColors::textSecondary,
        this);
    hint->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(hint);
    bar->addLayout(titles, 1);
    m_done = new SolvaneButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("report-annotator-done"));
    m_done->setLarge(true);
    // The marks are copied at the moment of the press, so the result holds everything committed up
    // to then. An empty markup is still a result: it says that all marks were removed.
    m_done->setOnPressed([this] { closeModal(this, QVariant::fromValue(m_markup)); });
    bar->addWidget(m_done, 0, Qt::AlignTop);
    column->addLayout(bar);

    auto *canvasHost = new QVBoxLayout;
    const int pad = int(s.sm);
    canvasHost->setContentsMargins(pad, pad, pad, pad);
    m_canvas = new MarkupCanvas(this);
    canvasHost->addWidget(m_canvas);
    column->addLayout(canvasHost, 1);

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(pad, pad, pad, pad);
    tools->setSpacing(int(s.sm));
    m_circle = new AnnotatorToolButton(QStringLiteral("report-annotator-circle"), kCircleGlyph,
                                       QStringLiteral("Circle"), this, true);
    m_circle->setAccessibleDescription(QStringLiteral("Draw around what is wrong"));
    m_hide = new AnnotatorToolButton(QStringLiteral("report-annotator-hide"), kHideGlyph,
                                     QStringLiteral("Hide"), this, true);
    m_hide->setAccessibleDescription(QStringLiteral("Drag over an area to erase it from the picture"));
    m_undo = new AnnotatorToolButton(QStringLiteral("report-annotator-undo"), kUndoGlyph,
                                     QStringLiteral("Undo"), this);
    m_clear = new AnnotatorToolButton(QStringLiteral("report-annotator-clear"), kClearGlyph,
                                      QStringLiteral("Clear"), this);
    m_circle->setOnActivate([this] { setTool(MarkupTool::circle); });
    m_hide->setOnActivate([this] { setTool(MarkupTool::redact); });
    m_undo->setOnActivate([this] { undo(); });
    m_clear->setOnActivate([this] { clear(); });
    tools->addWidget(m_circle, 1);
    tools->addWidget(m_hide, 1);
    tools->addWidget(m_undo, 0);
    tools->addWidget(m_clear, 0);
    column->addLayout(tools);
    // Must stay last: sync uses the canvas and all four tool buttons, and gives undo and clear the
    // state that fits the marks the page started with.
    sync();
}

ReportAnnotator::~ReportAnnotator() = default;

void ReportAnnotator::setTool(MarkupTool tool)
{
    m_tool = tool;
    sync();
}

void ReportAnnotator::undo()
{
    if (m_markup.marks.empty())
        return;
    // Removes the newest mark of either kind, including marks the page was opened with.
    ReportMarkup next = m_markup;
    next.marks.pop_back();
    m_markup = std::move(next);
    sync();
}

void ReportAnnotator::clear()
{
    // No copy is kept, so undo cannot bring the cleared marks back.
    m_markup = ReportMarkup{};
    sync();
}

QPointF ReportAnnotator::toPicture(const QPointF &canvasPoint) const
{
    // Uses the same picture and canvas sizes as painting does, so a mark appears under the
    // pointer. Being stored in picture pixels, it stays on the same detail when the window is
    // resized.
    return canvasToPicture(canvasPoint, QSizeF(m_picture.size()), QSizeF(m_canvas->size()));
}

void ReportAnnotator::beginStroke(const QPointF &at)
{
    const QPointF p = toPicture(at);
    if (m_tool == MarkupTool::circle) {
        m_stroke = {p};
    } else {
        // The pressed corner is kept apart from the rectangle, because normalizing during the drag
        // may make it any of the four corners.
        m_anchor = p;
        m_rect = QRectF(p, QSizeF(0, 0));
    }
    m_canvas->update();
}

void ReportAnnotator::extendStroke(const QPointF &at)
{
    const QPointF p = toPicture(at);
    if (m_tool == MarkupTool::circle)
        m_stroke.append(p);
    else if (m_anchor)
        m_rect = QRectF(*m_anchor, p).normalized();
    m_canvas->update();
}

void ReportAnnotator::commitStroke()
{
    // The gesture becomes a mark only if committedMark returns one; otherwise the marks stay as
    // they are.
    if (std::optional<ReportMark> mark = committedMark(m_tool, m_stroke, m_rect)) {
        ReportMarkup next = m_markup;
        next.marks.push_back(std::move(*mark));
        m_markup = std::move(next);
    }
    // Cleared whether or not a mark came of it, or the finished gesture would go on being painted
    // as pending.
    m_stroke.clear();
    m_anchor.reset();
    m_rect.reset();
    sync();
}

std::optional<ReportMark> ReportAnnotator::pendingMark() const
{
    // The unfinished gesture as a mark, for painting only. Both kinds show from the press on: a
    // circle with its first point, an area with an empty rectangle.
    if (!m_stroke.isEmpty())
        return CircleMark{m_stroke};
    if (m_rect)
        return RedactionMark{*m_rect};
    return std::nullopt;
}

void ReportAnnotator::sync()
{
    m_circle->setState(m_tool == MarkupTool::circle ? ToolButtonState::selected : ToolButtonState::enabled);
    m_hide->setState(m_tool == MarkupTool::redact ? ToolButtonState::selected : ToolButtonState::enabled);
    const bool any = !m_markup.isEmpty();
    for (AnnotatorToolButton *b : {m_undo, m_clear}) {
        b->setState(any ? ToolButtonState::enabled : ToolButtonState::disabled);
        // Without marks both actions lose their handler as well as their enabled look, so
        // activating them does nothing.
        b->setOnActivate(any ? (b == m_undo ? std::function<void()>([this] { undo(); })
                                            : std::function<void()>([this] { clear(); }))
                             : std::function<void()>());
    }
    m_canvas->describe(m_markup);
    m_canvas->update();
}

QCoro::Task<std::optional<ReportMarkup>> showReportAnnotator(QWidget *context, ReportMarkup current,
                                                             QByteArray png)
{
    QImage picture;
    // The picture is decoded before any page opens; if that fails, the caller gets the same empty
    // answer as after "Back".
    if (!picture.loadFromData(png, "PNG") || picture.isNull())
        co_return std::nullopt;
    // The builder holds its own copies, so the page does not depend on this coroutine's locals.
    // Copying the QImage shares its pixels.
    ModalBuilder page = [picture, current](QWidget *parent) -> QWidget * {
        return new ReportAnnotator(picture, current, parent);
    };
    co_return co_await showSolvanePage<ReportMarkup>(context, std::move(page));
}

} // namespace vo
