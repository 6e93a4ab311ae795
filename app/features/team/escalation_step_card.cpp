/*
 * Turns an escalation step, the wait after it or the policy's repeat into a list of styled lines,
 * works out where each line goes for a given width, and paints the result. The three stages run in
 * that order and meet in plain data: content builders fill a StepCardContent, stepCardLayout
 * measures it into rectangles, and paintStepCard draws those rectangles without measuring lines
 * again. The widget owns one content and keeps its layout, so height queries and painting share
 * the same geometry. A layout must therefore be painted with the content, theme and width it was
 * made from.
 */
#include "app/features/team/escalation_step_card.h"

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_painted_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/escalation_stepper.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace vo {

namespace {

// Keep both sizes whole: the layout cuts them to int when it reserves room, while the painter
// passes kStepMark itself as the icon size.
constexpr double kStepMark = 12; // the attention mark
constexpr double kStepDot = 8;   // the reachable dot

// The width a short text asks for on its line, as a label sizes itself.
int naturalWidth(const QFont &font, const QString &text)
{
    // The 2000 pixel limit is wide enough that a short text stays on one line; a longer one would
    // wrap and report its wrapped width.
    return wrappedLabelSize(font, text, 2000).width();
}

int wrappedHeight(const QFont &font, const QString &text, int width)
{
    return wrappedLabelSize(font, text, width).height();
}

// Colour and style are kept as member pointers and looked up in the theme at layout and paint
// time, so the same content serves after a theme change.
StepCardLine textLine(const QString &text, const QString &key, QColor VorantisColors::*color,
                      TextStyle VorantisTypography::*style = &VorantisTypography::caption)
{
    StepCardLine l;
    l.kind = StepCardLine::Kind::text;
    l.key = key;
    l.text = text;
    l.color = color;
    l.style = style;
    return l;
}

// Differs from a text line in kind and colour; the kind is what makes the layout reserve a mark in
// front and narrow the text.
StepCardLine warningLine(const QString &text, const QString &key)
{
    StepCardLine l = textLine(text, key, &VorantisColors::warningText);
    l.kind = StepCardLine::Kind::warning;
    return l;
}

} // namespace

// ---- what a box says -----------------------------------------------------------

QString StepCardContent::spokenText() const
{
    // Gives one spoken line per content line, except that chips give one line each. A heading with
    // a second part reads "Step 2, " followed by that part; with an empty second part the comma
    // goes too. Marks and dots add no words, so their meaning has to be in the text.
    QStringList said;
    for (const StepCardLine &l : lines) {
        switch (l.kind) {
        case StepCardLine::Kind::heading:
        case StepCardLine::Kind::titleValue:
            said << (l.second.isEmpty() ? l.text : l.text + QStringLiteral(", ") + l.second);
            break;
        case StepCardLine::Kind::chips:
            for (const StepCardLine::Chip &c : l.chips)
                said << c.kind + u' ' + c.label;
            break;
        default:
            said << l.text;
        }
    }
    return said.join(u'\n');
}

// The order of the pushes is the order on the card, from top to bottom, and in the spoken text.
// Lines about people share the key "step-person", so a lookup by that key finds the first and
// count() tells how many there are.
StepCardContent stepCardContent(const ChainPolicy &policy, int index, std::optional<qint64> startMinute,
                                const OnCallBoard &board, const QDateTime &now)
{
    // The index counts from 0 while the heading counts from 1, so index 0 reads "Step 1". An index
    // outside the policy's steps makes at() throw instead of reading past the end.
    const ChainStep &step = policy.steps.at(size_t(index));
    StepCardContent c;
    const bool nobody = stepReachesNobody(board, step);
    c.warning = nobody;
    StepCardLine heading;
    heading.kind = StepCardLine::Kind::heading;
    heading.key = QStringLiteral("step-heading");
    heading.text = QStringLiteral("Step ") + QString::number(index + 1);
    // With no text for the start minute this stays empty, which both the layout and the spoken
    // text take as a heading without a second part.
    heading.second = EscalationStepper::atText(startMinute).value_or(QString());
    heading.style = &VorantisTypography::titleSmall;
    heading.color = &VorantisColors::textPrimary;
    c.lines.push_back(std::move(heading));
    c.lines.push_back(textLine(QStringLiteral("REACHES"), QStringLiteral("step-reaches"), &VorantisColors::textSecondary,
                               &VorantisTypography::overline));
    // An empty step gets a sentence in place of the chips, so the REACHES caption is not left with
    // nothing under it.
    if (step.targets.empty()) {
        c.lines.push_back(warningLine(QStringLiteral("Nothing is on this step."), QStringLiteral("step-empty")));
    } else {
        StepCardLine chips;
        chips.kind = StepCardLine::Kind::chips;
        chips.key = QStringLiteral("step-chip");
        for (const ChainTarget &t : step.targets)
            chips.chips.push_back({EscalationStepper::kindWord(t.kind), t.label});
        c.lines.push_back(std::move(chips));
    }
    // What comes after it is told from the chain as it stands: a step added
    // behind it that reaches somebody, or a repeat, carries the alarm on.
    if (nobody)
        c.lines.push_back(warningLine(silentStepWarning(board, policy, index, now), QStringLiteral("step-nobody")));
    // Worked out once for `now` and reused for the people, the reason for silence and the closing
    // note, so the three cannot disagree about who is on.
    const StepOnNow onNow = stepOnNow(board, step, now);
    for (const StepPerson &person : onNow.people) {
        const EscalationStepper::PersonLine l = EscalationStepper::personLine(person);
        const QString key = QStringLiteral("step-person");
        switch (l.tone) {
        case EscalationStepper::Tone::warning:
            c.lines.push_back(warningLine(l.text, key));
            break;
        case EscalationStepper::Tone::reachable: {
            // Starts as a plain text line and changes its kind, which earns it the dot in front;
            // the muted tone below keeps the same colour without a dot.
            StepCardLine line = textLine(l.text, key, &VorantisColors::textSecondary);
            line.kind = StepCardLine::Kind::reachable;
            c.lines.push_back(std::move(line));
            break;
        }
        case EscalationStepper::Tone::muted:
            c.lines.push_back(textLine(l.text, key, &VorantisColors::textSecondary));
            break;
        }
    }
    // Why the step pages nobody, where the board shows why: nobody off shift
    // is told by the note below it, and an empty step by its own line.
    bool explained = false;
    // Skipped when `nobody` holds, because the step-nobody warning has already been added. When a
    // reason is given here, `explained` holds back the note further down, so the card does not
    // explain the same silence twice. The cases that only break leave the flag false and the note
    // free to appear.
    if (step.pagesNobody == true && !nobody) {
        const StepSilence silence = stepSilence(board, step, onNow);
        switch (silence.kind) {
        case StepSilence::Kind::notPeople:
        case StepSilence::Kind::nobodyOnIt:
        case StepSilence::Kind::onlyDemo:
        case StepSilence::Kind::unreachable:
            c.lines.push_back(textLine(QStringLiteral("This step pages nobody \u2014 ") + stepSilenceReason(silence),
                                       QStringLiteral("step-pages-nobody"), &VorantisColors::textSecondary));
            explained = true;
            break;
        case StepSilence::Kind::none:
        case StepSilence::Kind::noTargets:
        case StepSilence::Kind::offShift:
            break;
        }
    }
    if (const std::optional<QString> note = EscalationStepper::nobodyNote(step, onNow, nobody); note && !explained)
        c.lines.push_back(textLine(*note, QStringLiteral("step-nobody-now"), &VorantisColors::textSecondary));
    return c;
}

StepCardContent waitCardContent(const ChainStep &step, int index, bool last)
{
    StepCardContent c;
    // Unboxed content takes the short path in the layout, with no padding, and is painted without
    // a background or border.
    c.boxed = false;
    c.lines.push_back(textLine(EscalationStepper::waitText(step, index, last), QStringLiteral("wait-text"),
                               &VorantisColors::textSecondary));
    return c;
}

StepCardContent repeatCardContent(const ChainPolicy &policy)
{
    StepCardContent c;
    StepCardLine title;
    title.kind = StepCardLine::Kind::titleValue;
    title.key = QStringLiteral("repeat-title");
    title.text = QStringLiteral("Repeat the whole chain");
    // The value travels in `second`, so the layout can set it at the right edge, in its own style,
    // while the title wraps beside it.
    title.second = EscalationStepper::repeatValue(policy.repeat);
    title.style = &VorantisTypography::label;
    title.color = &VorantisColors::textPrimary;
    c.lines.push_back(std::move(title));
    c.lines.push_back(textLine(EscalationStepper::repeatExplanation(policy), QStringLiteral("repeat-explanation"),
                               &VorantisColors::textSecondary));
    return c;
}

// ---- where the parts go ------------------------------------------------------------

const StepCardLayout::Text *StepCardLayout::text(const QString &key) const
{
    // Returns the first match, or nullptr when the key has no text. The pointer leads into
    // `texts`, so it lasts as long as the layout is neither changed nor destroyed.
    const auto found = std::find_if(texts.begin(), texts.end(), [&](const Text &t) { return t.key == key; });
    return found == texts.end() ? nullptr : &*found;
}

qsizetype StepCardLayout::count(const QString &key) const
{
    // Chips are kept in their own vector without a key, so they are added under the key their
    // content line carries.
    return std::count_if(texts.begin(), texts.end(), [&](const Text &t) { return t.key == key; }) +
           (key == QLatin1String("step-chip") ? qsizetype(chips.size()) : 0);
}

// Whole pixels throughout, as the box's column of labels was laid out: the
// column's padding and gaps, each line's height for its width, a row's parts
// side by side with the spacing between them.
StepCardLayout stepCardLayout(const StepCardPaint &ctx)
{
    // Reads only the width from ctx.size; the height is a result. That lets callers ask for a
    // layout before the card has a height.
    const VorantisSpacing &s = *ctx.theme->spacing;
    const VorantisTypography &t = *ctx.theme->typography;
    const StepCardContent &content = *ctx.content;
    StepCardLayout out;
    const int width = int(ctx.size.width());
    if (!content.boxed) {
        // One bare line, centred in at least a tap target.
        for (const StepCardLine &l : content.lines) {
            // The minimum height applies even to a text that needs less, so a 16 pixel line with a
            // tap target of 44 gives a height of 44.
            const int h = std::max(int(s.minTapTarget), wrappedHeight((t.*l.style).font(), l.text, width));
            out.texts.push_back({l.key, l.text, QRectF(0, out.height, width, h), l.style, l.color});
            out.height += h;
        }
        return out;
    }
    const int pad = int(s.md);
    const int gap = int(s.xs);
    // Clamped so that a card narrower than its two paddings measures its texts at width 0 and not
    // at a negative width.
    const int inner = std::max(0, width - 2 * pad);
    // `y` is the top of the next line. Gaps go between lines, not before the first or after the
    // last: with a padding of 12, a gap of 4 and lines of 20, 16 and 16, the height is 12 + 20 + 4
    // + 16 + 4 + 16 + 12 = 84.
    int y = pad;
    bool first = true;
    for (const StepCardLine &l : content.lines) {
        if (!first)
            y += gap;
        first = false;
        const QFont font = (t.*l.style).font();
        switch (l.kind) {
        case StepCardLine::Kind::heading: {
            // The two parts sit side by side at their natural widths and are not fitted to
            // `inner`, so both have to be short. The row takes the taller height and the smaller
            // part is centred in it: heights of 20 and 14 put the second part 3 pixels down.
            const int w1 = naturalWidth(font, l.text);
            int h = wrappedHeight(font, l.text, w1);
            if (!l.second.isEmpty()) {
                const QFont secondFont = t.caption.font();
                const int w2 = naturalWidth(secondFont, l.second);
                const int h2 = wrappedHeight(secondFont, l.second, w2);
                h = std::max(h, h2);
                out.texts.push_back({QStringLiteral("step-at"), l.second,
                                     QRectF(pad + w1 + int(s.sm), y + (h - h2) / 2, w2, h2), &VorantisTypography::caption,
                                     &VorantisColors::textSecondary});
            }
            // The heading's final height is known only after the second part is measured, so it is
            // added late but inserted in front of it. This keeps `texts` in reading order.
            out.texts.insert(out.texts.end() - (l.second.isEmpty() ? 0 : 1),
                             {l.key, l.text, QRectF(pad, y, w1, h), l.style, l.color});
            y += h;
            break;
        }
        case StepCardLine::Kind::text: {
            const int h = wrappedHeight(font, l.text, inner);
            out.texts.push_back({l.key, l.text, QRectF(pad, y, inner, h), l.style, l.color});
            y += h;
            break;
        }
        case StepCardLine::Kind::warning:
        case StepCardLine::Kind::reachable: {
            const bool warning = l.kind == StepCardLine::Kind::warning;
            const int lead = int(warning ? kStepMark : kStepDot);
            // The text wraps in what the mark or dot leaves over: an inner width of 200 with a 12
            // pixel mark and a gap of 4 leaves 184.
            const int textWidth = std::max(0, inner - lead - gap);
            const int th = wrappedHeight(font, l.text, textWidth);
            // A text lower than its mark still gets the mark's height. The mark stays at the top,
            // beside the first line of a wrapped text, while the dot is centred on the whole row.
            const int h = std::max(lead, th);
            if (warning)
                out.marks.push_back(QRectF(pad, y, lead, lead));
            else
                out.dots.push_back(QRectF(pad, y + (h - lead) / 2, lead, lead));
            out.texts.push_back({l.key, l.text, QRectF(pad + lead + gap, y, textWidth, h), l.style, l.color});
            y += h;
            break;
        }
        case StepCardLine::Kind::chips: {
            const double chipHeight = std::ceil(textHeight(t.labelStrong) + s.xs * 2);
            QList<QSizeF> sizes;
            for (const StepCardLine::Chip &c : l.chips) {
                // Measured as it will be painted, the kind with its trailing space in one style
                // and the label in another, plus the side padding. Rounding up keeps a fraction of
                // a pixel from clipping the label, and the limit of `inner` keeps a long chip
                // inside the card.
                const double w = std::ceil(textWidth(t.caption, c.kind + u' ') + textWidth(t.labelStrong, c.label) +
                                           2 * s.sm);
                sizes << QSizeF(std::min<double>(w, inner), chipHeight);
            }
            const WrapLayout wrapped = wrapLayout(sizes, inner, s.xs, s.xs, false);
            // The wrapped rectangles start at 0,0, so they are rounded to whole pixels first and
            // then moved to the line's place in the card.
            for (qsizetype i = 0; i < qsizetype(l.chips.size()); ++i)
                out.chips.push_back({QRectF(wrapped.rects.value(i).toRect()).translated(pad, y),
                                     l.chips[size_t(i)].kind, l.chips[size_t(i)].label});
            y += int(std::ceil(wrapped.size.height()));
            break;
        }
        case StepCardLine::Kind::titleValue: {
            const QFont valueFont = t.labelStrong.font();
            // The value claims its natural width first and the title wraps in the rest. With an
            // inner width of 300, a value of 60 and a spacing of 8, the title gets 232 and the
            // value starts 240 pixels in from the padding.
            const int vw = naturalWidth(valueFont, l.second);
            const int vh = wrappedHeight(valueFont, l.second, vw);
            const int tw = std::max(0, inner - vw - int(s.sm));
            const int h = std::max(wrappedHeight(font, l.text, tw), vh);
            out.texts.push_back({l.key, l.text, QRectF(pad, y, tw, h), l.style, l.color});
            out.texts.push_back({l.key + QStringLiteral("-value"), l.second, QRectF(pad + inner - vw, y, vw, h),
                                 &VorantisTypography::labelStrong, l.color});
            y += h;
            break;
        }
        }
    }
    out.height = y + pad;
    return out;
}

void paintStepCard(QPainter &p, const StepCardPaint &ctx, const StepCardLayout &layout)
{
    const VorantisColors &c = *ctx.theme->colors;
    const VorantisSpacing &s = *ctx.theme->spacing;
    const VorantisTypography &t = *ctx.theme->typography;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (ctx.content->boxed) {
        const bool warning = ctx.content->warning;
        // A warning box gets a double border when the theme's effects are flat. The rectangle is
        // drawn in by half the border because a stroke is centred on its path; this keeps the
        // whole stroke inside the card.
        const double border = warning && hasFlatEffects(*ctx.theme->effects) ? 2 : 1;
        paintRoundedBox(p, QRectF(QPointF(0, 0), ctx.size).adjusted(border / 2, border / 2, -border / 2, -border / 2),
                        s.sm, c.surface, warning ? c.warning : c.hairline, border);
    }
    for (const QRectF &m : layout.marks)
        icons::paintIcon(p, m, icons::attention, kStepMark, c.warningText);
    // Without a pen the dots are filled circles with no outline, so they keep the size the layout
    // gave them.
    p.setPen(Qt::NoPen);
    p.setBrush(c.ok);
    for (const QRectF &d : layout.dots)
        p.drawEllipse(d);
    for (const StepCardLayout::Chip &chip : layout.chips) {
        paintRoundedBox(p, chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), s.xs, c.surfaceVariant, c.hairline, ctx.theme->elevation->hairlineWidth);
        // The label starts where the kind's painted text ends, and both get what is left up to the
        // chip's right edge.
        const double x = chip.rect.left() + s.sm;
        const QString kind = chip.kind + u' ';
        const double kw = paintTextLine(p, QRectF(x, chip.rect.top(), chip.rect.right() - x, chip.rect.height()),
                                        t.caption, kind, c.textSecondary);
        paintTextLine(p, QRectF(x + kw, chip.rect.top(), chip.rect.right() - x - kw, chip.rect.height()),
                      t.labelStrong, chip.label, c.textPrimary);
    }
    // Each text sets its own font and pen, so nothing left over from the icons, dots or chips
    // shows here.
    for (const StepCardLayout::Text &text : layout.texts) {
        p.setFont((t.*text.style).font());
        p.setPen(c.*text.color);
        // Bare text stands centred in whatever height its row gives it.
        const QRectF box = ctx.content->boxed ? text.rect : QRectF(text.rect.left(), 0, text.rect.width(),
                                                                    std::max(ctx.size.height(), layout.height));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text.text);
    }
    p.restore();
}

