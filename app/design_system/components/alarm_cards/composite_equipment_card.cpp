/*
 * Shows one piece of equipment as a card that is partly painted and partly made of child widgets.
 * New content or a new appearance goes through sync(), which rebuilds the status tile, dot and
 * pills and then calls relayout(). layoutFor() turns the content into a block for one width, and
 * the height query, the placing of children and the painting all share that cached result. The
 * children must exist before the layout is built, because it asks them for their sizes. Keyed
 * pieces of the block tell resizeEvent() where each child belongs.
 */
#include "app/design_system/components/alarm_cards/composite_equipment_card.h"

#include "app/design_system/color/contrast.h"
#include "app/design_system/components/alarm_cards/card_blocks.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/status_tile.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/theme/text_scale.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vo {

namespace {

const QString kCompositePrefix = QStringLiteral("solvane-composite-equipment-card");
// The same string serves as a block key and as a child's object name, so a part is found under one
// name in both.
QString compositePartKey(const char *name)
{
    return kCompositePrefix + u'-' + QLatin1String(name);
}

constexpr double kOrnament = 96;
constexpr double kOrnamentOpacity = 0.22;
constexpr double kDot = 10;

// hasData decides what is spoken, so a dash held in value is not read out.
QString spokenReading(const CompositeReading &r)
{
    return r.label + QStringLiteral(": ") + (r.hasData ? r.value : QStringLiteral("no data"));
}

} // namespace

QString compositeEquipmentLabel(const CompositeEquipmentCardContent &c)
{
    QStringList items{c.name};
    // An empty status is left out, or the label would hold two commas in a row.
    if (!c.statusLabel.isEmpty())
        items << c.statusLabel;
    items << spokenReading(c.headline);
    for (const CompositeReading &r : c.supporting)
        items << spokenReading(r);
    if (c.staleText)
        items << *c.staleText;
    return items.join(QStringLiteral(", "));
}

// The result for exactly one width. The content block starts inside the card padding, while the
// height includes the padding at top and bottom.
struct CompositeEquipmentCard::Layout {
    double width = 0;
    CardBlock content;
    double height = 0;
};

CompositeEquipmentCard::CompositeEquipmentCard(Content content, QWidget *parent)
    : ThemedWidget(parent), m_content(std::move(content))
{
    setObjectName(kCompositePrefix);
    useHeightForWidth(this);
    setAccessibleRole(this, QAccessible::StaticText);
    sync();
}

CompositeEquipmentCard::~CompositeEquipmentCard() = default;

void CompositeEquipmentCard::setContent(Content content)
{
    // Taken before the content is replaced. Only a change of wording is announced; new colours or
    // art alone stay silent.
    const QString before = compositeEquipmentLabel(m_content);
    m_content = std::move(content);
    sync();
    const QString label = compositeEquipmentLabel(m_content);
    if (label != before) {
        announceSpokenLabel(this);
        emit semanticLabelChanged(label);
    }
}

bool CompositeEquipmentCard::showsOrnament() const
{
    return m_content.ornament && !m_content.ornament->isNull() && effects().ambientGradient.has_value();
}

// Rebuilds the child widgets from scratch instead of updating them. Pills are created in the order
// of the supporting readings, and both layoutFor() and resizeEvent() hand them out by position, so
// that order has to stay the same in all three places.
void CompositeEquipmentCard::sync()
{
    setAccessibleName(compositeEquipmentLabel(m_content));
    // The real widgets among the parts: the status tile, the dot and the pills.
    delete m_headlineTile;
    // The layout and the resize code test these pointers, so they must not be left pointing at
    // deleted widgets.
    m_headlineTile = nullptr;
    delete m_dot;
    m_dot = nullptr;
    for (StatusPill *pill : m_pills)
        delete pill;
    m_pills.clear();
    const CompositeReading &h = m_content.headline;
    if (h.isStatus) {
        StatusTile::Content tile;
        tile.title = h.label;
        tile.status = h.hasData ? h.value : QStringLiteral("\u2014");
        tile.color = h.hasData ? h.color : QColor(Qt::transparent);
        tile.hasData = h.hasData;
        tile.stale = h.hasData && h.stale;
        tile.expand = false;
        m_headlineTile = new StatusTile(tile, this);
        m_headlineTile->setObjectName(compositePartKey("headline-tile"));
        // The card's own label already speaks this reading; a visible tile would make assistive
        // technology read it twice.
        hideFromAccessibility(m_headlineTile);
        m_headlineTile->show();
    }
    // With a severity the roll-up mark is a painted glyph, so the dot widget exists only without
    // one.
    if (!m_content.severity) {
        m_dot = new StatusDot(m_content.statusColor, kDot, this);
        m_dot->setObjectName(compositePartKey("dot"));
        hideFromAccessibility(m_dot);
        m_dot->show();
    }
    for (const CompositeReading &r : m_content.supporting) {
        // Has to match the test in layoutFor(), which takes one pill for each status reading that
        // has data.
        if (!r.isStatus || !r.hasData)
            continue;
        const QColor color = r.stale ? colors().inactive : r.color;
        auto *pill = new StatusPill(r.value, color, this);
        pill->setObjectName(compositePartKey("pill"));
        // Judged by the colour actually shown, after a stale reading has been switched to the
        // inactive colour.
        pill->setEmphasis(isRedBandColor(color, colors()) ? StatusEmphasis::loud : StatusEmphasis::calm);
        hideFromAccessibility(pill);
        pill->show();
        m_pills.push_back(pill);
    }
    // The ornament may have changed, so the next paint has to fade it anew.
    m_ornamentCache = QImage();
    relayout();
}

