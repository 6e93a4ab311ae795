/*
 * Turns an escalation policy into a card of text rows, places those rows in whole pixels and
 * paints them. The content builders read the on-call board and produce plain strings with flags;
 * sideCardLayout measures them into rectangles, and paintSideCard draws the same content into
 * those rectangles. Content, theme, text scale and width must therefore be the same for measuring
 * and painting. The widget ties the steps together: it keeps the measured layout for reuse,
 * answers height-for-width from it and drops it when the appearance changes.
 */
#include "app/features/team/escalation_side_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_painted_label.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/team/escalation_stepper.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_time.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace vo {

namespace {

constexpr int kSideCardUnwrapped = 2000; // a label's width for text it does not wrap

// Whether the timeline counts the target as paged.
bool paged(const OnCallBoard &board, const ChainTarget &target)
{
    // An explicit notPaged on the target decides first, then the board's record of a user. A user
    // the board does not know, or a target of another kind, counts as paged.
    if (target.notPaged)
        return !*target.notPaged;
    if (target.kind == QLatin1String("user"))
        if (const BoardPerson *p = board.person(target.id))
            return personPaged(board, *p);
    return true;
}

// No value means that the step reaches nobody; an empty list means that it has people behind it
// but none of its targets is paged. Both callers read the two alike through value_or, and show the
// step as paging nobody.
std::optional<QStringList> pagedLabels(const OnCallBoard &board, const ChainStep &step)
{
    // A step nobody stands behind pages nobody, whatever its destinations are called.
    if (step.pagesNobody == true || stepReachesNobody(board, step))
        return std::nullopt;
    // A destination nobody stands behind (an empty schedule beside a person)
    // is not named among those paged.
    QStringList labels;
    for (const ChainTarget &t : step.targets)
        if (paged(board, t) && targetReachesSomebody(board, t))
            labels << t.label;
    // pagesNobody has three states. Only an explicit false overrides an empty result: if both
    // targets "A" and "B" were filtered out, false names both again, while an unset value leaves
    // the list empty.
    if (labels.isEmpty() && step.pagesNobody == false)
        for (const ChainTarget &t : step.targets)
            labels << t.label;
    return labels;
}

SideCardRow factRow(const QString &label, const QString &key, const QString &value)
{
    SideCardRow row;
    row.key = key;
    row.label = label;
    row.value = value;
    return row;
}

// A read-only fact row, laid out as the card's setting rows are: the mark's
// column, the label with its value on the same line when both fit (else the
// value under it), the subtitle under them, centred in at least a tap target.
SideCardLayout::Row rowLayout(const VorantisTheme &theme, const SideCardRow &r, double width, double scale,
                              double &height)
{
    SettingRowParts parts;
    parts.label = r.label;
    parts.subtitle = r.subtitle;
    parts.value = r.value;
    parts.kind = SolvaneRowKind::readOnly;
    parts.indent = r.indent;
    parts.attention = r.attention;
    parts.leadingWidth = r.leadingWidth;
    const SettingRowLayout l = settingRowLayout(parts, theme, scale, width);
    height = l.height;
    SideCardLayout::Row out;
    out.key = r.key;
    out.label = l.label;
    out.value = l.value;
    out.subtitle = l.subtitle;
    out.valueInline = l.valueInline;
    if (r.attention) {
        // The mark is a square centred on the row's height: with xs at 4 and a row 48 high it is
        // 20 wide and starts at 14. An indented row moves it in by lg.
        const VorantisSpacing &s = *theme.spacing;
        const double g = 5 * s.xs;
        out.mark = QRectF(r.indent ? s.lg : 0, (height - g) / 2, g, g);
    }
    return out;
}

} // namespace

// ---- what a card says ------------------------------------------------------------

QString SideCardContent::spokenText() const
{
    // One line for each row, with its parts joined by commas, such as "Steps, 3". The title is
    // left out because the widget already gives it as its accessible name.
    QStringList said;
    if (!description.isEmpty())
        said << description;
    for (const SideCardRow &r : rows) {
        QString line = r.label;
        if (r.value)
            line += QStringLiteral(", ") + *r.value;
        if (!r.subtitle.isEmpty())
            line += QStringLiteral(", ") + r.subtitle;
        said << line;
    }
    return said.join(u'\n');
}

