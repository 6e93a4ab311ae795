/*
 * Turns a rotation and its board into a chain of participant cards, then measures, places and
 * paints them. Content is fixed when a card is built; a layout follows from that content, the
 * width, the theme and the text scale, and both the height query and the painting use it, so text
 * wraps the same way in both. The strip likewise has one placement function behind its height, its
 * card geometry and the arrows in the gaps. A long strip is put into a scroll area that sizes it
 * by hand and scrolls once to the holder, after the cards have been placed.
 */
#include "app/features/team/rotation_order_strip.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_painted_label.h"
#include "app/design_system/components/controls/solvane_scroll_affordance.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/kept_layout.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/team_tap_target.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kArrowRight = 0xE049; // arrow-right
constexpr char16_t kArrowDown = 0xE042;  // arrow-down

constexpr int kUnbounded = 2000; // a label's width for text it does not wrap
// The dot and the mark keep their pixel size whatever the theme or text scale, so a line led by
// one is at least that high.
constexpr int kDot = 8;
constexpr int kMark = 12;

// Callers clamp the width to zero or more first, since a narrow card can leave nothing for its
// text column.
int wrappedHeight(const TextStyle &style, const QString &text, int width)
{
    return wrappedLabelSize(style.font(), text, width).height();
}

// One participant's card, painted in one piece; its border marks the holder.
class ParticipantCard final : public ThemedWidget {
public:
    ParticipantCard(ParticipantCardContent content, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_content(std::move(content))
    {
        // Reads the member, not the parameter, which has been moved from by now.
        setObjectName(QStringLiteral("rota-card-%1").arg(m_content.index));
        // Extra height given to the card only enlarges the box: the border follows the widget's
        // size, while the lines stay at the top where the layout put them.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleDescription(m_content.spokenText());
    }
    const ParticipantCardContent &content() const { return m_content; }
    // The content is not among the values handed to the kept layout because it never changes after
    // construction. The height passed in is 0, as the layout reads only the width and works out
    // the height itself.
    const ParticipantCardLayout &layoutAt(int width) const
    {
        const ThemePtr theme = themeOf(this);
        const double scale = TextScale::of(this);
        return m_layout.at(width, theme.get(), scale,
                           [&] { return participantCardLayout({theme, QSizeF(width, 0), &m_content, scale}); });
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layoutAt(w).height; }
    // At a spacing base of 4 px, 200 is the narrowest a card gets in a row (50 units), so the hint
    // measures that case.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintParticipantCard(p,
                             {themeOf(this), QSizeF(size()), &m_content, TextScale::of(this),
                              NestedSurfaceScope::isNested(this)},
                             layoutAt(width()));
    }
    void appearanceChanged() override
    {
        // Dropped before the base class reacts, so that anything it sets off measures with the new
        // appearance and not with kept sizes.
        m_layout.reset();
        ThemedWidget::appearanceChanged();
    }

private:
    ParticipantCardContent m_content;
    mutable KeptLayout<ParticipantCardLayout> m_layout;
};

} // namespace

// ---- a participant's card ----------------------------------------------------------

QString ParticipantCardContent::holdingText() const
{
    // Both on-call states give the same words; that a page would not reach the holder is told by
    // the border, the mark and the reach note. Someone who does not hold the turn gets an empty
    // string.
    switch (holding) {
    case RotationHolding::none:
        break;
    case RotationHolding::onCall:
    case RotationHolding::onCallUnreachable:
        return QStringLiteral("On call now");
    case RotationHolding::turnNotPaged:
        return QStringLiteral("Has the turn \u00B7 not paged right now");
    }
    return QString();
}

// Follows the painted order from top to bottom and skips the lines the card does not have. The
// number is the index plus one, as on the card.
QString ParticipantCardContent::spokenText() const
{
    QStringList said{QString::number(index + 1), label};
    if (holds())
        said << holdingText();
    if (nextLine)
        said << *nextLine;
    if (!reach.isEmpty())
        said << reach;
    return said.join(u'\n');
}

