/*
 * Lays out, measures and paints a row of tabs and a strip of stat tiles. For the tabs, layoutFor
 * measures labels and badges, teamTabBarLayout turns those widths into a layout, and place hands
 * it to the buttons before asking for their height. For the tiles, teamStatTiles turns figures and
 * the on-call headline into text, and TeamStatsStrip wraps each tile in a tap target and arranges
 * them in rows. Measuring and painting repeat the same sums in separate methods, so a change to
 * padding, gaps or text styles must be made in both.
 */
#include "app/features/team/team_tab_bar.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/team/team_tap_target.h"

#include <QPainter>

#include <cmath>

namespace vo {

namespace {

// Order on screen. layoutFor builds its lists in this order and place pairs m_tabs[i] with
// kTabs[i], so the buttons must be created in it too.
constexpr TeamTab kTabs[] = {TeamTab::people, TeamTab::onCall, TeamTab::escalation};
// heightFor adds this strip to every tab, selected or not, and painting centres the content in
// what is left above it.
constexpr double kUnderline = 2;
constexpr double kTileMinHeight = 88;

// The selected weight is the wider one to plan for: widths and heights are measured with selected
// = true, so the layout does not depend on which tab is open. Only painting passes the real state.
TextStyle tabStyle(const VorantisTypography &type, bool selected)
{
    return type.labelStrong.withWeight(selected ? 600 : 500);
}

// One tab: its label centred, the badge after it, the underline when selected.
class TeamTabButton final : public SolvaneControl {
public:
    TeamTabButton(TeamTab tab, bool selected, QWidget *parent) : SolvaneControl(parent), m_tab(tab), m_selected(selected)
    {
        setAccessibleRole(this, QAccessible::PageTab);
    }
    // Takes the badge and layout that badgeWidth, heightFor and paintEvent read later, so it has
    // to run before a height is asked for. A badge dropped for lack of room leaves the accessible
    // name as well: "On call, 2" becomes "On call".
    void setContent(const std::optional<QString> &badge, bool showBadge, const TeamTabBarLayout &layout)
    {
        m_badge = showBadge ? badge : std::nullopt;
        m_layout = layout;
        const QString label = teamTabLabel(m_tab);
        setAccessibleName(m_badge ? label + QStringLiteral(", ") + *m_badge : label);
        update();
    }
    // Height this tab needs at the given width, from the layout last passed to setContent.
    double heightFor(double width) const
    {
        // Room left for the label: a 120 wide tab with margins of 6, a gap of 6 and a 20 wide
        // badge leaves 120 - 12 - 20 - 6 = 82. The floor of 1 keeps the width positive in a very
        // narrow bar.
        const double inner = std::max(1.0, width - 2 * m_layout.margin - badgeWidth() - (m_badge ? m_layout.gap : 0));
        PaintedText text = PaintedText::forWidget(this, tabStyle(typography(), true), teamTabLabel(m_tab),
                                                  m_layout.wrap ? 0 : 1);
        // Without wrapping the width has no bearing on the height, so the line is measured
        // unbounded.
        text.layout(m_layout.wrap ? inner : std::numeric_limits<double>::infinity());
        return std::max(spacing().controlHeight, text.height() + 2 * spacing().sm + kUnderline);
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        // The hover box stops above the underline strip, and the selected tab gets none.
        if (isHovered() && !m_selected)
            paintRoundedBox(p, QRectF(rect()).adjusted(0, 0, 0, -kUnderline), elevation().radiusControl,
                            withAlpha(c.surfaceVariant, 0.6));
        const double badge = badgeWidth();
        const double room = width() - 2 * m_layout.margin - badge - (m_badge ? m_layout.gap : 0);
        PaintedText text = PaintedText::forWidget(this, tabStyle(typography(), m_selected), teamTabLabel(m_tab),
                                                  m_layout.wrap ? 0 : 1, !m_layout.wrap);
        text.layout(std::max(1.0, room));
        // Label, gap and badge are centred as one group. In a 200 wide tab, a label of 60, a gap
        // of 8 and a badge of 20 make 88, so the group starts at (200 - 88) / 2 = 56.
        const double contentW = text.width() + (m_badge ? m_layout.gap + badge : 0);
        const double left = (width() - contentW) / 2;
        const double top = (height() - kUnderline - text.height()) / 2;
        text.paint(p, QPointF(left, top), m_selected ? c.textPrimary : c.textSecondary);
        if (m_badge) {
            const RolePillLook look =
                rolePillLook(*themeOf(this), m_selected ? RoleEmphasis::primary : RoleEmphasis::neutral, false, false);
            // The pill is 4 taller than its text and is centred on the same middle line as the
            // label. Its width is the one already counted in contentW.
            const double h = textHeight(typography().pill, TextScale::of(this)) + 4;
            const QRectF box(left + text.width() + m_layout.gap, (height() - kUnderline - h) / 2, badge, h);
            paintRoundedBox(p, box, elevation().radiusChip, look.fill, look.outline, look.outlineWidth);
            paintTextLine(p, box, typography().pill, *m_badge, look.text, Qt::AlignCenter, TextScale::of(this));
        }
        p.fillRect(QRectF(0, height() - kUnderline, width(), kUnderline),
                   m_selected ? c.accent : QColor(Qt::transparent));
    }

private:
    // Zero without a badge, so callers can subtract it unconditionally; the gap has to be left out
    // separately. It uses the same pill measure as layoutFor, which keeps planned and painted
    // widths equal.
    double badgeWidth() const
    {
        return m_badge ? pillOuterWidth(*themeOf(this), *m_badge, TextScale::of(this)) : 0;
    }