SideCardContent chainTimelineContent(const OnCallBoard &board, const ChainPolicy &policy, const QDateTime &now)
{
    SideCardContent card;
    card.title = QStringLiteral("IF NOBODY ACKNOWLEDGES");
    card.description = QStringLiteral("When each step pages, counted from the alarm, while nobody has acknowledged it.");
    // Holds a start for each step by index, in minutes from the alarm. An entry without a value
    // means that the start cannot be worked out.
    const std::vector<std::optional<qint64>> starts = stepStartMinutes(policy);
    bool anyEmpty = false;
    for (const ChainStep &s : policy.steps)
        anyEmpty = anyEmpty || pagedLabels(board, s).value_or(QStringList()).isEmpty();
    // The empty slot is as wide as the attention mark (five spacing units of
    // 4 px), so that every title starts where the marked rows' do.
    const std::optional<double> lead = anyEmpty ? std::optional<double>(20) : std::nullopt;
    bool allKnown = true;
    for (size_t i = 0; i < policy.steps.size(); ++i) {
        const ChainStep &step = policy.steps[i];
        SideCardRow row;
        row.indent = true;
        // The first unknown start ends the list, since nothing after it can be timed. The index
        // counts from 0 and the text from 1, so i names the step before this one: at i = 2 the row
        // says that step 2's wait time is unknown.
        if (!starts[i]) {
            row.key = QStringLiteral("timeline-later");
            row.label = QStringLiteral("Later steps");
            row.subtitle = QStringLiteral("Step ") + QString::number(i) +
                           QStringLiteral("'s wait time is unknown, so the timing after it can\u2019t be shown.");
            row.leadingWidth = lead;
            card.rows.push_back(std::move(row));
            allKnown = false;
            break;
        }
        row.key = QStringLiteral("timeline-step-%1").arg(i);
        row.label = *starts[i] == 0 ? QStringLiteral("Straight away")
                                    : QStringLiteral("After ") + describeMinutes(int(*starts[i]));
        const QStringList labels = pagedLabels(board, step).value_or(QStringList());
        const QString n = QString::number(i + 1);
        const bool nobody = stepReachesNobody(board, step);
        if (labels.isEmpty()) {
            // Said only where the board shows it: a step pages nobody for
            // want of hours or people as often as for a demo account.
            const QString why = stepSilenceReason(stepSilence(board, step, stepOnNow(board, step, now)));
            // Channels are added after the reason if there is one. For step 2 with the single
            // channel "X" the line is "Step 2 pages nobody — only X is told"; with a reason, the
            // reason follows the dash and "; only X is told" comes after it.
            const QStringList channels = stepChannels(step);
            row.subtitle = QStringLiteral("Step ") + n + QStringLiteral(" pages nobody") +
                           (why.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + why);
            if (!channels.isEmpty())
                row.subtitle += (why.isEmpty() ? QStringLiteral(" \u2014 only ") : QStringLiteral("; only ")) +
                                joinAnd(channels) +
                                (channels.size() == 1 ? QStringLiteral(" is told") : QStringLiteral(" are told"));
        } else
            row.subtitle =
                joinAnd(labels) + (labels.size() == 1 ? QStringLiteral(" is paged") : QStringLiteral(" are paged"));
        // A demo account on its own is quiet by design; a step nobody stands behind is a hole.
        row.attention = labels.isEmpty() && (step.targets.empty() || nobody);
        // A marked row already has the mark in front of its title, so only unmarked rows get the
        // empty slot, and only when some step pages nobody.
        if (!row.attention)
            row.leadingWidth = lead;
        card.rows.push_back(std::move(row));
    }
    // The restart can be timed only if every start and the last step's own delay are known. A last
    // step that starts at minute 10 and waits 5 gives describeMinutes(15). A repeat count that is
    // unset or zero adds no row.
    if (allKnown && policy.repeat && *policy.repeat > 0 && !policy.steps.empty() && policy.steps.back().delayMinutes) {
        const qint64 at = *policy.steps.back().delayMinutes + *starts.back();
        SideCardRow row;
        row.key = QStringLiteral("timeline-repeat");
        row.label = QStringLiteral("After ") + describeMinutes(int(at));
        row.indent = true;
        row.leadingWidth = lead;
        row.subtitle = QStringLiteral("The chain starts again from step 1. ") +
                       (*policy.repeat == 1 ? QStringLiteral("Once")
                                            : QString::number(*policy.repeat) + QStringLiteral(" times")) +
                       QStringLiteral(", then it stops escalating.");
        card.rows.push_back(std::move(row));
    }
    return card;
}

