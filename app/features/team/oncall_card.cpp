/*
 * Turns a card's content into pixel positions and draws them in one pass, then lays transparent
 * controls over the parts that can be tapped. Content goes through onCallCardLayout, which only
 * computes rectangles, and paintOnCallCard draws from those rectangles. The widget keeps a few
 * finished layouts, so that measuring, painting and placing the controls share the same numbers.
 * Hover and press travel the other way: a control tells the card, which repaints with that
 * control's key in its paint context. A step of the list's opening changes the height, so it also
 * asks for new geometry and moves the controls.
 */
#include "app/features/team/oncall_card.h"

#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_painted_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

constexpr double kChevron = 20;
constexpr int kOncallCardUnwrapped = 2000; // the width a label measures unwrapped text in
// Bounds the store, since each step of the opening animation and each width asked for would
// otherwise add a layout for good.
constexpr size_t kKeptLayouts = 4;

// The card's heading and description are sized when the card is made, before
// it has a place in the window, so they take no text scale.
QFont titleFont(const VorantisTypography &t)
{
    return t.overline.font(1);
}

QFont descriptionFont(const VorantisTypography &t)
{
    return t.caption.font(1);
}

int rowHeight(const SettingRowLayout &l)
{
    return int(std::ceil(l.height));
}

// Draws one row at its own origin, so the row painter needs only a size. The same code serves the
// plain rows, the list's rows and the last row.
void paintRow(QPainter &p, const OnCallCardPaint &ctx, const OnCallCardRow &row, const OnCallCardLayout::Row &at)
{
    p.save();
    p.translate(at.rect.topLeft());
    // With nothing hovered ctx.hovered is empty, and a row without a key would match it, hence the
    // first test.
    const bool hovered = !ctx.hovered.isEmpty() && ctx.hovered == row.key;
    paintSettingRow(p,
                    {ctx.theme, at.rect.size(), &row.row, ctx.textScale, bool(row.onTap), hovered,
                     hovered && ctx.pressed, ctx.nested, false},
                    at.layout);
    if (row.avatar && !row.row.attention) {
        // Where the row places its leading widget, in whole pixels.
        const SettingRowLayout &l = at.layout;
        // The disc is centred by height and its corner then moved down to a whole pixel: a side of
        // 32 in a row 57 high gives a top of 12.5, drawn at 12.
        const double side = ctx.theme->spacing->avatar;
        const QRect box =
            QRectF(l.leading.left(), (l.height - side) / 2, std::min(side, l.leading.width()), side)
                .toAlignedRect();
        p.translate(box.topLeft());
        paintSolvaneAvatar(p,
                           {ctx.theme, *row.avatar, SolvaneAvatar::personMonogram(row.row.label, *row.avatar),
                            side, AvatarPresence::none, ctx.nested, ctx.textScale});
    }
    p.restore();
}

} // namespace

// ---- where the parts go ------------------------------------------------------------