void paintStepCard(QPainter &p, const StepCardPaint &ctx)
{
    // Measures afresh on each call; the widget passes its kept layout to the other overload
    // instead.
    paintStepCard(p, ctx, stepCardLayout(ctx));
}

// ---- the widget ------------------------------------------------------------------------

EscalationStepCard::EscalationStepCard(StepCardContent content, const QString &key, QWidget *parent)
    : ThemedWidget(parent), m_content(std::move(content))
{
    setObjectName(key);
    useHeightForWidth(this);
    // The words are painted and not held in child labels, so assistive technology gets them from
    // this description.
    setAccessibleDescription(m_content.spokenText());
}

const StepCardLayout &EscalationStepCard::layoutAt(int width) const
{
    const ThemePtr theme = themeOf(this);
    // The content is not part of what the layout is kept by, so changing m_content would also need
    // m_layout.reset(). The height of 0 is fine because the layout does not read it.
    return m_layout.at(width, theme.get(), 1, [&] { return stepCardLayout({theme, QSizeF(width, 0), &m_content}); });
}

int EscalationStepCard::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}

QSize EscalationStepCard::sizeHint() const
{
    // Before the widget has a width, 400 stands in so that the hint has a sensible height.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void EscalationStepCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The box is drawn at the widget's real size, so it fills a widget taller than its layout
    // while boxed lines stay at the top.
    paintStepCard(p, {themeOf(this), QSizeF(size()), &m_content}, currentLayout());
}

void EscalationStepCard::appearanceChanged()
{
    // Dropped before the base class reacts, so that a height asked for from there on is measured
    // with the new appearance.
    m_layout.reset();
    ThemedWidget::appearanceChanged();
}

} // namespace vo