ParticipantCardContent participantCardContent(int index, const RotationParticipant &p, const BoardPerson *person,
                                              bool holds, bool paged, std::optional<QString> nextLine)
{
    // A null person means the reach is unknown: the card says so, but without a warning. The reach
    // has to be settled before the holding, because reachWarning picks between the two on-call
    // states.
    ParticipantCardContent c;
    c.index = index;
    c.label = p.label;
    c.identity = person && person->email ? *person->email : p.label;
    c.nextLine = std::move(nextLine);
    if (!person) {
        c.reach = QStringLiteral("Whether they can be reached is unknown");
    } else if (const std::optional<QString> note = personReachNote(*person)) {
        // A demo account is quiet by design, not a hole to warn of.
        c.reach = *note;
        c.reachWarning = personPaged(*person);
    }
    // Not being paged outranks being unreachable: a holder with a reach warning is
    // onCallUnreachable when paged is true, but turnNotPaged when it is false. For anyone else
    // paged has no effect.
    if (holds)
        c.holding = !paged          ? RotationHolding::turnNotPaged
                    : c.reachWarning ? RotationHolding::onCallUnreachable
                                     : RotationHolding::onCall;
    return c;
}

// The number and the avatar stand at the top of the padding, the lines in a
// column beside them half the small gap apart; a line led by a dot centres
// it, one led by the mark puts it at the top.
ParticipantCardLayout participantCardLayout(const ParticipantCardPaint &ctx)
{
    // The theme and the content must both be set. Rectangles of lines the card does not have stay
    // empty, and the painter relies on that for the mark.
    const VorantisSpacing &s = *ctx.theme->spacing;
    const VorantisTypography &t = *ctx.theme->typography;
    const ParticipantCardContent &c = *ctx.content;
    ParticipantCardLayout out;
    const int width = int(ctx.size.width());
    // Spacings are cut to whole pixels here, once, so that every position summed from them is
    // whole too.
    const int pad = int(s.md), gap = int(s.sm), xs = int(s.xs), lineGap = int(s.xs / 2);
    // A fixed width, not that of the digits, so the avatars of stacked cards line up whether the
    // number is 9 or 10.
    const int numberWidth = int(6 * s.xs);
    const int avatar = int(std::ceil(s.avatar));
    const QString number = QString::number(c.index + 1);
    out.number = QRectF(pad, pad, numberWidth, wrappedLabelSize(t.bodyFigure.font(), number, kUnbounded).height());
    out.avatar = QRectF(pad + numberWidth + gap, pad, avatar, avatar);
    const int x = pad + numberWidth + gap + avatar + gap;
    // What is left between the avatar and the right padding. If md is 12, sm 8, xs 4 and the
    // avatar 32, a 200 px card has x = 12 + 24 + 8 + 32 + 8 = 84 and a column of 200 - 84 - 12 =
    // 104. A card too narrow for that gets 0, not a negative width.
    const int column = std::max(0, width - x - pad);
    int y = pad;
    // Hands out the top of a line h high and moves y past it and the gap. With y 12, h 18 and a
    // gap of 2 it returns 12 and leaves y at 32. It must be called once per line, in the order the
    // lines appear.
    const auto next = [&](int h) {
        const int top = y;
        y += h + lineGap;
        return top;
    };
    const int labelH = wrappedHeight(t.labelStrong, c.label, column);
    out.label = QRectF(x, next(labelH), column, labelH);
    // On call: the green dot when a page reaches them, the attention mark
    // (and no second one on the reach note) when it does not; a turn that
    // pages nobody now stands as plain text.
    const bool markOnNow = c.holding == RotationHolding::onCallUnreachable;
    if (c.holding == RotationHolding::onCall) {
        const int textWidth = std::max(0, column - kDot - xs);
        const int th = wrappedHeight(t.caption, c.holdingText(), textWidth);
        const int h = std::max(kDot, th);
        const int top = next(h);
        out.dot = QRectF(x, top + (h - kDot) / 2, kDot, kDot);
        out.now = QRectF(x + kDot + xs, top, textWidth, h);
    } else if (markOnNow) {
        const int textWidth = std::max(0, column - kMark - xs);
        const int h = std::max(kMark, wrappedHeight(t.caption, c.holdingText(), textWidth));
        const int top = next(h);
        out.mark = QRectF(x, top, kMark, kMark);
        out.now = QRectF(x + kMark + xs, top, textWidth, h);
    } else if (c.holding == RotationHolding::turnNotPaged) {
        const int h = wrappedHeight(t.caption, c.holdingText(), column);
        out.now = QRectF(x, next(h), column, h);
    }
    if (c.nextLine) {
        const int h = wrappedHeight(t.caption, *c.nextLine, column);
        out.next = QRectF(x, next(h), column, h);
    }
    if (!c.reach.isEmpty()) {
        // A layout has room for a single mark. When it already leads the on-call line, the reach
        // note takes the full column; otherwise the note gives up the mark's width and one small
        // gap.
        if (c.reachWarning && !markOnNow) {
            const int textWidth = std::max(0, column - kMark - xs);
            const int h = std::max(kMark, wrappedHeight(t.caption, c.reach, textWidth));
            const int top = next(h);
            out.mark = QRectF(x, top, kMark, kMark);
            out.reach = QRectF(x + kMark + xs, top, textWidth, h);
        } else {
            const int h = wrappedHeight(t.caption, c.reach, column);
            out.reach = QRectF(x, next(h), column, h);
        }
    }
    // Takes back the gap that the last line added after itself. The label is always placed, so
    // there is always one to take back.
    const int columnBottom = y - lineGap;
    // With few lines the avatar or the number can reach lower than the text column, so the lowest
    // of the three decides.
    const int content = std::max({int(out.number.bottom()), int(out.avatar.bottom()), columnBottom}) + pad;
    out.height = std::max(int(s.minTapTarget + 4 * s.xs), content);
    return out;
}