    TeamTab m_tab;
    // Set once in the constructor; showing another tab as selected takes a new button.
    bool m_selected;
    std::optional<QString> m_badge;
    TeamTabBarLayout m_layout;
};

// Text width inside a tile's side padding, shared by measuring and painting so that both break
// lines at the same place.
double tileTextWidth(double width, const VorantisSpacing &s)
{
    return std::max(1.0, width - 2 * s.md);
}

} // namespace

// The people case leaves the switch for the final return, which also covers a value outside the
// enum.
QString teamTabLabel(TeamTab tab)
{
    switch (tab) {
    case TeamTab::onCall:
        return QStringLiteral("On call");
    case TeamTab::escalation:
        return QStringLiteral("Escalation");
    case TeamTab::people:
        break;
    }
    return QStringLiteral("People");
}

// Picks the first arrangement that fits: labels with badges, then labels alone, then wrapped
// labels. With labels of 50, 50 and 70, a badge of 20 on the second and a bar of 250, margins and
// gap are 6, so the tabs need 62, 88 and 82. That is 232 and everything fits. At 220 the badges
// go, as the labels alone need 206; at 200 the labels wrap too.
TeamTabBarLayout teamTabBarLayout(const QList<double> &labelTextWidths, const QList<std::optional<double>> &badgeWidths,
                                  double width)
{
    TeamTabBarLayout l;
    l.compact = width < 600;
    l.gap = l.compact ? 6 : 8;
    l.margin = l.compact ? 6 : 12;
    QList<double> labels, full;
    double labelSum = 0, fullSum = 0;
    for (qsizetype i = 0; i < labelTextWidths.size(); ++i) {
        const double label = labelTextWidths[i] + 2 * l.margin;
        // value() gives no badge when the list is shorter than the labels, where indexing would be
        // out of range.
        const std::optional<double> badge = badgeWidths.value(i);
        const double whole = label + (badge ? l.gap + *badge : 0);
        labels << label;
        full << whole;
        labelSum += label;
        fullSum += whole;
    }
    // All badges are shown or none; a single tab never loses its badge alone.
    const bool badgesFit = fullSum <= width;
    const bool labelsFit = badgesFit || labelSum <= width;
    l.badgesShown = badgesFit;
    // A compact bar is filled edge to edge even when there is room to spare. A wider one keeps
    // natural widths unless its labels must wrap.
    l.stretch = l.compact || !labelsFit;
    l.wrap = !labelsFit;
    const QList<double> &natural = badgesFit ? full : labels;
    if (!l.stretch) {
        l.widths = natural;
        return l;
    }
    // Shares the width in proportion to the rounded natural widths. In the 250 wide case above,
    // 62, 88 and 82 of 232 become about 66.8, 94.8 and 88.4, which add up to 250 again. If every
    // width rounds to zero the tabs get equal shares, and an empty list never reaches the
    // division.
    double rounded = 0;
    for (double w : natural)
        rounded += std::round(w);
    for (double w : natural)
        l.widths << (rounded > 0 ? width * std::round(w) / rounded : width / natural.size());
    return l;
}

// Creates one button per entry of kTabs, owned by the bar as their Qt parent. Selection and badges
// are fixed here, and an empty onOpen is allowed.
TeamTabBar::TeamTabBar(TeamTab tab, std::function<void(TeamTab)> onOpen, Badges badges, QWidget *parent)
    : ThemedWidget(parent), m_tab(tab), m_onOpen(std::move(onOpen)), m_badges(std::move(badges))
{
    setObjectName(QStringLiteral("team-tab-bar"));
    setAccessibleRole(this, QAccessible::PageTabList);
    // Arrow keys move the focus between the tabs; opening one still takes an activation.
    moveFocusWithArrows(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Needed for a parent layout to ask heightForWidth, since wrapped labels make the height
    // depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (TeamTab t : kTabs) {
        auto *button = new TeamTabButton(t, t == tab, this);
        button->setObjectName(tabKey(t));
        if (t != tab)
            button->setOnActivate([this, t] {
                if (m_onOpen)
                    m_onOpen(t);
            });
        else
            button->setOnActivate([] {}); // selected: focusable, does nothing
        m_tabs << button;
    }
    // First placement with whatever width the widget has now; resizeEvent repeats it for the real
    // one.
    place();
}

// Object names the buttons can be looked up by. They are separate from the visible labels, so
// rewording a label leaves them alone.
QString TeamTabBar::tabKey(TeamTab tab)
{
    switch (tab) {
    case TeamTab::onCall:
        return QStringLiteral("team-tab-onCall");
    case TeamTab::escalation:
        return QStringLiteral("team-tab-escalation");
    case TeamTab::people:
        break;
    }
    return QStringLiteral("team-tab-people");
}

// Measures every label at the selected weight and the current text scale, then leaves the decision
// to teamTabBarLayout. A tab missing from m_badges counts as one without a badge.
TeamTabBarLayout TeamTabBar::layoutFor(double width) const
{
    QList<double> labels;
    QList<std::optional<double>> badges;
    const double scale = TextScale::of(this);
    for (TeamTab t : kTabs) {
        labels << textWidth(tabStyle(typography(), true), teamTabLabel(t), scale);
        const std::optional<QString> badge = m_badges.value(t);
        badges << (badge ? std::optional<double>(pillOuterWidth(*themeOf(this), *badge, scale)) : std::nullopt);
    }
    return teamTabBarLayout(labels, badges, width);
}

// Two passes: the first gives each button its content and finds the tallest, the second sets the
// geometry. All tabs get that one height, so their underlines line up even if only one label
// wraps.
void TeamTabBar::place()
{
    const double w = std::max(1, width());
    const TeamTabBarLayout l = layoutFor(w);
    double height = 0;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        // The cast holds because the constructor puts nothing but TeamTabButton objects in m_tabs.
        auto *b = static_cast<TeamTabButton *>(m_tabs[i]);
        // Must come before heightFor, which reads the badge and layout stored here.
        b->setContent(m_badges.value(kTabs[i]), l.badgesShown, l);
        height = std::max(height, b->heightFor(l.widths.value(i)));
    }
    double x = 0;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const double tw = l.widths.value(i);
        // Fractional edges are widened to whole pixels, so neighbours may overlap by a pixel but
        // leave no gap. A tab from 66.8 to 161.6 covers 66 to 162.
        m_tabs[i]->setGeometry(QRectF(x, 0, tw, height).toAlignedRect());
        x += tw;
    }
}