// Whole pixels throughout, as the card's box layouts place its widgets: the
// heading block's margins and gap, the body's padding, each row's height for
// its width, hairlines between rows, the buttons wrapped on their line.
OnCallCardLayout onCallCardLayout(const OnCallCardPaint &ctx)
{
    const VorantisSpacing &s = *ctx.theme->spacing;
    const VorantisTypography &t = *ctx.theme->typography;
    const OnCallCardContent &content = *ctx.content;
    const double scale = ctx.textScale;
    const int width = int(ctx.size.width());
    const int xs = int(s.xs);
    OnCallCardLayout out;
    // The running top edge: each part is placed at y and then adds its height, so the order of the
    // blocks below is the order on screen.
    int y = 0;
    if (!content.title.isEmpty()) {
        const int left = xs;
        const int blockWidth = std::max(0, width - left);
        // The title's height is measured as unwrapped text and does not depend on the card's
        // width. The description is measured at the block's width, so it grows taller as the card
        // narrows.
        const int th = wrappedLabelSize(titleFont(t), content.title, kOncallCardUnwrapped).height();
        out.title = QRectF(left, y, blockWidth, th);
        y += th;
        if (!content.description.isEmpty()) {
            y += int(s.xs / 2);
            const int dh = wrappedLabelSize(descriptionFont(t), content.description, blockWidth).height();
            out.description = QRectF(left, y, blockWidth, dh);
            y += dh;
        }
        y += xs;
    }
    // The bordered body starts here. Without a title this is 0 and the description is left out
    // too, as it is only placed under a title.
    const int top = y;
    const int pad = int(s.cardPadding);
    // The width shared by rows, header, list and buttons: a card 400 wide with a padding of 16
    // leaves 368. A card narrower than its two paddings gets 0, not a negative width.
    const int inner = std::max(0, width - 2 * pad);
    const int hairline = int(ctx.theme->elevation->hairlineWidth);
    y += xs;
    // Measures a row at the inner width and places it at the given top edge. The caller advances
    // its own y, because the list's rows run on a separate one.
    const auto rowAt = [&](const OnCallCardRow &row, int at) {
        OnCallCardLayout::Row r;
        r.layout = settingRowLayout(row.row, *ctx.theme, scale, inner);
        r.rect = QRectF(pad, at, inner, rowHeight(r.layout));
        return r;
    };
    for (const OnCallCardRow &row : content.rows) {
        // The hairline goes in before each row but the first, so three rows get two and none
        // trails the last.
        if (!out.rows.empty()) {
            out.dividers.push_back(QRectF(pad, y, inner, hairline));
            y += hairline;
        }
        out.rows.push_back(rowAt(row, y));
        y += int(out.rows.back().rect.height());
    }
    if (!content.listLabel.isEmpty()) {
        // Separates the header from the rows above it; with no rows the header is the first thing
        // in the body and needs no line.
        if (!content.rows.empty()) {
            out.dividers.push_back(QRectF(pad, y, inner, hairline));
            y += hairline;
        }
        // The larger of the tap target and the text with its padding wins. With a target of 44 and
        // an xs of 8, a text 20.4 high needs 32.4 and gets 44; one 40.8 high needs 52.8 and gets
        // 53.
        const int hh = int(std::ceil(std::max(s.minTapTarget, textHeight(t.body, scale) + 1.5 * s.xs)));
        out.listHeader = QRectF(pad, y, inner, hh);
        y += hh;
        // The list keeps its full height and shows as much as is open.
        int listY = y;
        for (size_t i = 0; i < content.listRows.size(); ++i) {
            if (i > 0) {
                out.listDividers.push_back(QRectF(pad, listY, inner, hairline));
                listY += hairline;
            }
            out.listRows.push_back(rowAt(content.listRows[i], listY));
            listY += int(out.listRows.back().rect.height());
        }
        // Three rows of 50 with two hairlines of 1 make 152, so half open shows 76. The buttons
        // and the last row start after this part and therefore slide down as it opens. A closed
        // list shows 0 whatever ctx.listOpen says.
        const int shown = content.listOpen ? int(std::ceil((listY - y) * ctx.listOpen)) : 0;
        out.listBody = QRectF(pad, y, inner, shown);
        y += shown;
    }
    if (!content.buttons.empty()) {
        QList<QSizeF> sizes;
        for (const OnCallCardButton &b : content.buttons)
            sizes << QSizeF(SolvaneButton::measuredSize(s, t, scale, b.label, b.icon.has_value()));
        // The wrapped rectangles count from the top left of the button area, so each is rounded
        // and then moved to the padding and the current y. One is added per button, which keeps
        // layout.buttons in step with content.buttons.
        const WrapLayout wrapped = wrapLayout(sizes, inner, s.sm, s.sm, false);
        for (qsizetype i = 0; i < sizes.size(); ++i)
            out.buttons.push_back(QRectF(wrapped.rects.value(i).toRect()).translated(pad, y));
        y += int(std::ceil(wrapped.size.height()));
    }
    if (content.lastRow) {
        out.lastRow = rowAt(*content.lastRow, y);
        y += int(out.lastRow->rect.height());
    }
    y += xs;
    // The body can only be sized now that everything inside it is placed. It spans the card's full
    // width, and its top and bottom padding are both xs.
    out.body = QRectF(0, top, width, y - top);
    out.height = y;
    return out;
}