// The layout must have been made for the same content and width: the conditions here repeat those
// that placed the lines, and a mismatch would draw words into empty rectangles.
void paintParticipantCard(QPainter &p, const ParticipantCardPaint &ctx, const ParticipantCardLayout &layout)
{
    const VorantisTheme &theme = *ctx.theme;
    const VorantisColors &c = *theme.colors;
    const VorantisTypography &t = *theme.typography;
    const ParticipantCardContent &content = *ctx.content;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A theme that marks selection with neither glow nor fill gets a thicker holder's border, 2 px
    // instead of 1.
    const bool flat = !theme.effects->selectionEmphasis.glow && !theme.effects->selectionEmphasis.fill;
    // The holder's border says whether a page reaches them now.
    const bool onCall = content.holding == RotationHolding::onCall;
    const bool unreachable = content.holding == RotationHolding::onCallUnreachable;
    const double border = onCall || unreachable ? (flat ? 2 : 1) : 1;
    // A stroke is centred on its path, so the box is inset by half the border to keep it inside
    // the widget. A 2 px border insets by 1, a 1 px border by 0.5.
    const QRectF box =
        QRectF(QPointF(0, 0), ctx.size).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    paintRoundedBox(p, box, theme.spacing->sm, c.surface, onCall ? c.ok : unreachable ? c.warning : c.hairline, border);
    p.restore();
    // Vertical centring matters where the line was made at least as high as its dot or mark:
    // shorter text then sits in the middle of it.
    const auto text = [&](const QRectF &rect, const TextStyle &style, QColor color, const QString &words, bool wrap) {
        p.setFont(style.font());
        p.setPen(color);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | (wrap ? Qt::TextWordWrap : 0), words);
    };
    p.save();
    text(layout.number, t.bodyFigure, c.textSecondary, QString::number(content.index + 1), false);
    p.save();
    // The avatar painter is given no position, so the origin is moved to the avatar's corner and
    // put back afterwards.
    p.translate(layout.avatar.topLeft());
    paintSolvaneAvatar(p, {ctx.theme, content.identity,
                           SolvaneAvatar::personMonogram(content.label, content.identity),
                           theme.spacing->avatar, AvatarPresence::none, ctx.nested, ctx.textScale});
    p.restore();
    text(layout.label, t.labelStrong, c.textPrimary, content.label, true);
    if (onCall) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.ok);
        p.drawEllipse(layout.dot);
        p.restore();
        text(layout.now, t.caption, c.textPrimary, content.holdingText(), true);
    } else if (unreachable) {
        text(layout.now, t.caption, c.warningText, content.holdingText(), true);
    } else if (content.holds()) {
        text(layout.now, t.caption, c.textSecondary, content.holdingText(), true);
    }
    if (content.nextLine)
        text(layout.next, t.caption, c.textSecondary, *content.nextLine, true);
    // Drawn once for whichever line it leads, the on-call line or the reach note, since the layout
    // has already chosen its place.
    if (!layout.mark.isEmpty()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        icons::paintIcon(p, layout.mark, icons::attention, kMark, c.warningText);
        p.restore();
    }
    if (!content.reach.isEmpty()) {
        text(layout.reach, t.caption, content.reachWarning ? c.warningText : c.textSecondary, content.reach, true);
    }
    p.restore();
}

// For a caller that keeps no layout; this measures all the text again on each call.
void paintParticipantCard(QPainter &p, const ParticipantCardPaint &ctx)
{
    paintParticipantCard(p, ctx, participantCardLayout(ctx));
}

