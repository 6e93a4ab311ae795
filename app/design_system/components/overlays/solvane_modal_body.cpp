/*
 * Lays out, measures and paints the widgets inside a modal. A box gives its one child the room
 * inside the padding and derives its height from the child's height at that width, so widths
 * travel down and heights travel back up. The body keeps its title row and actions outside the
 * scrolled column, in bands reserved through viewport margins, and places them again when a title,
 * an action, the size or the theme changes. Layout requests from below become updateGeometry()
 * calls, which let the frames around measure again. The close button comes and goes with a dialog
 * scope among the body's ancestors.
 */
#include "app/design_system/components/overlays/solvane_modal_body.h"

#include "app/design_system/components/controls/solvane_scroll_affordance.h"

#include "app/design_system/components/controls/focus_return.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/solvane_action_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr int kCloseSide = 48;
constexpr int kHandleTarget = 48;
constexpr int kBarThickness = 6;

// A wrapped line of plain text in a token style.
class ModalLabel final : public Themed<QLabel> {
public:
    enum class Role { body, primary, error, warning };
    ModalLabel(Role role, const QString &text, QWidget *parent) : Themed<QLabel>(parent), m_role(role)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(text);
        // The first styling happens here; later theme changes reach restyle() through
        // appearanceChanged().
        restyle();
    }

protected:
    void appearanceChanged() override
    {
        restyle();
        Themed<QLabel>::appearanceChanged();
    }

private:
    void restyle()
    {
        const auto &c = colors();
        const auto &t = typography();
        // Starts from the current palette, so the other colour roles keep their values.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, m_role == Role::primary   ? c.textPrimary
                                         : m_role == Role::error   ? c.alarmText
                                         : m_role == Role::warning ? c.warningText
                                                                   : c.textSecondary);
        setPalette(p);
        // Warning is the one role that also changes the font; the others differ in colour alone.
        setFont(m_role == Role::warning ? t.caption.font() : t.body.font());
    }
    Role m_role;
};

// The 32 by 4 pill that closes a sheet, centred in its tap target.
class DismissHandle final : public SolvaneControl {
public:
    explicit DismissHandle(QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("solvane-sheet-handle"));
        setAccessibleName(QStringLiteral("Dismiss"));
        markAsChrome(this);
        setFixedSize(kHandleTarget, kHandleTarget);
        // Half the side makes the focus ring a full circle: 48 / 2 = 24.
        setRingRadius(kHandleTarget / 2.0);
        setOnActivate([this] { closeModal(this); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &sp = spacing();
        // Centred by halving the room left over: a 32 by 4 pill in the 48 target starts at x = 8,
        // y = 22. The target around it takes the taps but stays unpainted.
        const QRectF pill(QPointF((width() - sp.sheetHandleWidth) / 2, (height() - sp.sheetHandleHeight) / 2),
                          QSizeF(sp.sheetHandleWidth, sp.sheetHandleHeight));
        paintRoundedBox(p, pill, sp.sheetHandleHeight / 2, colors().textSecondary);
    }
};

} // namespace

int preferredHeightAt(const QWidget *w, int width)
{
    if (!w)
        return 0;
    // heightForWidth() may answer -1 for "no preference", so a negative result also falls back to
    // the size hint instead of reaching the sums of the callers.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    return h >= 0 ? h : w->sizeHint().height();
}

// ---- box -------------------------------------------------------------------

SolvaneModalBox::SolvaneModalBox(QWidget *parent) : ThemedWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, in step with hasHeightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SolvaneModalBox::setChild(QWidget *child)
{
    // Setting the same child again must stop here: the delete below would otherwise destroy the
    // very widget about to be adopted.
    if (m_child == child)
        return;
    // The QPointer reads null if the child was destroyed elsewhere, and deleting null does
    // nothing.
    delete m_child.data();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect().marginsRemoved(m_padding));
        // Needed because QWidget::setParent() hides the widget it moves.
        child->show();
    }
    updateGeometry();
}

// No resize event follows a change of padding, so the child is placed again here rather than in
// resizeEvent().
void SolvaneModalBox::setPadding(const QMargins &padding)
{
    m_padding = padding;
    if (m_child)
        m_child->setGeometry(rect().marginsRemoved(m_padding));
    updateGeometry();
}