int TeamTabBar::heightForWidth(int width) const
{
    const TeamTabBarLayout l = layoutFor(width);
    double height = spacing().controlHeight;
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        height = std::max(height, static_cast<TeamTabButton *>(m_tabs[i])->heightFor(l.widths.value(i)));
    // The extra pixel is for the hairline that paintEvent draws along the bottom edge.
    return int(std::ceil(height)) + 1;
}

// 600 is the narrowest width that is not compact.
QSize TeamTabBar::sizeHint() const { return QSize(600, heightForWidth(600)); }

void TeamTabBar::resizeEvent(QResizeEvent *) { place(); }

void TeamTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors().hairline);
}

// Builds the four tiles in display order. The two sources are independent: the team figures may be
// there while the alerting system is still being read, and the other way round.
QList<TeamStatTileModel> teamStatTiles(const std::optional<TeamStats> &stats, bool failed,
                                       const OnCallHeadline &headline)
{
    // Shown only while there are no stats. Once they exist they replace the note, even if failed
    // is set.
    const QString teamNote = failed ? QStringLiteral("Couldn't read the team") : QStringLiteral("Reading the team…");
    TeamStatTileModel members{QStringLiteral("Members"), {}, teamNote, false, TeamTab::people,
                              QStringLiteral("team-stat-members")};
    TeamStatTileModel manage{QStringLiteral("Can manage"), {}, teamNote, false, TeamTab::people,
                             QStringLiteral("team-stat-can-manage")};
    if (stats) {
        members.value = QString::number(stats->members);
        members.detail = stats->membersBreakdown;
        manage.value = QString::number(stats->canManage);
        manage.detail = stats->canManageBreakdown;
    }
    TeamStatTileModel onCall{QStringLiteral("On call now"), {}, {}, false, TeamTab::onCall,
                             QStringLiteral("team-stat-on-call")};
    TeamStatTileModel unreachable{QStringLiteral("Can't be reached"), {}, {}, false, TeamTab::onCall,
                                  QStringLiteral("team-stat-unreachable")};
    // Resolved gives counts and names, unknown puts a word in the value's place, and loading
    // leaves the value unset so the tile paints an empty slot. With two people on call and one of
    // them unreachable, the tiles read "2" and "1", and the second asks for attention.
    switch (headline.state) {
    case OnCallHeadlineState::resolved:
        onCall.value = QString::number(headline.onCallNames.size());
        onCall.detail = formatNameList(headline.onCallNames).value_or(QStringLiteral("Nobody is on call"));
        unreachable.value = QString::number(headline.unreachableNames.size());
        if (!headline.unreachableNames.isEmpty()) {
            unreachable.detail = formatNameList(headline.unreachableNames);
            unreachable.attention = true;
        } else {
            // A count of zero has two meanings, so the detail tells an empty rota from one where
            // everybody can be reached.
            unreachable.detail = headline.onCallNames.isEmpty() ? QStringLiteral("Nobody is on call")
                                                                : QStringLiteral("Everyone on call can be reached");
        }
        break;
    case OnCallHeadlineState::unknown:
        onCall.value = unreachable.value = QStringLiteral("Unknown");
        onCall.detail = unreachable.detail = QStringLiteral("Couldn't read the alerting system");
        break;
    case OnCallHeadlineState::loading:
        onCall.detail = unreachable.detail = QStringLiteral("Reading the alerting system…");
        break;
    }
    return {members, manage, onCall, unreachable};
}