// The layout must come from the same content, because rows, list rows and buttons are matched by
// index. The body's box is drawn first, as the other parts lie on top of it.
void paintOnCallCard(QPainter &p, const OnCallCardPaint &ctx, const OnCallCardLayout &layout)
{
    const VorantisColors &c = *ctx.theme->colors;
    const VorantisTypography &t = *ctx.theme->typography;
    const VorantisElevation &e = *ctx.theme->elevation;
    const OnCallCardContent &content = *ctx.content;
    if (!content.title.isEmpty()) {
        p.save();
        p.setFont(titleFont(t));
        p.setPen(c.textPrimary);
        p.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, content.title);
        if (!content.description.isEmpty()) {
            p.setFont(descriptionFont(t));
            p.setPen(c.textSecondary);
            p.drawText(layout.description, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, content.description);
        }
        p.restore();
    }
    {
        p.save();
        // The highlight takes a size and no position, so the origin moves to the body's corner for
        // both calls.
        p.translate(layout.body.topLeft());
        const double r = ctx.nested ? e.radiusRow : e.radiusCard;
        paintRoundedBox(p, QRectF(QPointF(0, 0), layout.body.size()), r, ctx.nested ? c.surfaceVariant : c.surface,
                        c.hairline, e.hairlineWidth);
        paintTopHighlight(p, layout.body.size(), r, *ctx.theme->effects);
        p.restore();
    }
    for (size_t i = 0; i < layout.rows.size(); ++i)
        paintRow(p, ctx, content.rows[i], layout.rows[i]);
    for (const QRectF &d : layout.dividers)
        p.fillRect(d, c.hairline);
    // The rectangle is filled in only when the list has a label, so a null one means there is no
    // list to draw.
    if (!layout.listHeader.isNull()) {
        p.save();
        p.translate(layout.listHeader.topLeft());
        const double w = layout.listHeader.width(), h = layout.listHeader.height();
        if (ctx.hovered == content.listKey && !content.listKey.isEmpty())
            paintRoundedBox(p, QRectF(0, 0, w, h), e.radiusRow, c.surfaceVariant);
        // The label stops short of the chevron and a gap: 368 wide with an xs of 8 leaves 340.
        paintTextLine(p, QRectF(0, 0, w - kChevron - ctx.theme->spacing->xs, h), t.body, content.listLabel,
                      c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
        // The origin goes to the chevron's centre first, so that the rotation turns it in place; a
        // turn of 0.5 is 45 degrees.
        p.translate(QPointF(w - kChevron / 2, h / 2.0));
        p.rotate(90 * ctx.chevronTurn);
        icons::paintIcon(p, QRectF(-kChevron / 2, -kChevron / 2, kChevron, kChevron), icons::chevronRight, kChevron,
                         withAlpha(c.textTertiary, 0.7));
        p.restore();
        if (layout.listBody.height() > 0) {
            p.save();
            // The list's rows are laid out at their fully open positions, and this clip cuts them
            // to the visible part. It must be undone before the buttons are drawn, since they lie
            // below it.
            p.setClipRect(layout.listBody);
            for (size_t i = 0; i < layout.listRows.size(); ++i)
                paintRow(p, ctx, content.listRows[i], layout.listRows[i]);
            for (const QRectF &d : layout.listDividers)
                p.fillRect(d, c.hairline);
            p.restore();
        }
    }
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const OnCallCardButton &b = content.buttons[i];
        p.save();
        p.translate(layout.buttons[i].topLeft());
        paintSolvaneButton(p, {ctx.theme, layout.buttons[i].size(), b.label, b.icon, SolvaneButtonVariant::secondary,
                               !b.onPressed, false, false, -1, ctx.textScale});
        p.restore();
    }
    if (layout.lastRow)
        paintRow(p, ctx, *content.lastRow, *layout.lastRow);
}

// For a caller that holds no layout: it computes one and discards it. The widget passes its kept
// layout to the other overload instead.
void paintOnCallCard(QPainter &p, const OnCallCardPaint &ctx)
{
    paintOnCallCard(p, ctx, onCallCardLayout(ctx));
}

// ---- tap targets -------------------------------------------------------------------------

// A row, header or button of the card for the pointer, the keyboard and
// assistive technology; the card draws it.
class OnCallCardTarget final : public SolvaneControl {
public:
    // Tells placeTargets which part of the layout to read. The index counts within that part; the
    // header and the last row are single, so theirs is 0 and not used.
    enum class Part { row, listRow, listHeader, button, lastRow };

    OnCallCardTarget(Part part, size_t index, const QString &key, OnCallCard *card)
        : SolvaneControl(card), m_card(card), m_part(part), m_index(index)
    {
        // The key doubles as the object name: target() finds the control by it, and paintContext
        // passes it on as the hovered part.
        setObjectName(key);
    }
    Part part() const { return m_part; }
    size_t index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent *) override {}
    // The control draws nothing itself, so a change of hover or press shows only once the card
    // repaints.
    void interactionChanged() override { m_card->targetChanged(); }

private:
    OnCallCard *m_card;
    Part m_part;
    size_t m_index;
};

namespace {

// Copies a row's action and its spoken description to its control, so both come from the same
// content the card paints.
void describeRow(SolvaneControl *target, const OnCallCardRow &row)
{
    const SettingRowParts &r = row.row;
    target->setRingRadius(voElevation(target).radiusRow);
    target->setOnActivate(row.onTap);
    // The external kind is tested first, so such a row is announced as a link whether or not it
    // has a tap handler.
    setAccessibleRole(target, r.kind == SolvaneRowKind::external ? QAccessible::Link
                              : row.onTap                        ? QAccessible::Button
                                                                 : QAccessible::StaticText);
    target->setAccessibleName(r.label);
    // A row's value is read out in preference to its subtitle, which stands in only when there is
    // no value.
    setAccessibleValue(target, r.value ? *r.value : r.subtitle);
    setAccessibleSelected(target, r.selected);
}

} // namespace