// ---- the strip ------------------------------------------------------------------------

std::optional<qint64> RotationOrderStrip::holderPosition(const BoardRotation &rotation, const QDateTime &now)
{
    // A stale pointer counts as no holder, so no card is marked and, through nextPosition, none is
    // announced as next either.
    if (rotationPointerStale(rotation, now) || !rotation.activeParticipant)
        return std::nullopt;
    return rotation.activeParticipant->position;
}

std::optional<qint64> RotationOrderStrip::nextPosition(const BoardRotation &rotation, const QDateTime &now)
{
    const std::optional<qint64> holder = holderPosition(rotation, now);
    const qint64 n = qint64(rotation.participants.size());
    // One participant has nobody to hand over to, and ruling out n = 0 also keeps the modulo below
    // from dividing by zero. Requiring a handoff time lets the constructor read the first one
    // without checking again.
    if (n < 2 || !holder || rotation.nextHandoffTimes.empty())
        return std::nullopt;
    // Wraps round, taking positions as 0 to n - 1: with three participants, holder 2 gives (3 % 3
    // + 3) % 3 = 0. Adding n covers a negative position, for which % alone would give a negative
    // result.
    return ((*holder + 1) % n + n) % n;
}

bool RotationOrderStrip::sideBySide(int n, double width, double unit)
{
    // 50 units a card and 10 units a gap. Three cards at a unit of 4 need (150 + 20) * 4 = 680 px;
    // at 679 they go one under the other.
    return width >= (n * 50 + (n - 1) * 10) * unit;
}

// The accessible name of a card. An unreachable holder is still "on call now" here, and the reach
// note at the end says the rest. The position spoken is the index plus one, not the participant's
// own position value.
QString RotationOrderStrip::cardLabel(int index, const RotationParticipant &p, RotationHolding holding, bool next,
                                      const QString &reachNote)
{
    QStringList parts{QStringLiteral("Position ") + QString::number(index + 1), p.label};
    if (holding == RotationHolding::turnNotPaged)
        parts << QStringLiteral("has the turn, not paged right now");
    else if (holding != RotationHolding::none)
        parts << QStringLiteral("on call now");
    if (next)
        parts << QStringLiteral("next");
    if (!reachNote.isEmpty())
        parts << reachNote;
    return parts.join(QStringLiteral(", "));
}

RotationOrderStrip::RotationOrderStrip(BoardRotation rotation, const OnCallBoard &board, QDateTime now,
                                       std::function<void(const RotationParticipant &)> onParticipant,
                                       QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("rota-strip"));
    useHeightForWidth(this);
    // Holder, next and paged are worked out once, for the moment passed in. Nothing in the strip
    // revisits them later, so a handoff shows only in a newly built strip.
    const std::optional<qint64> holder = holderPosition(rotation, now);
    const std::optional<qint64> next = nextPosition(rotation, now);
    const bool paged = rotationPagesHolderNow(board, rotation, now);
    for (int i = 0; i < int(rotation.participants.size()); ++i) {
        const RotationParticipant &p = rotation.participants[size_t(i)];
        // Compared by position, not by index: the two are separate numbers, and only the index is
        // shown on the card.
        const bool onNow = holder && p.position == *holder;
        const bool isNext = next && p.position == *next;
        std::optional<QString> nextLine;
        if (isNext)
            nextLine = QStringLiteral("Next \u00B7 takes over ") + formatDayTime(rotation.nextHandoffTimes.front(), now);
        auto *card =
            new ParticipantCard(participantCardContent(i, p, board.person(p.goalertUserId), onNow, paged, nextLine));
        const QString label = cardLabel(i, p, card->content().holding, isNext, card->content().reach);
        std::function<void()> tap;
        // The callback and the participant are copied into the closure, because the rotation is a
        // constructor argument and is gone by the time a card is tapped.
        if (onParticipant)
            tap = [onParticipant, p] { onParticipant(p); };
        QWidget *target = teamTapTarget(card, std::move(tap), spacing().sm);
        // Makes the strip the Qt parent, which deletes the target with it. The target is the card
        // itself or a wrapper round it.
        target->setParent(this);
        target->setAccessibleName(label);
        if (!onParticipant)
            setAccessibleRole(target, QAccessible::Grouping);
        m_cards << target;
    }
}