// Two rather than three in a narrow strip, so that four tiles fill both rows evenly.
int teamStatsPerRow(double width)
{
    // Four tiles of 180 and the gaps between them; the gap is the same in every appearance.
    const double gap = VorantisSpacing::regular().md;
    return width >= 4 * 180 + 3 * gap ? 4 : 2;
}

TeamStatTile::TeamStatTile(TeamStatTileModel model, QWidget *parent) : ThemedWidget(parent), m_model(std::move(model))
{
    // The suffix keeps the tile's name apart from its cell, which TeamStatsStrip names with the
    // bare key.
    setObjectName(m_model.key + QStringLiteral("-tile"));
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(semanticLabel());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Applied both when measuring and when painting, since a break counted in only one of them would
// give the wrong height. The accessible label uses the plain text.
QString TeamStatTile::breakableEmails(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('@'), QStringLiteral("@\u200B"));
    return out;
}

// Reads as, for instance, "Can't be reached: 0. Nobody is on call". TeamStatsStrip gives the same
// text to the cell around the tile.
QString TeamStatTile::semanticLabel() const
{
    return m_model.label + QStringLiteral(": ") + m_model.value.value_or(QString()) + QStringLiteral(". ") +
           m_model.detail.value_or(QString());
}

// Adds up the same parts as paintEvent steps through: padding, label, value slot, detail. The
// value's height counts even when there is no value, and kTileMinHeight is the floor.
int TeamStatTile::heightForWidth(int width) const
{
    const double scale = TextScale::of(this);
    const VorantisTypography &t = typography();
    double h =
        2 * spacing().md + textHeight(t.overline, scale) + spacing().xs + textHeight(t.figureLarge, scale);
    if (m_model.detail) {
        // Measured as painted, and remembered: a page's layouts ask for it many times.
        const double glyph = m_model.attention ? 16 + spacing().xs : 0;
        h += spacing().xs + textBlockSize(t.caption, breakableEmails(*m_model.detail),
                                          tileTextWidth(width, spacing()) - glyph, 0, false, scale)
                                .height;
    }
    return int(std::ceil(std::max(kTileMinHeight, h)));
}