// ---- the widget ------------------------------------------------------------------------------

struct OnCallCard::Kept {
    // A layout together with what it was computed for. Hover, press and the chevron's turn are
    // left out because the layout does not read them, and the content is not changed after
    // construction.
    struct Entry {
        int width;
        // Only an address to compare with; the entry does not keep the theme alive.
        const VorantisTheme *theme;
        double scale;
        double open;
        bool nested;
        OnCallCardLayout layout;
    };
    std::vector<Entry> entries; // the latest last
};

// The chevron's animation only repaints, as its turn moves no other part, while the list's
// animation changes the card's height. Controls are made from top to bottom, which is also the
// order in which Qt adds them to its focus chain.
OnCallCard::OnCallCard(OnCallCardContent content, QWidget *parent)
    : ThemedWidget(parent), m_content(std::move(content)), m_turn([this] { update(); }),
      m_open([this] {
          // Has the parent's layout ask for the height again; the controls then move to where the
          // parts now are, before the repaint.
          updateGeometry();
          placeTargets();
          update();
      }),
      m_kept(std::make_unique<Kept>())
{
    setObjectName(QStringLiteral("oncall-card"));
    useHeightForWidth(this);
    if (!m_content.title.isEmpty()) {
        setAccessibleName(m_content.title);
        setAccessibleDescription(m_content.description);
    }
    using Part = OnCallCardTarget::Part;
    for (size_t i = 0; i < m_content.rows.size(); ++i) {
        auto *t = new OnCallCardTarget(Part::row, i, m_content.rows[i].key, this);
        describeRow(t, m_content.rows[i]);
        m_targets.push_back(t);
    }
    if (!m_content.listLabel.isEmpty()) {
        auto *header = new OnCallCardTarget(Part::listHeader, 0, m_content.listKey, this);
        header->setRingRadius(voElevation(header).radiusRow);
        header->setAccessibleName(m_content.listLabel);
        setAccessibleExpanded(header, m_content.listOpen);
        // Only reports the wanted state, so a closed list calls onListOpen(true). The card's own
        // listOpen stays as it was, and no animation starts here.
        header->setOnActivate([this] {
            if (m_content.onListOpen)
                m_content.onListOpen(!m_content.listOpen);
        });
        m_targets.push_back(header);
        for (size_t i = 0; i < m_content.listRows.size(); ++i) {
            auto *t = new OnCallCardTarget(Part::listRow, i, m_content.listRows[i].key, this);
            describeRow(t, m_content.listRows[i]);
            m_targets.push_back(t);
        }
    }
    for (size_t i = 0; i < m_content.buttons.size(); ++i) {
        const OnCallCardButton &b = m_content.buttons[i];
        auto *t = new OnCallCardTarget(Part::button, i, b.key, this);
        t->setRingRadius(voElevation(t).radiusControl);
        t->setOnActivate(b.onPressed);
        t->setAccessibleName(b.label);
        setAccessibleDisabled(t, !b.onPressed);
        m_targets.push_back(t);
    }
    if (m_content.lastRow) {
        auto *t = new OnCallCardTarget(Part::lastRow, 0, m_content.lastRow->key, this);
        describeRow(t, *m_content.lastRow);
        m_targets.push_back(t);
    }
    // An open list opens as it is shown, as a disclosed list does.
    if (m_content.listOpen && !m_content.listLabel.isEmpty()) {
        // Both run to 1 on the same curve but with their own durations, so the chevron and the
        // list need not finish together.
        const QEasingCurve ease = motion().curve();
        m_turn.animateTo(1, motion().fast, ease);
        m_open.animateTo(1, motion().standard, ease);
    }
}

// Defaulted here, where Kept is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
OnCallCard::~OnCallCard() = default;

OnCallCardPaint OnCallCard::paintContext() const
{
    OnCallCardPaint ctx{.theme = themeOf(this),
                        .size = QSizeF(size()),
                        .content = &m_content,
                        .textScale = TextScale::of(this),
                        .listOpen = m_open.value(),
                        .chevronTurn = m_turn.value(),
                        .nested = NestedSurfaceScope::isNested(this)};
    // Only a control that can be activated counts as hovered, so a read-only row shows no
    // highlight under the pointer.
    for (const OnCallCardTarget *t : m_targets)
        if (t->isHovered() && t->isActivatable()) {
            ctx.hovered = t->objectName();
            ctx.pressed = t->isPressed();
        }
    return ctx;
}