// The cached layout goes first, since everything after it asks for a new one. resizeEvent() is
// called directly because Qt sends no resize event when the size stays the same, yet the children
// still need placing. The handler ignores its argument, so null is fine.
void CompositeEquipmentCard::relayout()
{
    m_layout.reset();
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

std::shared_ptr<const CompositeEquipmentCard::Layout> CompositeEquipmentCard::layoutFor(double width) const
{
    // Holds one width only. A height query for another width replaces the entry, so callers keep
    // the returned pointer instead of relying on m_layout.
    if (m_layout && m_layout->width == width)
        return m_layout;
    const auto &c = colors();
    const auto &t = typography();
    const auto &s = spacing();
    const double scale = TextScale::of(this);
    const double inner = std::max(0.0, width - 2 * s.cardPadding);
    auto layout = std::make_shared<Layout>();
    layout->width = width;

    // Header: art, name, roll-up.
    const double artSide = 5 * s.xs;
    // Copied so that the stored paint step does not depend on m_content, which can be replaced.
    const TintedEquipmentArt art = m_content.art;
    CardBlock artBlock = paintBlock(QSizeF(artSide, artSide), [art](QPainter &p, const QRectF &r) {
                             EquipmentArt::paint(p, r, art.type, art.color);
                         }).keyed(compositePartKey("art"));
    std::vector<CardBlock> rollup;
    if (m_content.severity) {
        const SafetySeverity severity = *m_content.severity;
        const QColor color = m_content.statusColor;
        const double side = 4 * s.xs;
        rollup.push_back(paintBlock(QSizeF(side, side), [=](QPainter &p, const QRectF &r) {
                             paintSafetyGlyph(p, r, severity, true, color);
                         }).keyed(compositePartKey("glyph")));
    } else {
        // Only reserves the room: resizeEvent() moves the real dot widget onto this key.
        rollup.push_back(gapBlock(kDot, kDot).keyed(compositePartKey("dot")));
    }
    if (!m_content.statusLabel.isEmpty())
        // The word keeps its colour's hue but is graded to read on the card (amber on white does not).
        rollup.push_back(
            textBlock({{m_content.statusLabel, t.pill, textGradeOf(m_content.statusColor, c.surface)}}, scale,
                      1, inner)
                .keyed(compositePartKey("status-label")));
    CardBlock roll = rowOf(rollup, s.xs, CrossAlign::center).keyed(compositePartKey("rollup"));
    // The name gets what the art, the roll-up and two gaps leave: 300 - 20 - 80 - 2 * 8 = 184. The
    // clamp keeps a very narrow card from asking for a negative width.
    const double nameWidth = std::max(0.0, inner - artSide - roll.size.width() - 2 * s.sm);
    CardBlock name = textBlock({{m_content.name, t.titleSmall, c.textPrimary}}, scale, 1, nameWidth)
                         .keyed(compositePartKey("name"));
    // The box keeps the full name width even for a short name, which pushes the roll-up to the
    // right edge.
    CardBlock nameBox = gapBlock(nameWidth, name.size.height());
    nameBox.add(name, QPointF());
    CardBlock header = rowOf({artBlock, nameBox, roll}, s.sm, CrossAlign::center);

    // Headline.
    const CompositeReading &h = m_content.headline;
    CardBlock headline;
    if (h.isStatus && m_headlineTile) {
        const int tileHeight = m_headlineTile->heightForWidth(int(inner));
        // Room for the tile widget, which draws itself; its height comes from the tile at this
        // same width.
        headline = gapBlock(inner, tileHeight).keyed(compositePartKey("headline-tile"));
    } else {
        CardBlock label = textBlock({{h.label, t.caption, c.textSecondary}}, scale, 1, inner);
        // A missing reading wins over a stale one: the dash takes the noData colour, a stale value
        // the inactive colour, and only a live value its own.
        CardBlock value = textBlock({{h.hasData ? h.value : QStringLiteral("\u2014"), t.figureSmall,
                                      !h.hasData ? c.noData : h.stale ? c.inactive : h.color}},
                                    scale, 1, inner)
                              .keyed(compositePartKey("headline-value"));
        headline = columnOf({{0, label}, {s.xs / 2, value}});
    }
    headline.keyed(compositePartKey("headline"));

    // Supporting readings.
    std::vector<CardBlock> columns;
    std::size_t pill = 0;
    for (const CompositeReading &r : m_content.supporting) {
        CardBlock label = textBlock({{r.label, t.caption, c.textSecondary}}, scale, 1, inner);
        CardBlock value;
        if (!r.hasData)
            value = textBlock({{QStringLiteral("\u2014"), t.bodyFigure, c.noData}}, scale, 1, inner);
        else if (r.isStatus && pill < m_pills.size()) {
            const QSize hint = m_pills[pill++]->sizeHint();
            // A pill wider than the card is cut to the inner width, so its widget cannot reach
            // past the padding.
            value = gapBlock(std::min<double>(hint.width(), inner), hint.height()).keyed(compositePartKey("pill"));
        } else
            value = textBlock({{r.value, t.bodyFigure, r.stale ? c.inactive : r.color}}, scale, 1, inner);
        columns.push_back(columnOf({{0, label}, {s.xs / 2, value}}).keyed(compositePartKey("supporting-item")));
    }
    std::vector<std::pair<double, CardBlock>> items{{0, header}, {s.xs / 2, headline}};
    if (!columns.empty())
        items.push_back({s.xs, wrapOf(columns, inner, s.lg, s.sm).keyed(compositePartKey("supporting"))});
    if (m_content.staleText)
        items.push_back({s.xs, textBlock({{*m_content.staleText, t.caption, c.textTertiary}}, scale, 1, inner)
                                   .keyed(compositePartKey("stale"))});
    layout->content = columnOf(items, inner);
    layout->height = layout->content.size.height() + 2 * s.cardPadding;
    m_layout = layout;
    return layout;
}

QSize CompositeEquipmentCard::sizeHint() const
{
    const int w = std::max(width(), 280);
    // Offers at least 280 in width, with the height that the chosen width needs.
    return {w, heightForWidth(w)};
}

QSize CompositeEquipmentCard::minimumSizeHint() const
{
    // Lets a parent layout shrink the card freely; the clamps in layoutFor() cope with widths
    // below the padding.
    return {0, 0};
}

int CompositeEquipmentCard::heightForWidth(int width) const
{
    // Rounded up, as cutting off the fraction would clip the last line.
    return int(std::ceil(layoutFor(width)->height));
}

// Runs on real resizes and from relayout(). A key with a matching child widget moves that widget;
// any other key gets a new KeyedPart, and the parts of the previous pass are deleted first.
void CompositeEquipmentCard::resizeEvent(QResizeEvent *)
{
    for (KeyedPart *part : m_parts)
        delete part;
    m_parts.clear();
    const auto layout = layoutFor(width());
    const double pad = spacing().cardPadding;
    std::size_t pill = 0;
    for (const CardPiece &piece : layout->content.pieces) {
        if (piece.key.isEmpty())
            continue;
        // Widgets need whole pixels, so the rectangle grows outwards: 10.4 to 20.2 becomes 10 to
        // 21.
        const QRect r = piece.rect.translated(pad, pad).toAlignedRect();
        if (piece.key == compositePartKey("headline-tile") && m_headlineTile)
            m_headlineTile->setGeometry(r);
        else if (piece.key == compositePartKey("dot") && m_dot)
            m_dot->setGeometry(r);
        else if (piece.key == compositePartKey("pill") && pill < m_pills.size())
            m_pills[pill++]->setGeometry(r);
        else {
            auto *part = new KeyedPart(piece.key, this);
            part->place(piece.rect.translated(pad, pad));
            // Puts the marker beneath the tile, dot and pills, which would otherwise be covered by
            // it.
            part->lower();
            part->show();
            m_parts.push_back(part);
        }
    }
}

void CompositeEquipmentCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &e = elevation();
    const double radius = e.radiusCard;
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, c.surface);
    p.save();
    // Cuts the ornament at the rounded corners, and at the top and bottom when the card is lower
    // than the ornament.
    p.setClipPath(shape);
    if (showsOrnament()) {
        // Faded once and kept until sync() clears it, so repaints only draw the finished image.
        if (m_ornamentCache.isNull())
            m_ornamentCache = rimFadedImage(*m_content.ornament, kOrnament, c.ink);
        p.setOpacity(kOrnamentOpacity);
        p.drawImage(QPointF(box.width() - spacing().xs - kOrnament, (box.height() - kOrnament) / 2),
                    m_ornamentCache);
        p.setOpacity(1);
    }
    const auto layout = layoutFor(width());
    const double pad = spacing().cardPadding;
    layout->content.paint(p, QPointF(pad, pad));
    // Drops the clip before the border, so that the outline is not trimmed along the shape's edge.
    p.restore();
    const double bw = e.hairlineWidth;
    // Moved in by half the hairline so that the stroke stays inside the widget; the radius shrinks
    // by the same amount to keep the curves parallel.
    paintRoundedBox(p, box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius - bw / 2, QColor(), c.hairline,
                    bw);
    paintTopHighlight(p, box.size(), radius, effects());
}

void CompositeEquipmentCard::appearanceChanged()
{
    // The stored paint steps and the pills hold colours of the old theme, so they are rebuilt
    // before the base class reacts.
    sync();
    ThemedWidget::appearanceChanged();
}

} // namespace vo

#include "moc_composite_equipment_card.cpp"