// 180 is the tile width that teamStatsPerRow reckons with.
QSize TeamStatTile::sizeHint() const { return QSize(180, heightForWidth(180)); }

void TeamStatTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const double radius = elevation().radiusPanel;
    const bool flat = hasFlatEffects(effects());
    const QColor border = m_model.attention ? c.warning : c.hairline;
    // Where effects are flat, an attention tile gets the heavier border width besides the warning
    // colour.
    paintRoundedBox(p, QRectF(rect()), radius, c.surface, border,
                    m_model.attention && flat ? elevation().borderWidth : elevation().hairlineWidth);
    paintTopHighlight(p, QSizeF(size()), radius, effects());
    const double pad = spacing().md;
    const double inner = tileTextWidth(width(), spacing());
    // Running top edge of the next part; each step must match a term in heightForWidth.
    double y = pad;
    const QColor labelColor = m_model.attention ? c.warningText : c.textSecondary;
    paintTextLine(p, QRectF(pad, y, inner, textHeight(t.overline, scale)), t.overline,
                  m_model.label.toUpper(), labelColor, Qt::AlignLeft | Qt::AlignVCenter, scale);
    y += textHeight(t.overline, scale) + spacing().xs;
    const double valueH = textHeight(t.figureLarge, scale);
    // No value yet: the slot keeps its height, so the tiles do not jump when it arrives.
    if (m_model.value)
        paintTextLine(p, QRectF(pad, y, inner, valueH), t.figureLarge, *m_model.value,
                      m_model.attention ? c.warningText : c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter,
                      scale);
    y += valueH + spacing().xs;
    if (m_model.detail) {
        double x = pad;
        if (m_model.attention) {
            icons::paintIcon(p, QRectF(x, y, 16, 16), icons::attention, 16, c.warningText);
            x += 16 + spacing().xs;
        }
        PaintedText detail = PaintedText::forWidget(this, t.caption, breakableEmails(*m_model.detail));
        // Takes off what the icon used. With an inner width of 156 and a gap of 4, an attention
        // detail is laid out in 156 - 20 = 136.
        detail.layout(inner - (x - pad));
        detail.paint(p, QPointF(x, y), m_model.attention ? c.textPrimary : c.textSecondary);
    }
}

