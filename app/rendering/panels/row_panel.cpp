/*
 * Draws the header line of a dashboard section and works out what it shows from a set of counts.
 * The counts become chips for the eye and a spoken suffix for assistive technology. RowPanel
 * creates its child widgets once in its constructor, from a panel and counts that it never
 * replaces, while fonts, colours and positions are redone as conditions change. Theme changes go
 * through restyle(), which ends in place(); resizes and density changes call place() directly. The
 * arithmetic of the line sits in rowHeaderGeometryFor, which touches no widget, and place() shifts
 * its result past the collapsed tag.
 */
#include "app/rendering/panels/row_panel.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/instrument_scope.h"
#include "app/design_system/components/instruments/severity_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace vo {

const SectionCounts SectionCounts::zero{};

SectionCounts SectionCounts::operator+(const SectionCounts &o) const
{
    // The initialisers are positional, so their order must match the declaration order of the
    // fields; all are ints, and a swap would compile unnoticed.
    return {alarm + o.alarm,   warning + o.warning,   stale + o.stale,
            noData + o.noData, noLimits + o.noLimits, readings + o.readings};
}

// RowPanel creates the chip widget only when this is true, so it must test the same counts as
// sectionChipsFor. Five readings that all lack limits give no chips.
bool SectionCounts::hasChips() const
{
    return alarm > 0 || warning > 0 || stale > 0 || noData > 0;
}

QString SectionCounts::toString() const
{
    return QStringLiteral(
               "SectionCounts(alarm: %1, warning: %2, stale: %3, noData: %4, noLimits: %5, readings: %6)")
        .arg(alarm)
        .arg(warning)
        .arg(stale)
        .arg(noData)
        .arg(noLimits)
        .arg(readings);
}