// Finds the card behind a hit target, directly or as the child of a tap target. It uses
// dynamic_cast for the card because that class has no Q_OBJECT for qobject_cast to work with.
// Gives null for any other widget.
static const ParticipantCard *painted(const QWidget *target)
{
    if (const auto *card = dynamic_cast<const ParticipantCard *>(target))
        return card;
    const auto *tap = qobject_cast<const TeamTapTarget *>(target);
    return tap ? dynamic_cast<const ParticipantCard *>(tap->child()) : nullptr;
}

// The index must be one of cards(). The reference points into the card and lasts only as long as
// the card does.
const ParticipantCardContent &RotationOrderStrip::cardContent(int index) const
{
    return painted(m_cards.at(index))->content();
}

ParticipantCardLayout RotationOrderStrip::cardLayout(int index) const
{
    const ParticipantCard *card = painted(m_cards.at(index));
    return card->layoutAt(card->width());
}

// The one source of the cards' places, in card order and without touching the widgets. Measuring,
// resizing and arrow painting all call it, so they agree on row or column and on the gaps.
QList<QRect> RotationOrderStrip::place(int width) const
{
    QList<QRect> rects;
    const int n = int(m_cards.size());
    if (n == 0)
        return rects;
    const double unit = spacing().xs;
    const int top = int(2 * unit);
    if (sideBySide(n, width, unit)) {
        const double gapX = 10 * unit;
        // Shares out what the gaps leave. For three cards, 760 px and a unit of 4, w = (760 - 80)
        // / 3 = 226.67: the cards start at 0, 267 and 533, each 226 wide, and the last ends at
        // 759.
        const double w = (width - (n - 1) * gapX) / n;
        int h = 0;
        // Cards in a row all get the height of the tallest, measured at the same cut-off width
        // they are then given.
        for (QWidget *c : m_cards)
            h = std::max(h, c->heightForWidth(int(w)));
        for (int i = 0; i < n; ++i)
            rects << QRect(int(std::round(i * (w + gapX))), top, int(std::floor(w)), h);
    } else {
        int y = top;
        for (int i = 0; i < n; ++i) {
            const int h = m_cards[i]->heightForWidth(width);
            rects << QRect(0, y, width, h);
            y += h + int(8 * unit);
        }
    }
    return rects;
}

int RotationOrderStrip::heightForWidth(int width) const
{
    const QList<QRect> rects = place(width);
    // QRect's bottom is the last pixel inside, hence the + 1. A single card 100 high, placed at 8,
    // ends at 107, and the strip is 107 + 1 + 8 = 116 high.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1 + int(2 * spacing().xs);
}

QSize RotationOrderStrip::sizeHint() const
{
    return QSize(680, heightForWidth(width() > 0 ? width() : 680));
}

void RotationOrderStrip::resizeEvent(QResizeEvent *)
{
    const QList<QRect> rects = place(width());
    // Set only here, so inRow() tells the arrangement of the latest resize.
    m_inRow = !m_cards.isEmpty() && sideBySide(int(m_cards.size()), width(), spacing().xs);
    for (int i = 0; i < rects.size(); ++i)
        m_cards[i]->setGeometry(rects[i]);
    // The arrows are drawn by the strip itself in the gaps, which move with the cards, so the
    // whole strip is repainted.
    update();
}

void RotationOrderStrip::paintEvent(QPaintEvent *)
{
    const QList<QRect> rects = place(width());
    if (rects.size() < 2)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool row = sideBySide(int(rects.size()), width(), spacing().xs);
    const double glyph = 16;
    for (int i = 0; i + 1 < rects.size(); ++i) {
        const QRect &a = rects[i], &b = rects[i + 1];
        // The box is exactly the gap between two neighbours: with a.right() at 225 and b.left() at
        // 267 it starts at 226 and is 41 wide. In a column it spans the full width instead.
        const QRectF box = row ? QRectF(a.right() + 1, a.center().y() - glyph / 2, b.left() - a.right() - 1, glyph)
                               : QRectF(0, a.bottom() + 1, width(), b.top() - a.bottom() - 1);
        icons::paintIcon(p, box, row ? kArrowRight : kArrowDown, glyph, colors().textTertiary);
    }
}