// Builds one cell per model and keeps m_tiles and m_cells in step, as place uses one index for
// both. The tile belongs to its cell, and the cell to the strip.
TeamStatsStrip::TeamStatsStrip(const std::optional<TeamStats> &stats, bool failed, const OnCallHeadline &headline,
                               std::function<void(TeamTab)> onOpen, QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("team-stats-strip"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const TeamStatTileModel &model : teamStatTiles(stats, failed, headline)) {
        auto *tile = new TeamStatTile(model);
        // Copied because the model lives only as long as this loop, while the callback runs on a
        // later tap.
        const TeamTab opens = model.opens;
        // The lambda itself is never empty, so teamTapTarget wraps the tile every time; a missing
        // onOpen is caught when tapped. The radius is the one the tile paints its own corners
        // with.
        QWidget *cell = teamTapTarget(tile, [onOpen, opens] {
            if (onOpen)
                onOpen(opens);
        }, elevation().radiusPanel);
        cell->setParent(this);
        cell->setObjectName(model.key);
        cell->setAccessibleName(tile->semanticLabel());
        m_tiles << tile;
        m_cells << cell;
    }
}

// Each row is as high as its tallest tile, with a gap between rows. At 400 wide with a gap of 12,
// there are two cells per row of (400 - 12) / 2 = 194 each. It must agree with place, or the last
// row would be cut off or leave a space below.
int TeamStatsStrip::heightForWidth(int width) const
{
    const int perRow = teamStatsPerRow(width);
    const double gap = spacing().md;
    const double cellW = (width - (perRow - 1) * gap) / perRow;
    double total = 0;
    for (int row = 0; row * perRow < m_tiles.size(); ++row) {
        int tallest = 0;
        // The upper bound is capped at the tile count, so a row that is not full stays within the
        // list.
        for (int i = row * perRow; i < std::min<int>(m_tiles.size(), (row + 1) * perRow); ++i)
            tallest = std::max(tallest, m_tiles[i]->heightForWidth(int(cellW)));
        total += tallest + (row ? gap : 0);
    }
    return int(std::ceil(total));
}

QSize TeamStatsStrip::sizeHint() const { return QSize(756, heightForWidth(756)); }

void TeamStatsStrip::resizeEvent(QResizeEvent *) { place(width()); }

// Finds a row's height first, then gives it to every cell in that row so their bottoms line up.
void TeamStatsStrip::place(int width)
{
    const int perRow = teamStatsPerRow(width);
    const double gap = spacing().md;
    const double cellW = (width - (perRow - 1) * gap) / perRow;
    double y = 0;
    for (int row = 0; row * perRow < m_cells.size(); ++row) {
        int tallest = 0;
        for (int i = row * perRow; i < std::min<int>(m_cells.size(), (row + 1) * perRow); ++i)
            tallest = std::max(tallest, m_tiles[i]->heightForWidth(int(cellW)));
        for (int i = row * perRow; i < std::min<int>(m_cells.size(), (row + 1) * perRow); ++i) {
            const double x = (i - row * perRow) * (cellW + gap);
            m_cells[i]->setGeometry(QRectF(x, y, cellW, tallest).toAlignedRect());
            // Relative to the cell, hence 0, 0. The width is cut to the whole number the height
            // was measured with, so lines break as counted.
            m_tiles[i]->setGeometry(QRect(0, 0, int(cellW), tallest));
        }
        y += tallest + gap;
    }
}

} // namespace vo

#include "moc_team_tab_bar.cpp"