SideCardContent chainFactsContent(const OnCallBoard &board, const ChainPolicy &policy)
{
    SideCardContent card;
    card.title = QStringLiteral("THIS POLICY");
    card.rows.push_back(factRow(QStringLiteral("Steps"), QStringLiteral("facts-steps"), QString::number(policy.steps.size())));
    card.rows.push_back(
        factRow(QStringLiteral("Repeat"), QStringLiteral("facts-repeat"), EscalationStepper::repeatValue(policy.repeat)));
    const auto nobody = std::count_if(policy.steps.begin(), policy.steps.end(),
                                      [&](const ChainStep &s) { return stepReachesNobody(board, s); });
    SideCardRow reaching =
        factRow(QStringLiteral("Steps reaching nobody"), QStringLiteral("facts-nobody"), QString::number(nobody));
    reaching.attention = nobody > 0;
    card.rows.push_back(std::move(reaching));
    QStringList services;
    // Names are taken only from blockers of kind "service"; other kinds are passed over. Without
    // deletion data the list stays empty and the row falls back to its general wording.
    if (policy.deletable)
        for (const DeleteBlocker &b : policy.deletable->blockedBy)
            if (b.kind == QLatin1String("service"))
                services << b.name;
    // Names come first, then the live flag: a live policy with no service listed reads "In use",
    // and only one that is not live is called a draft.
    card.rows.push_back(factRow(QStringLiteral("Used by"), QStringLiteral("facts-used"),
                                !services.isEmpty() ? services.join(QStringLiteral(", "))
                                : policy.live       ? QStringLiteral("In use")
                                                    : QStringLiteral("Nothing \u2014 it is a draft")));
    return card;
}

// ---- where the parts go ------------------------------------------------------------

const SideCardLayout::Row *SideCardLayout::row(const QString &key) const
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.key == key; });
    return found == rows.end() ? nullptr : &*found;
}

// Whole pixels wherever a box layout would round: the title block's margins
// and gap, the body's padding, each row's height rounded up, a hairline
// between rows.
SideCardLayout sideCardLayout(const SideCardPaint &ctx)
{
    const VorantisTheme &theme = *ctx.theme;
    const VorantisSpacing &s = *theme.spacing;
    const VorantisTypography &t = *theme.typography;
    const SideCardContent &content = *ctx.content;
    // Only the width of the given size is read; the height is a result, so callers that are still
    // measuring can pass 0.
    const int width = int(ctx.size.width());
    const int xs = int(s.xs);
    SideCardLayout out;
    int y = 0;
    // The description is placed only under a title; without one its rectangle stays empty and
    // painting skips it. With xs at 4, a title 16 high and a description 30 high, the body starts
    // at 16 + 2 + 30 + 4 = 52.
    if (!content.title.isEmpty()) {
        // Measured in upper case because it is painted so, and at a width wide enough to keep it
        // on one line.
        const QSize title = wrappedLabelSize(t.overline.font(ctx.textScale), content.title.toUpper(), kSideCardUnwrapped);
        out.title = QRectF(xs, 0, std::max(0, width - xs), title.height());
        y = title.height();
        if (!content.description.isEmpty()) {
            y += int(s.xs / 2);
            const int h = wrappedLabelSize(t.caption.font(ctx.textScale), content.description, width - xs).height();
            out.description = QRectF(xs, y, std::max(0, width - xs), h);
            y += h;
        }
        y += xs;
    }
    const int pad = int(s.cardPadding);
    const int rowWidth = std::max(0, width - 2 * pad);
    const int bodyTop = y;
    y += xs;
    const int hair = int(theme.elevation->hairlineWidth);
    for (size_t i = 0; i < content.rows.size(); ++i) {
        if (i > 0) {
            out.dividers.push_back(QRectF(pad, y, rowWidth, hair));
            y += hair;
        }
        // rowLayout works from the row's own corner and returns a height that may be fractional.
        // Rounding it up, say 47.2 to 48, keeps the next divider on a whole pixel without cutting
        // the row's text.
        double h = 0;
        SideCardLayout::Row row = rowLayout(theme, content.rows[i], rowWidth, ctx.textScale, h);
        const int rh = int(std::ceil(h));
        row.rect = QRectF(pad, y, rowWidth, rh);
        // From the row's own coordinates to the card's, which the painting uses.
        row.label.translate(pad, y);
        row.subtitle.translate(pad, y);
        row.value.translate(pad, y);
        row.mark.translate(pad, y);
        out.rows.push_back(std::move(row));
        y += rh;
    }
    y += xs;
    out.body = QRectF(0, bodyTop, width, y - bodyTop);
    out.height = y;
    return out;
}