RotationStripScroll::RotationStripScroll(RotationOrderStrip *strip, std::optional<int> holder,
                                         QWidget *parent)
    : ThemedWidget(parent), m_strip(strip), m_area(new QScrollArea), m_holder(holder)
{
    setObjectName(QStringLiteral("rota-strip-scroll"));
    useHeightForWidth(this);
    m_area->setObjectName(QStringLiteral("rota-strip-area"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area must not resize the strip itself: resizeEvent does that, giving it the height its
    // cards need at the viewport's width.
    m_area->setWidgetResizable(false);
    m_area->viewport()->setAutoFillBackground(false);
    m_area->setWidget(strip);
    // Has to follow setWidget, which turns the background fill on for the widget it takes over.
    strip->setAutoFillBackground(false);
    auto *affordance = new SolvaneScrollAffordance(m_area, Qt::Vertical, this);
    affordance->setShowScrollbar(true);
    affordance->setScrollbarGutter(true);
    m_frame = affordance;
    // The area knows how far it scrolls only once it has laid the strip out.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { openAtHolder(); });
    strip->installEventFilter(this);
}

// A filter sees the event before the strip does, so the call is queued to run after the strip has
// handled it. The event is passed on, as the strip still needs it to place its cards.
bool RotationStripScroll::eventFilter(QObject *watched, QEvent *event)
{
    // The strip places its cards as it takes the resize: look once it has.
    if (watched == m_strip && event->type() == QEvent::Resize && !m_opened)
        QMetaObject::invokeMethod(
            this, [this] { openAtHolder(); }, Qt::QueuedConnection);
    return ThemedWidget::eventFilter(watched, event);
}

int RotationStripScroll::stripWidth(int width) const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    // The strip's width is the given one less the scrollbar; while no bar is visible, the medium
    // spacing stands for its width.
    const int gutter = bar && bar->isVisibleTo(m_area) ? bar->width() : int(spacing().md);
    return std::max(0, width - gutter);
}

int RotationStripScroll::heightForWidth(int width) const
{
    const int n = std::max(1, int(m_strip->cards().size()));
    const int whole = m_strip->heightForWidth(stripWidth(width));
    // Shows the share of the full height that kShownCards make up: 12 cards, 1200 px high in all,
    // give 1200 * 8 / 12 = 800. With fewer cards than that the minimum keeps the whole height.
    // Counting at least one card avoids dividing by zero for an empty strip.
    return std::min(whole, int(std::lround(double(whole) * kShownCards / n)));
}

QSize RotationStripScroll::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

void RotationStripScroll::resizeEvent(QResizeEvent *)
{
    // The frame is sized first, because the strip then takes its width from the viewport inside
    // it.
    m_frame->setGeometry(rect());
    const int w = std::max(0, m_area->viewport()->width());
    m_strip->resize(w, m_strip->heightForWidth(w));
}

void RotationStripScroll::openAtHolder()
{
    // Called from both the scroll range signal and the strip's resize, as often as they fire,
    // until it succeeds once. After that m_opened stops it, so a later resize does not pull the
    // reader back to the holder.
    if (m_opened || !m_holder || *m_holder >= m_strip->cards().size())
        return;
    QScrollBar *bar = m_area->verticalScrollBar();
    const QWidget *card = m_strip->cards()[*m_holder];
    // Once the strip has placed its cards and the column scrolls that far.
    if (*m_holder > 0 && card->y() <= 0)
        return;
    // Leaves a small gap above the holder's card; for the first card the result may be 0, which
    // needs no scrolling.
    const int target = std::max(0, card->y() - int(spacing().sm));
    // Waits only until there is some range at all: a target of 900 with a maximum of 0 returns and
    // tries again later. A target beyond the maximum is fine, as the scrollbar limits the value,
    // which is how a holder near the end is shown.
    if (bar->maximum() < std::min(target, 1))
        return;
    m_opened = true;
    bar->setValue(target);
}

// The caller must show the returned widget, which is either the strip or a scroller that has taken
// it over. The rotation must be the one the strip was built from, since the holder's index is
// looked up in it and used on the strip's cards.
QWidget *rotationStripForCard(RotationOrderStrip *strip, const BoardRotation &rotation, const QDateTime &now)
{
    if (strip->cards().size() <= RotationStripScroll::kShownCards)
        return strip;
    std::optional<int> holder;
    // Turns the holder's position into a card index. Should two participants share the position,
    // the later one is kept.
    if (const std::optional<qint64> at = RotationOrderStrip::holderPosition(rotation, now))
        for (int i = 0; i < int(rotation.participants.size()); ++i)
            if (rotation.participants[size_t(i)].position == *at)
                holder = i;
    return new RotationStripScroll(strip, holder);
}

} // namespace vo