// The leading comma lets the result be appended straight to a title: "Pumps" with one alarm and
// two stale reads "Pumps, 1 alarm, 2 stale".
QString SectionCounts::semanticsSuffix() const
{
    QStringList parts;
    if (alarm > 0)
        parts << QStringLiteral("%1 %2").arg(alarm).arg(alarm == 1 ? u"alarm" : u"alarms");
    if (warning > 0)
        parts << QStringLiteral("%1 %2").arg(warning).arg(warning == 1 ? u"warning" : u"warnings");
    if (stale > 0)
        parts << QStringLiteral("%1 stale").arg(stale);
    if (noData > 0)
        parts << QStringLiteral("%1 no data").arg(noData);
    return parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

// Hashes the same six fields that the defaulted equality compares, so equal counts hash alike. A
// new field belongs here too.
std::size_t qHash(const SectionCounts &c, std::size_t seed) noexcept
{
    return qHashMulti(seed, c.alarm, c.warning, c.stale, c.noData, c.noLimits, c.readings);
}

// Alarm and warning chips carry a bare number because build() puts a severity glyph before them;
// neutral chips get no glyph and need the word.
std::vector<SectionChip> sectionChipsFor(const SectionCounts &c)
{
    std::vector<SectionChip> chips;
    if (c.alarm > 0)
        chips.push_back({InstrumentFamily::alarm, QString::number(c.alarm)});
    if (c.warning > 0)
        chips.push_back({InstrumentFamily::warning, QString::number(c.warning)});
    if (c.stale > 0)
        chips.push_back({InstrumentFamily::neutral, QStringLiteral("%1 stale").arg(c.stale)});
    if (c.noData > 0)
        chips.push_back({InstrumentFamily::neutral, QStringLiteral("%1 no data").arg(c.noData)});
    return chips;
}

namespace {

// The label is returned without a parent, so the caller must add it to a layout or parent it.
QLabel *textPart(const QString &text, const QString &key, const QFont &font, const QColor &color)
{
    auto *l = new QLabel(text);
    l->setObjectName(key);
    // Without this QLabel would guess the format, and a title containing markup would be rendered
    // instead of shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

} // namespace

SectionCountChips::SectionCountChips(SectionCounts counts, QWidget *parent)
    : ThemedWidget(parent), m_counts(counts)
{
    setObjectName(QStringLiteral("section-chips"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    build();
}

void SectionCountChips::appearanceChanged()
{
    build();
    ThemedWidget::appearanceChanged();
}

// Rebuilds the whole line from m_counts, since fonts and colours are fixed into the child labels
// when they are made. Without a theme the line stays empty.
void SectionCountChips::build()
{
    auto *line = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = line->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both go. For the spacing after a
        // glyph, widget() is null and the delete does nothing.
        delete item->widget();
        delete item;
    }
    if (!themeOf(this))
        return;
    TextStyle style = typography().pill;
    style.tabularFigures = true;
    const QFont font = style.font();
    const QColor secondary = colors().textSecondary;
    const std::vector<SectionChip> chips = sectionChipsFor(m_counts);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const SectionChip &chip = chips[i];
        // A line that starts with a neutral chip has no glyph in front, so a dot opens it: "· 2
        // stale · 1 no data".
        if (i == 0 && chip.family == InstrumentFamily::neutral)
            line->addWidget(
                textPart(QStringLiteral("· "), QStringLiteral("section-chips-leading"), font, secondary));
        if (i > 0)
            line->addWidget(
                textPart(QStringLiteral(" · "), QStringLiteral("section-chips-separator"), font, secondary));
        const QColor color = chip.family == InstrumentFamily::alarm     ? colors().alarmText
                             : chip.family == InstrumentFamily::warning ? colors().warningText
                                                                        : secondary;
        if (chip.family != InstrumentFamily::neutral) {
            line->addWidget(new SeverityGlyph({chip.family, color, std::nullopt}));
            line->addSpacing(int(spacing().xs));
        }
        line->addWidget(textPart(chip.label, QStringLiteral("section-chip"), font, color));
    }
    updateGeometry();
}

// Chips are placed first, against the right edge, and the title gets what is left. Compact, 300 by
// 28, title 100 by 16, chips 60 by 14: chips start at 240, 68 is reserved, the title may take up
// to 220 and keeps its 100, and the rule runs from 112 for 120.
RowHeaderGeometry rowHeaderGeometryFor(bool compact, bool hasChips, double width, double height,
                                       QSizeF titleSize, QSizeF chipsSize)
{
    RowHeaderGeometry g;
    double reserved = 0;
    QSizeF chips(0, 0);
    if (hasChips) {
        chips = QSizeF(std::min(chipsSize.width(), width), std::min(chipsSize.height(), height));
        reserved = chips.width() + 8;
        g.chips = QRectF(width - chips.width(), (height - chips.height()) / 2, chips.width(), chips.height());
    }
    // When the chips take the whole width this would go negative; the clamp gives the title zero
    // width instead.
    const double titleMax = std::max(0.0, width - reserved - (compact ? 12 : 0));
    const QSizeF title(std::min(titleSize.width(), titleMax), std::min(titleSize.height(), height));
    g.title = QRectF(0, (height - title.height()) / 2, title.width(), title.height());
    if (compact) {
        const double left = title.width() + 12;
        g.rule = QRectF(left, std::floor((height - 1) / 2), std::max(0.0, width - reserved - left), 1);
    }
    return g;
}

RowPanel::RowPanel(Panel panel, SectionCounts counts, QWidget *parent)
    : ThemedWidget(parent), m_panel(std::move(panel)), m_counts(counts)
{
    setObjectName(QStringLiteral("row-panel"));
    // The parts sit on one transparent layer over the whole line, so they can
    // be kept from assistive technology together: the line speaks for them.
    m_parts = new QWidget(this);
    m_parts->setObjectName(QStringLiteral("row-parts"));
    hideFromAccessibility(m_parts);
    // The font and colour given here are placeholders until restyle() sets the themed ones.
    if (collapsed())
        m_hidden = textPart(QStringLiteral("HIDDEN"), QStringLiteral("row-hidden-tag"), font(), QColor());
    m_title = textPart(m_panel.title, QStringLiteral("title"), font(), QColor());
    m_rule = new QWidget(m_parts);
    m_rule->setObjectName(QStringLiteral("rule"));
    m_rule->setAutoFillBackground(true);
    if (m_hidden)
        m_hidden->setParent(m_parts);
    m_title->setParent(m_parts);
    if (m_counts.hasChips()) {
        m_chips = new SectionCountChips(m_counts, m_parts);
        m_chips->setObjectName(QStringLiteral("chips"));
    }
    // One node for the whole line: the title with the counts spoken after it.
    setAccessibleName(m_panel.title + m_counts.semanticsSuffix());
    setAccessibleDescription(collapsed() ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
    // A change of density moves the title and shows or hides the rule.
    InstrumentPresentationScope::onChanged(this, [this] {
        place();
        update();
    });
    restyle();
}

bool RowPanel::collapsed() const
{
    return m_panel.collapsed.value_or(false);
}

bool RowPanel::compact() const
{
    const auto scope = InstrumentPresentationScope::maybeOf(this);
    return scope && scope->density == InstrumentDensity::compact;
}

QSize RowPanel::sizeHint() const
{
    // The title label may hold elided text, but only its height is used here, which does not
    // depend on that.
    const int h = std::max(m_title->sizeHint().height(), m_chips ? m_chips->sizeHint().height() : 0);
    return QSize(320, h + 9);
}

void RowPanel::appearanceChanged()
{
    restyle();
    ThemedWidget::appearanceChanged();
}

void RowPanel::restyle()
{
    if (!themeOf(this))
        return;
    auto setText = [](QLabel *l, const QFont &f, const QColor &c) {
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
    };
    if (m_hidden)
        setText(m_hidden, typography().pill.font(), colors().textTertiary);
    // Fonts must be set before place() runs below, because it measures the title and the tag with
    // them.
    setText(m_title, typography().labelStrong.withSize(13 * typography().scale).withWeight(600).font(),
            colors().textSecondary);
    QPalette p = m_rule->palette();
    p.setColor(QPalette::Window, colors().hairline);
    m_rule->setPalette(p);
    place();
    update();
}

void RowPanel::resizeEvent(QResizeEvent *)
{
    place();
}

void RowPanel::place()
{
    m_parts->setGeometry(rect());
    double x = 0;
    const double h = height() - 1; // above the bottom border
    if (m_hidden) {
        const QSize s = m_hidden->sizeHint();
        m_hidden->setGeometry(0, int((h - s.height()) / 2), s.width(), s.height());
        // Everything after the tag is laid out in the remaining width and then moved right by x. A
        // tag 40 wide in a line of 300 leaves 256, shifted by 44.
        x = s.width() + 4;
    }
    const bool isCompact = compact();
    // Measured from the full title, not from the label, which may already be shortened; so a
    // widened line gets its text back.
    const QSize titleHint = QFontMetrics(m_title->font()).size(Qt::TextSingleLine, m_panel.title);
    const QSizeF chipsHint = m_chips ? QSizeF(m_chips->sizeHint()) : QSizeF();
    const RowHeaderGeometry g = rowHeaderGeometryFor(isCompact, m_chips != nullptr,
                                                     std::max(0.0, width() - x), h, titleHint, chipsHint);
    m_title->setText(
        QFontMetrics(m_title->font()).elidedText(m_panel.title, Qt::ElideRight, int(g.title.width())));
    // Rounds outwards, so a fractional position cannot cut off the edge of the text.
    m_title->setGeometry(g.title.translated(x, 0).toAlignedRect());
    if (m_chips)
        m_chips->setGeometry(g.chips.translated(x, 0).toRect());
    // A title that fills its room leaves the rule exactly zero width, and it is then hidden.
    m_rule->setVisible(isCompact && g.rule.width() > 0);
    m_rule->setGeometry(g.rule.translated(x, 0).toRect());
}

void RowPanel::paintEvent(QPaintEvent *)
{
    if (!themeOf(this))
        return;
    QPainter p(this);
    // Fills the bottom pixel row, which place() keeps free by centring the parts in one pixel less
    // than the height.
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors().hairline);
}

} // namespace vo

#include "moc_row_panel.cpp"