void paintSideCard(QPainter &p, const SideCardPaint &ctx, const SideCardLayout &layout)
{
    // The layout has to come from this same content, since rows are matched by index; the loop
    // below stops at the shorter of the two lists.
    const VorantisTheme &theme = *ctx.theme;
    const VorantisColors &c = *theme.colors;
    const VorantisTypography &t = *theme.typography;
    const SideCardContent &content = *ctx.content;
    const double radius = theme.elevation->radiusCard;
    p.save();
    if (!layout.title.isEmpty()) {
        p.setFont(t.overline.font(ctx.textScale));
        p.setPen(c.textPrimary);
        p.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, content.title.toUpper());
    }
    if (!layout.description.isEmpty()) {
        p.setFont(t.caption.font(ctx.textScale));
        p.setPen(c.textSecondary);
        p.drawText(layout.description, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, content.description);
    }
    p.save();
    // The highlight is given a size but no position, so the painter's origin is moved to the
    // body's corner. The restore below returns to card coordinates, in which the dividers and rows
    // are placed.
    p.translate(layout.body.topLeft());
    paintRoundedBox(p, QRectF(QPointF(0, 0), layout.body.size()), radius, c.surface, c.hairline, theme.elevation->hairlineWidth);
    paintTopHighlight(p, layout.body.size(), radius, *theme.effects);
    p.restore();
    // Drawn after the body's box, whose surface would otherwise cover them.
    for (const QRectF &d : layout.dividers)
        p.fillRect(d, c.hairline);
    for (size_t i = 0; i < layout.rows.size() && i < content.rows.size(); ++i) {
        const SideCardRow &r = content.rows[i];
        const SideCardLayout::Row &l = layout.rows[i];
        if (r.attention)
            icons::paintIcon(p, l.mark, icons::attention, l.mark.width(), c.warning);
        // The text is wrapped again at the measured width, so it breaks where the layout allowed
        // for it only while style and scale are the same.
        PaintedText label(t.body, r.label, {0, ctx.textScale});
        label.layout(l.label.width());
        label.paint(p, l.label.topLeft(), c.textPrimary);
        if (!r.subtitle.isEmpty()) {
            PaintedText sub(t.caption, r.subtitle, {0, ctx.textScale});
            sub.layout(l.subtitle.width());
            sub.paint(p, l.subtitle.topLeft(), c.textSecondary);
        }
        if (r.value)
            paintTextLine(p, l.value, t.label, *r.value, r.attention ? c.warningText : c.textSecondary,
                          Qt::AlignLeft | Qt::AlignVCenter, ctx.textScale);
    }
    p.restore();
}

void paintSideCard(QPainter &p, const SideCardPaint &ctx)
{
    // Measures and paints in one go, for a caller that keeps no layout.
    paintSideCard(p, ctx, sideCardLayout(ctx));
}

// ---- the widget ------------------------------------------------------------------------

EscalationSideCard::EscalationSideCard(SideCardContent content, const QString &key, QWidget *parent)
    : ThemedWidget(parent), m_content(std::move(content))
{
    setObjectName(key);
    useHeightForWidth(this);
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(m_content.title);
    setAccessibleDescription(m_content.spokenText());
}

const SideCardLayout &EscalationSideCard::layoutAt(int width) const
{
    const ThemePtr theme = themeOf(this);
    const double scale = TextScale::of(this);
    // The kept layout is looked up by width, theme and scale, and the lambda measures afresh when
    // they do not match. The content is not among them, so a change to it would also need a reset
    // of m_layout.
    return m_layout.at(width, theme.get(), scale,
                       [&] { return sideCardLayout({theme, QSizeF(width, 0), &m_content, scale}); });
}

int EscalationSideCard::heightForWidth(int width) const
{
    return layoutAt(width).height;
}

QSize EscalationSideCard::sizeHint() const
{
    // At the side column's width, not at whatever width the card has before
    // a layout placed it (640 px for a widget made without a parent): a
    // column asked for its hint would otherwise keep a height measured at
    // that width.
    const int width = int(spacing().escalationSideColumn);
    return QSize(width, heightForWidth(width));
}

void EscalationSideCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSideCard(p, {themeOf(this), QSizeF(size()), &m_content, TextScale::of(this)}, currentLayout());
}

void EscalationSideCard::appearanceChanged()
{
    // Dropped before the base class reacts, so that a size asked for from there on is measured
    // with the new appearance.
    m_layout.reset();
    ThemedWidget::appearanceChanged();
}

} // namespace vo