// Returns a kept layout when all five values match, or computes and stores one. The reference
// points into the vector, so a later call that adds an entry can invalidate it: use it before
// asking for another width.
const OnCallCardLayout &OnCallCard::layoutAt(int width) const
{
    const ThemePtr theme = themeOf(this);
    const double scale = TextScale::of(this);
    const double open = m_open.value();
    const bool nested = NestedSurfaceScope::isNested(this);
    auto &entries = m_kept->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->width == width && it->theme == theme.get() && it->scale == scale && it->open == open &&
            it->nested == nested)
            return it->layout;
    OnCallCardPaint ctx{.theme = theme,
                        .size = QSizeF(width, 0),
                        .content = &m_content,
                        .textScale = scale,
                        .listOpen = open,
                        .chevronTurn = m_turn.value(),
                        .nested = nested};
    // Drops the entry added first, not the one used least recently, since a match does not move
    // its entry. After 300, 320, 340 and 360, asking for 380 drops 300 even if it was just read.
    if (entries.size() >= kKeptLayouts)
        entries.erase(entries.begin());
    entries.push_back({width, theme.get(), scale, open, nested, onCallCardLayout(ctx)});
    return entries.back().layout;
}

// Gives the first match from the top of the card down, so a key used twice reaches only the upper
// control; an unknown key gives null.
QWidget *OnCallCard::target(const QString &key) const
{
    for (OnCallCardTarget *t : m_targets)
        if (t->objectName() == key)
            return t;
    return nullptr;
}

// Looks through rows only, so the key of the header or of a button gives null. The pointer leads
// into the card's own content and lives as long as the card.
const OnCallCardRow *OnCallCard::row(const QString &key) const
{
    for (const std::vector<OnCallCardRow> *rows : {&m_content.rows, &m_content.listRows})
        for (const OnCallCardRow &r : *rows)
            if (r.key == key)
                return &r;
    return m_content.lastRow && m_content.lastRow->key == key ? &*m_content.lastRow : nullptr;
}

// Reads the content and not the layout, so the list's labels are included even while it is closed.
QStringList OnCallCard::rowLabels() const
{
    QStringList out;
    for (const std::vector<OnCallCardRow> *rows : {&m_content.rows, &m_content.listRows})
        for (const OnCallCardRow &r : *rows)
            out << r.row.label;
    if (m_content.lastRow)
        out << m_content.lastRow->row.label;
    return out;
}

// Follows the opening list, so the answer for one width changes while the animation runs.
int OnCallCard::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}

QSize OnCallCard::sizeHint() const
{
    // A card without a width yet is measured at 400, because its height means nothing without one.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void OnCallCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintOnCallCard(p, paintContext(), currentLayout());
}

void OnCallCard::resizeEvent(QResizeEvent *)
{
    // The controls are placed by hand and not by a Qt layout, so each new size has to move them.
    placeTargets();
}

void OnCallCard::placeTargets()
{
    // Controls and layout are built from the same content, so each index exists in the layout and
    // lastRow is set whenever there is a control for it.
    const OnCallCardLayout &l = currentLayout();
    using Part = OnCallCardTarget::Part;
    for (OnCallCardTarget *t : m_targets) {
        QRectF r;
        switch (t->part()) {
        case Part::row:
            r = l.rows.at(t->index()).rect;
            break;
        case Part::listHeader:
            r = l.listHeader;
            break;
        case Part::listRow:
            // Only what the opening list shows can be reached.
            r = l.listRows.at(t->index()).rect.intersected(l.listBody);
            break;
        case Part::button:
            r = l.buttons.at(t->index());
            break;
        case Part::lastRow:
            r = l.lastRow->rect;
            break;
        }
        t->setGeometry(r.toAlignedRect());
        // A list row outside the open part has an empty intersection and is hidden, which takes it
        // from pointer and keyboard alike. With 76 of 152 showing, rows of 50 with hairlines of 1
        // get 50, 25 and nothing.
        t->setVisible(!r.isEmpty());
    }
}

void OnCallCard::targetChanged()
{
    update();
}

void OnCallCard::appearanceChanged()
{
    // Kept layouts know their theme only by address, so they are cleared before placeTargets asks
    // for a layout again.
    m_kept->entries.clear();
    ThemedWidget::appearanceChanged();
    placeTargets();
}

} // namespace vo

#include "moc_oncall_card.cpp"