QSize SolvaneModalBox::sizeHint() const
{
    // A widget without a layout has the invalid hint (-1, -1); expandedTo() lifts it to zero so
    // that it doesn't eat into the padding.
    const QSize inner = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int w = inner.width() + m_padding.left() + m_padding.right();
    // The height is asked for at the width just found, so text that wraps is measured as it will
    // be shown.
    return QSize(w, heightForWidth(w));
}

// Counts the padding alone. The child's own minimum is left out, so the box may be made smaller
// than its child prefers, and a scrolling body can take up the shortage.
QSize SolvaneModalBox::minimumSizeHint() const
{
    return QSize(m_padding.left() + m_padding.right(), m_padding.top() + m_padding.bottom());
}

int SolvaneModalBox::heightForWidth(int width) const
{
    // A width smaller than the side padding gives the child 0, not a negative width.
    const int inner = std::max(0, width - m_padding.left() - m_padding.right());
    return preferredHeightAt(m_child, inner) + m_padding.top() + m_padding.bottom();
}

bool SolvaneModalBox::event(QEvent *e)
{
    // The box has no QLayout, so a child's updateGeometry() arrives as a LayoutRequest event. The
    // base class handles it first, then it is passed on upwards.
    const bool handled = ThemedWidget::event(e);
    // The child's size changed: so did this box's, for whoever places it.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

void SolvaneModalBox::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    if (m_child)
        m_child->setGeometry(rect().marginsRemoved(m_padding));
}

// ---- scope and dialog ------------------------------------------------------

SolvaneDialogScope::SolvaneDialogScope(QWidget *parent) : SolvaneModalBox(parent)
{
    setObjectName(QStringLiteral("solvane-dialog-scope"));
}

bool SolvaneDialogScope::hosts(const QWidget *widget)
{
    // Starts at the parent, so a scope doesn't count as lying inside itself, and a null widget
    // gives false. The chain is read afresh on each call, so the answer changes once a widget is
    // moved elsewhere.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const SolvaneDialogScope *>(w))
            return true;
    return false;
}

SolvaneDialog::SolvaneDialog(QSizeF maxSize, QWidget *parent) : SolvaneModalBox(parent), m_max(maxSize)
{
    setObjectName(QStringLiteral("solvane-dialog"));
    setAccessibleRole(this, QAccessible::Dialog);
    // Rounded down so that whole pixels stay within the limit: 560.8 becomes 560. constraints()
    // still returns the unrounded size.
    setMaximumSize(int(std::floor(maxSize.width())), int(std::floor(maxSize.height())));
}

// Takes the full width and only as much height as the child needs there. With a maximum of 560 by
// 400, a child 250 high gives 560 by 250, and one 700 high gives 560 by 400, leaving the child to
// scroll.
QSize SolvaneDialog::sizeHint() const
{
    const int w = maximumWidth();
    return QSize(w, std::min(heightForWidth(w), maximumHeight()));
}

void SolvaneDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePtr theme = themeOf(this);
    const ModalSurfaceStyle style = theme ? theme->dialogStyle() : ModalSurfaceStyle{};
    // A stroke centred on the edge lies half outside it, so the box moves in by half the outline's
    // width, 1 for an outline of 2, to keep the whole line within the widget.
    const double inset = style.outline ? style.outline->width / 2 : 0;
    paintRoundedBox(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), style.topRadius,
                    style.background, style.outline ? style.outline->color : QColor(),
                    style.outline ? style.outline->width : 0);
}

// ---- close button ----------------------------------------------------------

