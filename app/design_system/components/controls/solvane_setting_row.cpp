/*
 * Computes, places and paints one settings row, and stacks such rows in a titled card. A row's
 * setters store their value and, where geometry or painting depends on it, go through syncParts,
 * which drops the kept layout and places the child widgets again. settingRowLayout is the one
 * source of geometry: heightForWidth, resizeEvent and paintEvent all read its result, so they
 * agree on where the value, tag and glyphs go. The layout and paint functions work on a
 * SettingRowParts snapshot rather than on the widget.
 */
#include "app/design_system/components/controls/solvane_setting_row.h"

#include "app/design_system/components/controls/keyed_part_sync.h"
#include "app/design_system/components/controls/wrapped_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <limits>

namespace vo {

// The value needs a gap of 3 · xs after the label and 1 pixel of slack. With xs = 4, a label of
// 100 and a value of 60 need 173, so a column of 172 sends the value to its own line.
bool settingValueFitsInline(double labelWidth, double valueWidth, double columnWidth, double xs)
{
    if (!std::isfinite(columnWidth))
        return true;
    return labelWidth + 3 * xs + valueWidth + 1 <= columnWidth;
}

struct SolvaneSettingRow::Layout : SettingRowLayout {};

// What a kept layout was made for, beside the row's own texts and flags.
struct SolvaneSettingRow::LayoutKey {
    double width = -1;
    // Compared by address, so another theme object counts as a change even if its values are
    // equal.
    const VorantisTheme *theme = nullptr;
    double textScale = 1;
    // The children's size hints are part of the key because a child can change its hint without a
    // setter of the row being called.
    QSize leading;
    QSize trailing;
    QSize tag;
    bool operator==(const LayoutKey &) const = default;
};

SolvaneSettingRow::SolvaneSettingRow(const QString &label, QWidget *parent)
    : SolvaneControl(parent), m_label(label),
      m_selectionParts(this, QStringLiteral("solvane-setting-row"))
{
    setObjectName(QStringLiteral("solvane-setting-row"));
    setRingRadius(voElevation(this).radiusRow);
    // A label that wraps makes the row taller than its one-line hint. A
    // policy that may not grow caps the row at that hint in box layouts, which
    // then centre the clipped row in the taller slot; one that may grow takes
    // the layout's height at the row's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    syncParts();
    syncAccessibility();
}

void SolvaneSettingRow::setLabel(const QString &label) { m_label = label; syncParts(); syncAccessibility(); }
void SolvaneSettingRow::setSubtitle(const QString &subtitle) { m_subtitle = subtitle; syncParts(); syncAccessibility(); }
void SolvaneSettingRow::setValue(const std::optional<QString> &value) { m_value = value; syncParts(); syncAccessibility(); }
void SolvaneSettingRow::setKind(SolvaneRowKind kind) { m_kind = kind; syncParts(); syncAccessibility(); }
// Indent and attention feed nothing that syncAccessibility reads, so syncParts is enough here.
void SolvaneSettingRow::setIndent(bool indent) { m_indent = indent; syncParts(); }
void SolvaneSettingRow::setAttention(bool attention) { m_attention = attention; syncParts(); }
void SolvaneSettingRow::setSelected(bool selected) { m_selected = selected; syncParts(); syncAccessibility(); }
// The semantic label is never painted or measured, so the layout can stay.
void SolvaneSettingRow::setSemanticLabel(const QString &label) { m_semanticLabel = label; syncAccessibility(); }
void SolvaneSettingRow::setLeadingGlyph(std::optional<char16_t> glyph) { m_leadingGlyph = glyph; syncParts(); }
void SolvaneSettingRow::setLeadingWidth(std::optional<double> width) { m_leadingWidth = width; syncParts(); }

void SolvaneSettingRow::setOnTap(std::function<void()> onTap)
{
    // Kept here as well as in the base class: whether it is set decides the accessible role and
    // whether hover is painted.
    m_onTap = std::move(onTap);
    setOnActivate(m_onTap);
    syncAccessibility();
}

// The row owns what is put in a slot: the previous widget is deleted, and null just empties the
// slot. Mouse events pass through the new widget to the row, so a click on it counts as a click on
// the row. The explicit show is needed because setParent leaves a widget hidden.
static void adopt(QWidget *&slot, QWidget *widget, QWidget *owner)
{
    delete slot;
    slot = widget;
    if (widget) {
        widget->setParent(owner);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->show();
    }
}

void SolvaneSettingRow::setLeading(QWidget *leading) { adopt(m_leading, leading, this); syncParts(); }
void SolvaneSettingRow::setTrailing(QWidget *trailing) { adopt(m_trailing, trailing, this); syncParts(); }
void SolvaneSettingRow::setTag(QWidget *tag) { adopt(m_tag, tag, this); syncParts(); }

namespace {

// A size of 0 means the kind has no glyph of its own; callers test for that.
double kindGlyphSizeOf(SolvaneRowKind kind, double xs)
{
    switch (kind) {
    case SolvaneRowKind::navigate:
    case SolvaneRowKind::action:
        return 5 * xs;
    case SolvaneRowKind::external:
        return 4.5 * xs;
    default:
        return 0;
    }
}

// Width taken before the text, gap of 1.5 · xs included. With xs = 4 a glyph takes 20 + 6 = 26. A
// row with nothing to show and no set width takes 0, without the gap.
double leadingExtentOf(const SettingRowParts &row, double xs)
{
    double w = 0;
    if (row.attention || row.leadingGlyph)
        w = 5 * xs;
    else if (row.leading)
        w = row.leading->width();
    else if (!row.leadingWidth)
        return 0;
    // A set width wins over the natural one, and also reserves the space when there is nothing to
    // show, so rows with and without a leading part can align their labels.
    if (row.leadingWidth)
        w = *row.leadingWidth;
    return w + 1.5 * xs;
}

// A trailing widget replaces the kind's glyph rather than sitting beside it. The result includes
// the gap of xs before it.
double trailingExtentOf(const SettingRowParts &row, double xs)
{
    if (row.trailing)
        return row.trailing->width() + xs;
    const double g = kindGlyphSizeOf(row.kind, xs);
    return g > 0 ? g + xs : 0;
}

} // namespace

// What is left for label, value, tag and subtitle. A select row is padded on both sides: with xs =
// 4, a width of 300 and no other parts, 300 − 8 − 8 = 284. Very narrow rows get 0, never a
// negative width.
double settingRowTextColumn(const SettingRowParts &row, const VorantisSpacing &s, double width)
{
    const double hpad = row.kind == SolvaneRowKind::select ? 2 * s.xs : 0;
    const double start = hpad + (row.indent ? s.lg : 0);
    return std::max(0.0, width - start - leadingExtentOf(row, s.xs) - hpad - trailingExtentOf(row, s.xs));
}

// Works in three steps: measure the texts, decide whether value and tag fit on the label's line,
// then stack the lines and centre the stack in the row's height. The inline decision must come
// first, because it sets the width at which label and subtitle wrap.
SettingRowLayout settingRowLayout(const SettingRowParts &row, const VorantisTheme &theme, double scale, double width)
{
    const auto &s = *theme.spacing;
    const auto &t = *theme.typography;
    const double xs = s.xs;
    const double hpad = row.kind == SolvaneRowKind::select ? 2 * xs : 0;
    const double start = hpad + (row.indent ? s.lg : 0);
    SettingRowLayout l;
    const double lead = leadingExtentOf(row, xs);
    const double trail = trailingExtentOf(row, xs);
    const double cx = start + lead;
    const double cw = settingRowTextColumn(row, s, width);

    // Measured through the remembered sizes: the same texts at the same widths
    // come back on every pass of every layout.
    const double labelNatural = textWidth(t.body, row.label, scale);
    double valueNatural = 0;
    if (row.value)
        valueNatural = textWidth(t.label, *row.value, scale);
    l.valueInline = !row.value || settingValueFitsInline(labelNatural, valueNatural, cw, xs);

    // An inline value takes its width and gap from the label's column: 284 with a value of 60 and
    // xs = 4 leaves 212. A value on its own line leaves the label the full column.
    const double labelColumn = row.value && l.valueInline ? std::max(0.0, cw - 3 * xs - valueNatural) : cw;
    const QSize tagSize = row.tag.value_or(QSize());
    double labelW = std::min(labelNatural, labelColumn);
    const TextBlockSize label = textBlockSize(t.body, row.label, labelColumn, 0, false, scale);
    const double labelH = label.height;
    double lineH = labelH;
    QRectF tagRect;
    if (row.tag) {
        // A label that wraps already fills the column, so its tag always drops below. Otherwise,
        // with xs = 4, a label of 100 and a tag of 40 need a column of 148 to share the line.
        if (labelW + 2 * xs + tagSize.width() <= labelColumn) {
            lineH = std::max(labelH, double(tagSize.height()));
            tagRect = QRectF(cx + labelW + 2 * xs, 0, tagSize.width(), tagSize.height());
        } else {
            // The top is above 0 here, and exactly 0 for a tag beside the label; the code below
            // tells the two cases apart by that.
            tagRect = QRectF(cx, labelH + xs / 2, std::min<double>(tagSize.width(), labelColumn), tagSize.height());
            lineH = labelH + xs / 2 + tagSize.height();
        }
    }
    double subtitleH = 0;
    if (!row.subtitle.isEmpty()) {
        subtitleH = textBlockSize(t.caption, row.subtitle, labelColumn, 0, false, scale).height;
    }
    double valueH = row.value ? textHeight(t.label, scale) : 0;
    double contentH = lineH + (subtitleH > 0 ? xs / 2 + subtitleH : 0);
    if (row.value && !l.valueInline)
        contentH += xs / 2 + valueH;
    const double padV = 0.75 * xs;
    // The padding matters only once the content outgrows the minimum. With a tap target of 48, no
    // larger minHeight and xs = 4, content of 30 gives a height of 48 and a top of 9, while
    // content of 50 gives 56 and a top of 3.
    l.height = std::max({s.minTapTarget, row.minHeight, contentH + 2 * padV});
    const double top = (l.height - contentH) / 2;
    // Beside a taller tag the label is centred on the shared line; with the tag below, it starts
    // at the top.
    l.label = QRectF(cx, top + (lineH - labelH) / 2 * (row.tag && tagRect.top() == 0 ? 1 : 0), labelColumn, labelH);
    if (row.tag)
        l.tag = tagRect.translated(0, top + (tagRect.top() == 0 ? (lineH - tagSize.height()) / 2 : 0));
    double y = top + lineH;
    // A value on its own line goes between the label line and the subtitle, so y must move past it
    // before the subtitle is placed.
    if (row.value && !l.valueInline) {
        l.value = QRectF(cx, y + xs / 2, cw, valueH);
        y += xs / 2 + valueH;
    }
    if (subtitleH > 0)
        l.subtitle = QRectF(cx, y + xs / 2, labelColumn, subtitleH);
    if (row.value && l.valueInline) {
        // Inline values share the label's baseline.
        const TextBlockSize value =
            textBlockSize(t.label, *row.value, std::numeric_limits<double>::infinity(), 0, false, scale);
        // Aligned to the right end of the column. A label at 14 with its baseline 15 down, and a
        // value whose baseline is 13 down, put the value's top at 16.
        l.value = QRectF(cx + cw - valueNatural, l.label.top() + label.firstBaseline - value.firstBaseline,
                         valueNatural, valueH);
    }
    // The extents include the gaps to the text; the slots handed out do not.
    const double leadW = lead > 0 ? lead - 1.5 * xs : 0;
    l.leading = QRectF(start, 0, leadW, l.height);
    l.centre = QRectF(cx, 0, cw, l.height);
    l.trailing = QRectF(width - hpad - std::max(0.0, trail - xs), 0, std::max(0.0, trail - xs), l.height);
    return l;
}

// Paints back to front: selection, hover, icons, then texts. Leading, trailing and tag widgets are
// children of the row and paint themselves, so they are not drawn here. The layout must have been
// made from the same parts and text scale, or the texts would not fit their boxes.
void paintSettingRow(QPainter &p, const SettingRowPaint &ctx, const SettingRowLayout &l)
{
    const SettingRowParts &row = *ctx.row;
    const VorantisTheme &theme = *ctx.theme;
    const auto &c = *theme.colors;
    const auto &t = *theme.typography;
    const double xs = theme.spacing->xs;
    const double scale = ctx.textScale;
    const QRectF box(QPointF(0, 0), ctx.size);
    if (row.selected)
        paintSelectionChrome(p, box, theme, ctx.rightToLeft);
    if (ctx.tappable && ctx.hovered) {
        // A nested card is itself filled with surfaceVariant, so that colour would not show as a
        // hover there.
        const QColor hover = ctx.nested ? c.surfaceOverlay : c.surfaceVariant;
        paintRoundedBox(p, box, theme.elevation->radiusRow, ctx.pressed ? mixColor(hover, c.textPrimary, 0.08) : hover);
    }
    const double g = 5 * xs;
    // Attention takes the place of the leading glyph, in the same order of precedence as
    // leadingExtentOf.
    if (row.attention)
        icons::paintIcon(p, QRectF(l.leading.left(), (l.height - g) / 2, g, g), icons::attention, g, c.warning);
    else if (row.leadingGlyph)
        icons::paintIcon(p, QRectF(l.leading.left(), (l.height - g) / 2, g, g), *row.leadingGlyph, g,
                         row.selected ? c.accent : c.textSecondary);

    PaintedText label(t.body, row.label, {.textScale = scale});
    // Laid out at the width it was measured with, so that the lines break where the height
    // assumed.
    label.layout(l.label.width());
    label.paint(p, l.label.topLeft(), row.selected ? c.accent : c.textPrimary);
    if (!row.subtitle.isEmpty()) {
        PaintedText sub(t.caption, row.subtitle, {.textScale = scale});
        sub.layout(l.subtitle.width());
        sub.paint(p, l.subtitle.topLeft(), c.textSecondary);
    }
    if (row.value)
        paintTextLine(p, l.value, t.label, *row.value, row.attention ? c.warningText : c.textSecondary,
                      Qt::AlignLeft | Qt::AlignVCenter, scale);
    const double kg = kindGlyphSizeOf(row.kind, xs);
    if (!row.trailing && kg > 0) {
        const char16_t glyph = row.kind == SolvaneRowKind::external ? icons::externalLink : icons::chevronRight;
        icons::paintIcon(p, QRectF(l.trailing.right() - kg, (l.height - kg) / 2, kg, kg), glyph, kg,
                         withAlpha(c.textTertiary, 0.7));
    }
}

// Takes the children's size hints, not their current geometry, so a layout does not depend on
// where an earlier one put them.
SettingRowParts SolvaneSettingRow::parts() const
{
    SettingRowParts r;
    r.label = m_label;
    r.subtitle = m_subtitle;
    r.value = m_value;
    r.kind = m_kind;
    r.indent = m_indent;
    r.attention = m_attention;
    r.selected = m_selected;
    r.leadingGlyph = m_leadingGlyph;
    r.leadingWidth = m_leadingWidth;
    if (m_leading)
        r.leading = m_leading->sizeHint();
    if (m_trailing)
        r.trailing = m_trailing->sizeHint();
    if (m_tag)
        r.tag = m_tag->sizeHint();
    r.minHeight = m_minHeight;
    return r;
}

double SolvaneSettingRow::kindGlyphSize() const
{
    return kindGlyphSizeOf(m_kind, spacing().xs);
}

double SolvaneSettingRow::leadingExtent() const
{
    return leadingExtentOf(parts(), spacing().xs);
}

double SolvaneSettingRow::trailingExtent() const
{
    return trailingExtentOf(parts(), spacing().xs);
}

double SolvaneSettingRow::textColumnWidth(double width) const
{
    return settingRowTextColumn(parts(), spacing(), width);
}

// Keeps one layout, for the last key asked. The returned reference is good only until the next
// call with another key or the next syncParts; copy the layout to hold it longer.
const SolvaneSettingRow::Layout &SolvaneSettingRow::computeLayout(double width) const
{
    const ThemePtr theme = themeOf(this);
    LayoutKey key{width,
                  theme.get(),
                  TextScale::of(this),
                  m_leading ? m_leading->sizeHint() : QSize(),
                  m_trailing ? m_trailing->sizeHint() : QSize(),
                  m_tag ? m_tag->sizeHint() : QSize()};
    if (!m_kept || !(m_kept->first == key))
        m_kept = std::make_shared<const std::pair<LayoutKey, Layout>>(key, layoutAt(width));
    return m_kept->second;
}

SolvaneSettingRow::Layout SolvaneSettingRow::layoutAt(double width) const
{
    return Layout{settingRowLayout(parts(), *themeOf(this), TextScale::of(this), width)};
}

// Rounded up, so that a fractional height does not cut off the last line.
int SolvaneSettingRow::heightForWidth(int width) const { return int(std::ceil(computeLayout(width).height)); }

QSize SolvaneSettingRow::sizeHint() const
{
    const double xs = spacing().xs;
    double w = leadingExtent() + trailingExtent() + textWidth(typography().body, m_label, TextScale::of(this));
    // The same gap and slack that settingValueFitsInline asks for.
    if (m_value)
        w += 3 * xs + textWidth(typography().label, *m_value, TextScale::of(this)) + 1;
    if (m_kind == SolvaneRowKind::select)
        w += 4 * xs;
    return sizeAtWidth(this, int(std::ceil(w)));
}

// A minimum width of 0 lets the row shrink below its hint; the label then wraps and heightForWidth
// grows.
QSize SolvaneSettingRow::minimumSizeHint() const { return QSize(0, int(spacing().minTapTarget)); }

// The kept layout must go first, since texts and flags are not in its key and a stale one would
// otherwise be found again. resizeEvent is called directly because new content need not change the
// row's size, in which case Qt would send no event; its argument is unused.
void SolvaneSettingRow::syncParts()
{
    m_kept.reset();
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

void SolvaneSettingRow::syncAccessibility()
{
    // An external row is a link even when it has a tap handler; a row without a handler is plain
    // text. A role override, applied after this, beats both.
    setAccessibleRole(this, m_kind == SolvaneRowKind::external ? QAccessible::Link
                            : m_onTap                          ? QAccessible::Button
                                                               : QAccessible::StaticText);
    if (m_roleOverride)
        setAccessibleRole(this, *m_roleOverride);
    setAccessibleName(m_semanticLabel.isEmpty() ? m_label : m_semanticLabel);
    // The subtitle stands in as the accessible value when there is no value.
    setAccessibleValue(this, m_value ? *m_value : m_subtitle);
    setAccessibleSelected(this, m_selected);
}

void SolvaneSettingRow::resizeEvent(QResizeEvent *)
{
    const Layout l = computeLayout(width());
    m_inline = l.valueInline;
    const double xs = spacing().xs;
    const double g = 5 * xs;
    // The same box that paintSettingRow uses for the attention icon; the other keyed parts below
    // also repeat painted rectangles, so a change to one side must be made to both.
    const QRectF glyphBox(l.leading.left(), (l.height - g) / 2, g, g);
    syncKeyedPart(m_attentionGlyph, this, QStringLiteral("solvane-setting-row-attention-glyph"), m_attention, glyphBox);
    if (m_leading) {
        // The painted attention icon takes this widget's slot.
        m_leading->setVisible(!m_attention);
        const QSize hint = m_leading->sizeHint();
        // Centred vertically, and cut to the slot when a set leading width is narrower than the
        // widget.
        m_leading->setGeometry(QRectF(l.leading.left(), (l.height - hint.height()) / 2,
                                      std::min<double>(hint.width(), l.leading.width()), hint.height())
                                   .toAlignedRect());
    }
    const double kg = kindGlyphSize();
    syncKeyedPart(m_kindGlyph, this, QStringLiteral("solvane-setting-row-kind-glyph"), !m_trailing && kg > 0,
                  QRectF(l.trailing.right() - kg, (l.height - kg) / 2, kg, kg));
    if (m_trailing) {
        const QSize hint = m_trailing->sizeHint();
        m_trailing->setGeometry(QRectF(l.trailing.right() - hint.width(), (l.height - hint.height()) / 2,
                                       hint.width(), hint.height())
                                    .toAlignedRect());
    }
    if (m_tag)
        m_tag->setGeometry(l.tag.toAlignedRect());
    // With a value, exactly one of the inline and reflowed parts is wanted; without one, neither
    // is.
    syncKeyedPart(m_valueInline, this, QStringLiteral("solvane-setting-row-value-inline"), m_value && l.valueInline,
                  l.value);
    syncKeyedPart(m_valueReflowed, this, QStringLiteral("solvane-setting-row-value-reflowed"),
                  m_value && !l.valueInline, l.value);
    m_selectionParts.sync(m_selected);
}

void SolvaneSettingRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const SettingRowParts row = parts();
    // The context points at the local snapshot above, so it must not be kept beyond this call.
    const SettingRowPaint ctx{themeOf(this),
                              QSizeF(size()),
                              &row,
                              TextScale::of(this),
                              bool(m_onTap),
                              isHovered(),
                              isPressed(),
                              NestedSurfaceScope::isNested(this),
                              layoutDirection() == Qt::RightToLeft};
    paintSettingRow(p, ctx, computeLayout(width()));
}

SolvaneRowDivider::SolvaneRowDivider(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-row-divider"));
    setFixedHeight(int(elevation().hairlineWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideFromAccessibility(this);
}

void SolvaneRowDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().hairline);
}

namespace {

// The panel behind the rows. Whether it is nested is asked at each paint, so moving the card into
// another surface changes its fill and radius without a rebuild.
class CardBody : public ThemedWidget {
public:
    explicit CardBody(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-setting-card-body"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool nested = NestedSurfaceScope::isNested(this);
        const double r = nested ? elevation().radiusRow : elevation().radiusCard;
        paintRoundedBox(p, QRectF(rect()), r, nested ? colors().surfaceVariant : colors().surface,
                        colors().hairline, elevation().hairlineWidth);
        paintTopHighlight(p, QSizeF(size()), r, effects());
    }
};

} // namespace

SolvaneSettingCard::SolvaneSettingCard(const QString &title, QWidget *parent)
    : ThemedWidget(parent), m_card(new CardBody(this))
{
    setObjectName(QStringLiteral("solvane-setting-card"));
    const auto &s = spacing();
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    if (!title.isEmpty()) {
        // Exists only with a title; setDescription and setTitleTrailing test it to know whether
        // there is a heading to add to.
        m_titleBlock = new QWidget(this);
        auto *block = new QVBoxLayout(m_titleBlock);
        block->setContentsMargins(int(s.xs), 0, 0, int(s.xs));
        block->setSpacing(int(s.xs / 2));
        auto *line = new QHBoxLayout();
        line->setSpacing(int(2 * s.xs));
        m_title = new QLabel(title.toUpper(), m_titleBlock);
        m_title->setObjectName(QStringLiteral("solvane-setting-card-title"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(typography().overline.font(TextScale::of(this)));
        setAccessibleRole(m_title, QAccessible::Heading);
        // The accessible name keeps the title's own case, so assistive tools do not get the
        // capitals shown on screen.
        m_title->setAccessibleName(title);
        // The stretch gives the title the spare width and pushes a trailing widget to the far end.
        line->addWidget(m_title, 1);
        // Must stay the block's first item: setTitleTrailing finds it by index.
        block->addLayout(line);
        m_outer->addWidget(m_titleBlock);
    }
    m_outer->addWidget(m_card);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(int(s.cardPadding), int(s.xs), int(s.cardPadding), int(s.xs));
    m_rows->setSpacing(0);
}

// Follows the same rule as the card body's painting; the two must change together.
double SolvaneSettingCard::cornerRadius() const
{
    return NestedSurfaceScope::isNested(this) ? elevation().radiusRow : elevation().radiusCard;
}

void SolvaneSettingCard::setDescription(const QString &description)
{
    if (!m_titleBlock)
        return; // without a title the card stands alone
    // The label is made on the first call; later calls only replace its text.
    if (!m_description) {
        // A long card's layouts ask its caption's height for the same few widths many times.
        m_description = new WrappedLabel(QString(), m_titleBlock);
        m_description->setObjectName(QStringLiteral("solvane-setting-card-description"));
        m_description->setFont(typography().caption.font(TextScale::of(this)));
        QPalette pal = m_description->palette();
        pal.setColor(QPalette::WindowText, colors().textSecondary);
        m_description->setPalette(pal);
        static_cast<QVBoxLayout *>(m_titleBlock->layout())->addWidget(m_description);
    }
    m_description->setText(description);
}

// Takes ownership in both cases: without a title the widget is deleted at once, so the caller must
// not use it afterwards.
void SolvaneSettingCard::setTitleTrailing(QWidget *trailing)
{
    if (!m_titleBlock) {
        delete trailing;
        return;
    }
    auto *line = static_cast<QHBoxLayout *>(m_titleBlock->layout()->itemAt(0)->layout());
    trailing->setParent(m_titleBlock);
    line->addWidget(trailing);
}

void SolvaneSettingCard::addRow(QWidget *row) { m_rows->addWidget(row); }

// Puts a divider between neighbours, none before the first or after the last: three rows get two.
// addRow alone adds none.
void SolvaneSettingCard::addRows(const QList<QWidget *> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            addRow(new SolvaneRowDivider(m_card));
        addRow(rows[i]);
    }
}

} // namespace vo

#include "moc_solvane_setting_row.cpp"