SolvaneDialogCloseButton::SolvaneDialogCloseButton(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("solvane-dialog-close"));
    setToolTip(QStringLiteral("Close"));
    setAccessibleName(QStringLiteral("Close"));
    markAsChrome(this);
    setOnActivate([this] { closeModal(this); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SolvaneDialogCloseButton::sizeHint() const
{
    // The spacing token can enlarge the button but not shrink it: 44 gives 48, and 50.5 is rounded
    // up to 51.
    const int side = std::max(kCloseSide, int(std::ceil(spacing().minTapTarget)));
    return QSize(side, side);
}

void SolvaneDialogCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight stands 4 in from each side, a circle 40 across in a 48 button. A press takes
    // the stronger tint even while the pointer hovers.
    const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (isHovered() || isPressed())
        paintRoundedBox(p, circle, circle.width() / 2,
                        withAlpha(colors().textPrimary, isPressed() ? 0.12 : 0.06));
    icons::paintIcon(p, QRectF(rect()), icons::cross, 20, colors().textSecondary);
}

// ---- sheet -----------------------------------------------------------------

SheetWithDismissHandle::SheetWithDismissHandle(QWidget *parent)
    : SolvaneModalBox(parent), m_handle(new DismissHandle(this))
{
    setObjectName(QStringLiteral("solvane-sheet"));
    setPadding(QMargins(0, kHandleTarget, 0, 0));
}

void SheetWithDismissHandle::resizeEvent(QResizeEvent *e)
{
    SolvaneModalBox::resizeEvent(e);
    // The handle isn't the box's child in the sense of setChild(), so it is centred by hand: at a
    // width of 360 it sits at x = 156.
    m_handle->move((width() - m_handle->width()) / 2, 0);
    // A child set later is stacked above the handle, so the handle is brought to the front again.
    m_handle->raise();
}

// ---- body ------------------------------------------------------------------

SolvaneModalBody::SolvaneModalBody(QWidget *parent) : Themed<QScrollArea>(parent)
{
    setObjectName(QStringLiteral("solvane-modal-body"));
    setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, which is what makes its paragraphs wrap instead of
    // running off sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An unfilled viewport lets the surface painted by the frame around the body show through.
    viewport()->setAutoFillBackground(false);

    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    const VorantisSpacing &s = spacing();
    m_layout->setSpacing(0);

    // The title row and the actions stand outside the scrolled column, in
    // the bands the viewport leaves free above and below it.
    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(s.xs)); // between the title and the close button
    // Content goes into this inner layout, which stands before the stretch. Spare height therefore
    // gathers below the content, and widgets added later still land above the stretch.
    m_content = new QVBoxLayout;
    m_content->setSpacing(0);
    m_layout->addLayout(m_content);
    m_layout->addStretch(1);
    m_actions = new SolvaneActionRow(QStringLiteral("solvane-modal-actions"), 2 * s.xs, s.xs, this);

    // The scroll area takes ownership of the column here. The column's layout has to be in place
    // before this call.
    setWidget(m_column);
    m_column->setAutoFillBackground(false); // setWidget turns it on
    // The filters let eventFilter() hear when the content, the title row or the actions need a new
    // size.
    m_column->installEventFilter(this);
    m_header->installEventFilter(this);
    m_actions->installEventFilter(this);
    m_actions->hide();
    // The area's own bar would stand the whole height, beside the title and
    // the actions too: it stays off, and a bar of ours follows it beside the
    // content alone.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("solvane-modal-scrollbar"));
    m_bar->hide();
    QScrollBar *own = verticalScrollBar();
    // The hidden bar still does the scrolling, and the two mirror each other. The loop ends by
    // itself, since setValue() emits nothing for an unchanged value.
    connect(own, &QScrollBar::rangeChanged, m_bar, &QScrollBar::setRange);
    connect(own, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    styleSolvaneScrollBar(m_bar, colors(), kBarThickness);
    // Has to come last: it runs placeChrome(), which uses the header, the actions, the layout and
    // the bar created above.
    syncHeader();
}

int SolvaneModalBody::headerBand(int width) const
{
    const int pad = int(spacing().cardPadding);
    // isHidden() reads the widget's own flag, whereas isVisible() would be false until the window
    // is shown and would make the band too small when measuring beforehand.
    if (m_header->isHidden())
        return pad;
    const int inner = std::max(0, width - 2 * pad);
    // The gap below belongs to a title. With a padding of 24 and a gap of 16, a title row 30 high
    // gives 24 + 30 + 16 = 70; a lone close button 48 high gives 24 + 48 = 72.
    return pad + preferredHeightAt(m_header, inner) + (m_title ? int(spacing().lg) : 0);
}

int SolvaneModalBody::actionBand(int width) const
{
    const int pad = int(spacing().cardPadding);
    if (m_actions->isHidden())
        return pad;
    const int inner = std::max(0, width - 2 * pad);
    // The gap comes first, since this band lies below the content: 16 + 40 + 24 = 80 for actions
    // 40 high.
    return int(spacing().lg) + preferredHeightAt(m_actions, inner) + pad;
}

// Uses the same band heights as heightForWidth(), so the room reserved and the height reported
// agree. The bar is centred in the right padding: with a padding of 24 and a thickness of 6 it
// covers w - 15 to w - 9, around the middle at w - 12.
void SolvaneModalBody::placeChrome()
{
    const int pad = int(spacing().cardPadding);
    const int w = width();
    const int inner = std::max(0, w - 2 * pad);
    const int top = headerBand(w), bottom = actionBand(w);
    // The column keeps the side padding; the bands hold the rest.
    m_layout->setContentsMargins(pad, 0, pad, 0);
    setViewportMargins(0, top, 0, bottom);
    if (!m_header->isHidden())
        m_header->setGeometry(pad, pad, inner, preferredHeightAt(m_header, inner));
    if (!m_actions->isHidden()) {
        // Measured up from the bottom edge. At a height of 400 with a padding of 24, actions 40
        // high start at y = 336; their band starts at 320, which leaves the gap of 16 under the
        // content.
        const int h = preferredHeightAt(m_actions, inner);
        m_actions->setGeometry(pad, height() - pad - h, inner, h);
    }
    // In the right padding, level with the content.
    m_bar->setGeometry(w - (pad + kBarThickness) / 2, top, kBarThickness, std::max(0, height() - top - bottom));
    m_bar->raise();
}

void SolvaneModalBody::setTitle(const std::optional<QString> &title)
{
    // No value removes the title, while an empty string still keeps a label and its gap. A title
    // that is merely changed reuses its label, so a pointer from titleLabel() holds until the
    // title is removed.
    if (!title) {
        delete m_title;
        m_title = nullptr;
    } else if (m_title) {
        m_title->setText(*title);
    } else {
        m_title = new SolvaneTextLabel(*title, QStringLiteral("solvane-modal-title"),
                                       &VorantisTypography::title, &VorantisColors::textPrimary, m_header);
        // The dialog or sheet around it is named by it.
        setAccessibleRole(m_title, QAccessible::Heading);
    }
    syncHeader();
}

void SolvaneModalBody::addContent(QWidget *content)
{
    // The layout reparents the widget to the column, which then owns it.
    m_content->addWidget(content);
}

QLabel *SolvaneModalBody::addParagraph(const QString &text, SolvaneModalText tone)
{
    const ModalLabel::Role role = tone == SolvaneModalText::error     ? ModalLabel::Role::error
                                  : tone == SolvaneModalText::warning ? ModalLabel::Role::warning
                                  : tone == SolvaneModalText::primary ? ModalLabel::Role::primary
                                                                      : ModalLabel::Role::body;
    // The column owns the label. The caller may change its text later; the new size comes back
    // through eventFilter().
    auto *label = new ModalLabel(role, text, m_column);
    addContent(label);
    return label;
}

void SolvaneModalBody::addGap(int pixels)
{
    // Both column layouts have a spacing of 0, so a distance between content widgets has to be
    // added here.
    m_content->addSpacing(pixels);
}

void SolvaneModalBody::addAction(QWidget *action)
{
    // Enter presses the button that has the focus (Cancel, as a dialog
    // opens): it shows which, however the dialog was opened.
    if (auto *control = qobject_cast<SolvaneControl *>(action))
        control->setRingForEveryFocus(true);
    m_actions->add(action);
    // The row is hidden until the first action arrives. It must be shown before placeChrome(),
    // because actionBand() leaves out a hidden row.
    m_actions->show();
    placeChrome();
    updateGeometry();
}

QList<QWidget *> SolvaneModalBody::actions() const
{
    return m_actions->actions();
}

// Brings the title row in line with the current parent and title. It can run repeatedly: the close
// button is created or deleted only when the body has entered or left a dialog.
void SolvaneModalBody::syncHeader()
{
    m_inDialog = SolvaneDialogScope::hosts(this);
    if (m_inDialog && !m_close) {
        m_close = new SolvaneDialogCloseButton(m_header);
    } else if (!m_inDialog && m_close) {
        delete m_close;
        m_close = nullptr;
    }
    auto *row = static_cast<QHBoxLayout *>(m_header->layout());
    // Deleting a layout item leaves its widget alive, so the row can be emptied and filled again
    // with the same title and button.
    while (row->count() > 0)
        delete row->takeAt(0);
    // Either the title or an empty stretch takes the spare width, which pushes the close button to
    // the end. Top alignment keeps the button beside the first line of a wrapped title.
    if (m_title)
        row->addWidget(m_title, 1);
    else
        row->addStretch(1);
    if (m_close)
        row->addWidget(m_close, 0, Qt::AlignTop);
    // The visibility is settled before placeChrome(), since headerBand() depends on it.
    m_header->setVisible(m_title || m_close);
    placeChrome();
    updateGeometry();
}

QSize SolvaneModalBody::sizeHint() const
{
    const int pad = int(spacing().cardPadding);
    // The column's hint already includes the side padding through its layout margins; the title
    // row and the actions have it added below.
    int w = m_column->sizeHint().width();
    if (!m_header->isHidden())
        w = std::max(w, m_header->sizeHint().width() + 2 * pad);
    if (!m_actions->isHidden())
        w = std::max(w, m_actions->sizeHint().width() + 2 * pad);
    return QSize(w, heightForWidth(w));
}

int SolvaneModalBody::heightForWidth(int width) const
{
    // The column is measured at the full width because its margins take off the padding, while the
    // bands subtract it themselves. Bands of 70 and 80 around content 200 high make 350.
    return headerBand(width) + preferredHeightAt(m_column, width) + actionBand(width);
}

bool SolvaneModalBody::eventFilter(QObject *watched, QEvent *e)
{
    // The column's, title's or actions' size changed: so did the body's, for the frame around it.
    if ((watched == m_column || watched == m_header || watched == m_actions) &&
        e->type() == QEvent::LayoutRequest) {
        placeChrome();
        updateGeometry();
        syncScrollBar();
    }
    // The event is only observed, not consumed. QScrollArea watches its widget through this filter
    // too, so the base call has to stay.
    return Themed<QScrollArea>::eventFilter(watched, e);
}

void SolvaneModalBody::resizeEvent(QResizeEvent *e)
{
    // Comes first, as it sets the column's side margins, on which the height measured in
    // syncScrollBar() depends.
    placeChrome();
    syncScrollBar();
    Themed<QScrollArea>::resizeEvent(e);
}

void SolvaneModalBody::syncScrollBar()
{
    // A body that needs 350 shows the bar at a height of 300; at exactly 350 it doesn't.
    const bool scrolls = heightForWidth(width()) > height();
    m_bar->setVisible(scrolls);
    if (scrolls) {
        // The range goes before the value, since setValue() clamps to the range in force. The page
        // step has no connection in the constructor, so it is copied here.
        m_bar->setRange(verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
        m_bar->setPageStep(verticalScrollBar()->pageStep());
        m_bar->setValue(verticalScrollBar()->value());
    }
}

void SolvaneModalBody::appearanceChanged()
{
    // Also runs when the body moves under another parent (into a dialog or onto a sheet).
    syncHeader();
    // The colours are passed in by value of the moment, so the bar has to be styled again after a
    // theme change.
    styleSolvaneScrollBar(m_bar, colors(), kBarThickness);
    Themed<QScrollArea>::appearanceChanged();
}

SheetSurfaceBox::SheetSurfaceBox(const QString &objectName, QWidget *parent) : SolvaneModalBox(parent)
{
    setObjectName(objectName);
    setAccessibleRole(this, QAccessible::Dialog);
}

void setDrawsOwnSheetSurface(QWidget *content, bool own)
{
    // Kept as a dynamic property on the content, so the flag moves with it into whichever sheet
    // shows it. Both functions must use the same property name.
    if (content)
        content->setProperty("solvaneOwnSheetSurface", own);
}

bool drawsOwnSheetSurface(const QWidget *content)
{
    // An unset property reads as false and so does a null widget, so the sheet paints its surface
    // unless told otherwise.
    return content && content->property("solvaneOwnSheetSurface").toBool();
}

void SheetSurfaceBox::paintEvent(QPaintEvent *)
{
    if (drawsOwnSheetSurface(child()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Held to half the shorter side so that the corners can't overlap: a radius of 28 on a sheet
    // 40 high becomes 20.
    const double r = std::min(elevation().radiusBottomSheet, std::min(width(), height()) / 2.0);
    const QRectF f(rect());
    QPainterPath path;
    path.moveTo(f.left(), f.bottom());
    path.lineTo(f.left(), f.top() + r);
    // Qt counts angles anticlockwise from the right, so 180 is the left side and -90 turns
    // clockwise up to the top. The second arc goes from the top to the right side; the bottom
    // corners stay square.
    path.arcTo(QRectF(f.left(), f.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(f.right() - r, f.top());
    path.arcTo(QRectF(f.right() - 2 * r, f.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(f.right(), f.bottom());
    path.closeSubpath();
    p.fillPath(path, colors().surfaceOverlay);
}

} // namespace vo

#include "moc_solvane_modal_body.cpp"
