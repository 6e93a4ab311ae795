/*
 * Places and paints two kinds of person entry, a roster row and an identity header, each mixing
 * text it paints itself with child widgets it positions by hand. For the row, computeLayout works
 * out the geometry and the shaped text for one width, and layoutAt keeps a few of those results.
 * Measuring, placing and painting all read them, so they agree. A setter that changes an input of
 * that calculation must call forgetHeight before it lays out again. The header has no such store:
 * it shapes its text afresh each time, so its resizeEvent and paintEvent have to use the same
 * offsets. Setters call resizeEvent(nullptr) to reposition the children at the current size.
 */
#include "app/design_system/components/controls/solvane_member_row.h"

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vo {

bool titleOverflows(const QWidget *context, int maxLines, const TextStyle &style, const QString &text,
                    double width)
{
    // Infinity and NaN both stop here, before any text is shaped.
    if (!std::isfinite(width))
        return false;
    PaintedText t = PaintedText::forWidget(context, style, text, maxLines, true);
    t.layout(width);
    return t.didExceedMaxLines();
}

// The result of one layout pass, in row coordinates. tracks is filled only in the columned density
// and pillRects only in the other two, so check the density before indexing either. secondaryText
// stays null when there is no second line.
struct SolvaneMemberRow::Layout {
    double height;
    QRectF identity, avatar, name, secondary, pills, actions;
    QList<QRectF> tracks;
    QList<QRectF> pillRects; // stacked and inline: each pill in row coordinates
    double nameH;
    bool nameOverflows = false;
    // Shaped for this width, painted as measured.
    std::shared_ptr<const PaintedText> nameText, secondaryText;
};

// A small list of layouts kept in order of use: a hit moves to the back, and the front one is
// dropped when a fifth width arrives.
struct SolvaneMemberRow::LayoutCache {
    struct Entry {
        int width;
        Layout layout;
    };
    static constexpr int kWidths = 4;
    std::vector<Entry> entries;  // the newest last
    // Kept only to compare addresses, which tells whether the look has changed since the entries
    // were shaped.
    const void *theme = nullptr; // the theme and text scale they were shaped in
    double scale = 0;
};

// Takes the avatar and the role pill as children, so they are destroyed with the row. Neither may
// be null: the avatar is used right here, and pills() lists the role pill without checking it.
SolvaneMemberRow::SolvaneMemberRow(SolvaneAvatar *avatar, const QString &name, RolePill *rolePill,
                                   QWidget *parent)
    : SolvaneControl(parent), m_avatar(avatar), m_name(name), m_rolePill(rolePill),
      m_layouts(std::make_unique<LayoutCache>()),
      m_identity(new KeyedPart(QStringLiteral("solvane-member-row-identity"), this)),
      m_secondaryPart(new KeyedPart(QStringLiteral("solvane-member-row-secondary"), this)),
      m_pillsPart(new KeyedPart(QStringLiteral("solvane-member-row-pills"), this)),
      m_actions(new KeyedPart(QStringLiteral("solvane-member-row-actions-track"), this)),
      m_chevron(new KeyedPart(QStringLiteral("solvane-member-row-chevron"), this))
{
    setObjectName(QStringLiteral("solvane-member-row"));
    setRingRadius(voElevation(this).radiusRow);
    avatar->setParent(this);
    adoptPill(rolePill);
    // The order must stay role, state, origin, alert. resizeEvent pairs these parts by index with
    // the track rectangles and the pill groups.
    for (const char *key : {"solvane-member-row-role-track", "solvane-member-row-state-track",
                            "solvane-member-row-origin-track", "solvane-member-row-alert-track"})
        m_tracks.push_back(new KeyedPart(QString::fromLatin1(key), this));
    useHeightForWidth(this);
    // The row speaks for its content.
    hideFromAccessibility(avatar);
    setDensity(TeamRowDensity::inline_);
}

// Defaulted here rather than in the header because the unique_ptr needs the complete LayoutCache
// to delete it.
SolvaneMemberRow::~SolvaneMemberRow() = default;

// Drops the entries but leaves the remembered theme and scale, which layoutAt compares again on
// its next call.
void SolvaneMemberRow::forgetHeight()
{
    m_layouts->entries.clear();
}

// Returns the layout for a width, computing it only when it is not held. The reference points into
// the vector, so a later call for another width can move or erase what it refers to; keep a copy
// if anything in between might ask again.
const SolvaneMemberRow::Layout &SolvaneMemberRow::layoutAt(int width) const
{
    // A move to another parent of the same look (a list built anew around its rows) keeps them.
    LayoutCache &cache = *m_layouts;
    const void *theme = themeOf(this).get();
    const double scale = TextScale::of(this);
    if (theme != cache.theme || scale != cache.scale) {
        cache.entries.clear();
        cache.theme = theme;
        cache.scale = scale;
    }
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
        if (it->width == width) {
            // Moves the hit to the back and keeps the others in order. With widths 300, 480, 360,
            // 320 held, asking for 480 leaves 300, 360, 320, 480, so 300 is the next to go.
            if (it + 1 != cache.entries.end())
                std::rotate(it, it + 1, cache.entries.end());
            return cache.entries.back().layout;
        }
    if (int(cache.entries.size()) == LayoutCache::kWidths)
        cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({width, computeLayout(width)});
    return cache.entries.back().layout;
}

// Makes a pill part of the row. Null passes straight through, which lets the setters clear a pill.
// Mouse events go through the pill to the row, so a click on it counts as a click on the row. The
// explicit show() matters when the row is already visible, since Qt leaves a child added then
// hidden.
QWidget *SolvaneMemberRow::adoptPill(QWidget *pill)
{
    if (!pill)
        return nullptr;
    pill->setParent(this);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(pill);
    pill->show();
    return pill;
}

void SolvaneMemberRow::setSecondaryLine(const QString &line)
{
    forgetHeight();
    m_secondary = line;
    resizeEvent(nullptr);
    update();
}
// The row owns the pill: the old one is deleted before the new one is adopted, so pass a different
// widget, or null to have none.
void SolvaneMemberRow::setStatePill(QWidget *pill)
{
    forgetHeight();
    delete m_statePill;
    m_statePill = adoptPill(pill);
    resizeEvent(nullptr);
}
void SolvaneMemberRow::setOriginPill(RolePill *pill)
{
    forgetHeight();
    delete m_originPill;
    m_originPill = adoptPill(pill);
    resizeEvent(nullptr);
}

// Replaces the whole set. qDeleteAll frees the widgets but leaves their pointers in the list, so
// it has to be cleared before pills() is asked again.
void SolvaneMemberRow::setAlertPills(const QList<QWidget *> &pills)
{
    forgetHeight();
    qDeleteAll(m_alertPills);
    m_alertPills.clear();
    for (auto *p : pills)
        m_alertPills.push_back(adoptPill(p));
    resizeEvent(nullptr);
}

// The density decides the number of name lines, where the pills go and which parts show, so no
// stored layout survives a change.
void SolvaneMemberRow::setDensity(TeamRowDensity density)
{
    forgetHeight();
    m_density = density;
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

// An unchanged set returns early and keeps the shaped layouts, so a list can hand the same tracks
// to its rows again at little cost.
void SolvaneMemberRow::setTracks(Tracks tracks)
{
    if (tracks == m_shownTracks)
        return;
    forgetHeight();
    m_shownTracks = tracks;
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

// Moves nothing, so the stored layouts stay. The repaint applies the opacity, both to the row's
// own text and to the avatar and pills.
void SolvaneMemberRow::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    update();
}

// The order here is a contract: computeLayout measures the pills in it and resizeEvent matches
// pillRects to it by index.
QList<QWidget *> SolvaneMemberRow::pills() const
{
    QList<QWidget *> all{m_rolePill};
    if (m_statePill)
        all.push_back(m_statePill);
    if (m_originPill)
        all.push_back(m_originPill);
    all.append(m_alertPills);
    return all;
}

// Works from the right edge inwards: the actions area comes off first, then the columns or inline
// pills, and the avatar and text column get what is left. The height follows from the tallest
// part, and only then can the parts be centred vertically.
SolvaneMemberRow::Layout SolvaneMemberRow::computeLayout(double width) const
{
    const double u = spacing().xs;
    const auto &t = typography();
    Layout l;
    const double actionsW = spacing().minTapTarget;
    double identityRight = width - 2 * u - actionsW;
    const Columns all = columnWidths(u);
    // A column the list does not use takes no room, and no gap before it.
    const Columns cols{all.role, m_shownTracks.state ? all.state : 0, m_shownTracks.origin ? all.origin : 0,
                       m_shownTracks.alert ? all.alert : 0};
    // Each used column costs its width and a gap of 2u. With u = 4 the four columns are 112, 128,
    // 160 and 184 wide, so together they take 584 + 32 = 616 from the identity; dropping the
    // origin column gives 168 of that back.
    if (m_density == TeamRowDensity::columned)
        for (double w : {cols.role, cols.state, cols.origin, cols.alert})
            if (w > 0)
                identityRight -= 2 * u + w;
    QList<QSizeF> pillSizes;
    for (QWidget *p : pills())
        pillSizes.push_back(QSizeF(p->sizeHint()));
    double pillsW = 0;
    WrapLayout inlinePills;
    if (m_density == TeamRowDensity::inline_) {
        // The pills take their one-line width, up to half of the room; beyond
        // that they wrap onto further lines at the end of the row.
        const double oneLine =
            wrapLayout(pillSizes, std::numeric_limits<double>::infinity(), 2 * u, u, false).size.width();
        // With 400 of room and pills 260 wide on one line, they get 200 and wrap; at u = 4 the
        // identity then keeps 400 - 200 - 8 = 192. The inner max covers a row so narrow that the
        // room is already negative.
        pillsW = std::min(oneLine, std::max(0.0, identityRight * 0.5));
        inlinePills = wrapLayout(pillSizes, pillsW, 2 * u, u, true);
        identityRight -= pillsW + 2 * u;
    }
    // The avatar's present width is the side of its square. resizeEvent hands back the same width,
    // since the square starts at x = 0, so the value holds from one pass to the next.
    const double avatarS = m_avatar->width();
    const double colX = avatarS + 2 * u;
    // In a very narrow row the text gets a width of zero, never a negative one.
    const double colW = std::max(0.0, identityRight - colX);
    const int nameLines = m_density == TeamRowDensity::stacked ? 2 : 1;
    // Held by shared_ptr so that the copies of Layout taken while placing and painting share the
    // shaped text instead of shaping it again.
    auto name = std::make_shared<PaintedText>(PaintedText::forWidget(this, t.body, m_name, nameLines, true));
    name->layout(colW);
    double colH = name->height();
    l.nameH = name->height();
    l.nameOverflows = std::isfinite(colW) && name->didExceedMaxLines();
    l.nameText = name;
    double secH = 0;
    if (!m_secondary.isEmpty()) {
        auto sec =
            std::make_shared<PaintedText>(PaintedText::forWidget(this, t.caption, m_secondary, 2, true));
        sec->layout(colW);
        secH = sec->height();
        colH += u / 2 + secH;
        l.secondaryText = sec;
    }
    WrapLayout stackedPills;
    // Stacked pills wrap inside the text column, below the text, and so add to the column's
    // height.
    if (m_density == TeamRowDensity::stacked) {
        stackedPills = wrapLayout(pillSizes, colW, 2 * u, u, false);
        colH += u + stackedPills.size.height();
    }
    const double padV = 0.75 * u;
    // The tallest of four demands wins. With u = 4 the padding is 3, so a text column of 60 asks
    // for 66; if minTapTarget were 44, the first term would ask for 52 and the row would be 66
    // high, with the column starting at 3.
    l.height = std::max({spacing().minTapTarget + 2 * u, colH + 2 * padV, avatarS + 2 * padV,
                         inlinePills.size.height() + 2 * padV});
    const double top = (l.height - colH) / 2;
    l.identity = QRectF(0, 0, identityRight, l.height);
    l.avatar = QRectF(0, (l.height - avatarS) / 2, avatarS, avatarS);
    l.name = QRectF(colX, top, colW, name->height());
    l.secondary = m_secondary.isEmpty() ? QRectF() : QRectF(colX, l.name.bottom() + u / 2, colW, secH);
    if (m_density == TeamRowDensity::stacked) {
        // Measured up from the bottom of the column, which leaves the gap of u that was added to
        // colH above the pills.
        l.pills = QRectF(colX, top + colH - stackedPills.size.height(), colW, stackedPills.size.height());
        for (const QRectF &r : stackedPills.rects)
            l.pillRects.push_back(r.translated(l.pills.topLeft()));
    } else if (m_density == TeamRowDensity::inline_) {
        const double h = inlinePills.size.height();
        l.pills = QRectF(identityRight + 2 * u, (l.height - h) / 2, pillsW, h);
        for (const QRectF &r : inlinePills.rects)
            l.pillRects.push_back(r.translated(l.pills.topLeft()));
    }
    // Walks back over the widths subtracted above, so the last used track ends 2u before the
    // actions area. An unused column still pushes a rectangle of zero width: resizeEvent indexes
    // four tracks and relies on their positions.
    double x = identityRight;
    if (m_density == TeamRowDensity::columned)
        for (double w : {cols.role, cols.state, cols.origin, cols.alert}) {
            if (w > 0)
                x += 2 * u;
            l.tracks.push_back(QRectF(x, 0, w, l.height));
            x += w;
        }
    l.actions = QRectF(width - actionsW, 0, actionsW, l.height);
    return l;
}

QStringList SolvaneMemberRow::secondaryLines() const
{
    const Layout &l = layoutAt(width());
    return l.secondaryText ? l.secondaryText->lines() : QStringList();
}

// Rounded up, since a height cut down to a whole pixel could clip the content.
int SolvaneMemberRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}
QSize SolvaneMemberRow::sizeHint() const
{
    return sizeAtWidth(this, 480);
}

// Places the children from the stored layout. The setters pass a null event, so nothing here may
// read it.
void SolvaneMemberRow::resizeEvent(QResizeEvent *event)
{
    // A part set before the row has its size is placed by its first resize:
    // laid out at Qt's default width, it would be shaped for nothing.
    if (!event && !testAttribute(Qt::WA_Resized))
        return;
    const Layout l = layoutAt(width()); // a copy: placing children may ask for other widths
    const double u = spacing().xs;
    m_identity->place(l.identity);
    m_avatar->setGeometry(l.avatar.toAlignedRect());
    m_secondaryPart->setVisible(!m_secondary.isEmpty());
    m_secondaryPart->place(l.secondary);
    m_actions->place(l.actions);
    const double g = 5 * u;
    // The same centred square of 5u in which paintEvent draws the glyph; change both together.
    m_chevron->place(QRectF(l.actions.center() - QPointF(g / 2, g / 2), QSizeF(g, g)));
    m_nameOverflows = l.nameOverflows;
    // The full name is offered as a tool tip only while it is cut off; an empty string removes an
    // earlier one.
    setToolTip(m_nameOverflows ? plainToolTip(m_name) : QString());
    m_pillsPart->setVisible(m_density != TeamRowDensity::columned);
    for (int i = 0; i < m_tracks.size(); ++i)
        m_tracks[i]->setVisible(m_density == TeamRowDensity::columned && i < l.tracks.size() &&
                                l.tracks[i].width() > 0);
    if (m_density == TeamRowDensity::columned) {
        // One group per track, in track order. A missing pill leaves an empty group rather than
        // none, so the later groups keep their index.
        const QList<QList<QWidget *>> groups = {
            {m_rolePill},
            m_statePill ? QList<QWidget *>{m_statePill} : QList<QWidget *>{},
            m_originPill ? QList<QWidget *>{m_originPill} : QList<QWidget *>{},
            m_alertPills};
        for (int i = 0; i < 4; ++i) {
            m_tracks[i]->place(l.tracks[i]);
            double x = l.tracks[i].left();
            for (QWidget *p : groups[i]) {
                const QSize s = p->sizeHint();
                // Pills in a track stay on one line and are cut at its right edge. With u = 4,
                // pills of 100 and 90 in a track of 184 get 100 and 184 - 108 = 76. A third would
                // start beyond the edge, where the width turns negative and is clamped to 0 below.
                // A pill whose column is not used gets no width in the same way.
                const double w = std::min<double>(s.width(), l.tracks[i].right() - x);
                p->setGeometry(
                    QRectF(x, (l.height - s.height()) / 2, std::max(0.0, w), s.height()).toAlignedRect());
                x += w + 2 * u;
            }
        }
    } else {
        m_pillsPart->place(l.pills);
        const QList<QWidget *> all = pills();
        for (int i = 0; i < all.size(); ++i)
            all[i]->setGeometry(l.pillRects[i].toAlignedRect());
    }
    if (!m_dimmed)
        setFadeOpacity(this, 1);
}

void SolvaneMemberRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    if (isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusRow, c.surfaceVariant);
    const Layout l = layoutAt(width()); // a copy: placing children may ask for other widths
    // Set after the hover box, so the hover background keeps its full strength on a dimmed row.
    p.setOpacity(m_dimmed ? 0.6 : 1.0);
    l.nameText->paint(p, l.name.topLeft(), c.textPrimary);
    if (l.secondaryText)
        l.secondaryText->paint(p, l.secondary.topLeft(), c.textSecondary);
    const double g = 5 * spacing().xs;
    icons::paintIcon(p, QRectF(l.actions.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), icons::chevronRight,
                     g, withAlpha(c.textTertiary, 0.7));
    // Child pills and the avatar dim with the row.
    for (QWidget *w : pills() + QList<QWidget *>{m_avatar})
        setFadeOpacity(w, m_dimmed ? 0.6 : 1);
}

// Starts as plain text without a visible chevron; setOnTap turns it into a button. The avatar
// becomes a child and lets mouse events through to the header.
SolvaneIdentityHeader::SolvaneIdentityHeader(QWidget *avatar, const QString &title, QWidget *parent)
    : SolvaneControl(parent), m_avatar(avatar), m_title(title),
      m_chevron(new KeyedPart(QStringLiteral("solvane-identity-header-chevron"), this)),
      m_subtitlePart(new KeyedPart(QStringLiteral("solvane-identity-header-subtitle"), this)),
      m_selectionParts(this, QStringLiteral("solvane-identity-header"))
{
    setObjectName(QStringLiteral("solvane-identity-header"));
    setAccessibleRole(this, QAccessible::StaticText);
    setRingRadius(voElevation(this).radiusRow);
    avatar->setParent(this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(avatar);
    m_chevron->hide();
    useHeightForWidth(this);
}

void SolvaneIdentityHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    updateGeometry();
    resizeEvent(nullptr);
}

// Takes ownership of the tag and deletes the previous one; null leaves the header without a tag.
void SolvaneIdentityHeader::setTag(QWidget *tag)
{
    delete m_tag;
    m_tag = tag;
    if (tag) {
        tag->setParent(this);
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        tag->show();
    }
    // The tag wraps under the subtitle where both do not fit: the height may change.
    updateGeometry();
    resizeEvent(nullptr);
}

void SolvaneIdentityHeader::setOnTap(std::function<void()> onTap)
{
    // Has to come before the move below, which may leave onTap empty and so give the wrong role.
    setAccessibleRole(this, onTap ? QAccessible::Button : QAccessible::StaticText);
    setOnActivate(std::move(onTap));
    // Asked once the handler is stored. A tappable header also has a narrower text column, so the
    // children are placed again afterwards.
    m_chevron->setVisible(isActivatable());
    resizeEvent(nullptr);
}

void SolvaneIdentityHeader::setTitleMaxLines(int lines)
{
    // Zero or a negative count becomes one line.
    m_titleMaxLines = std::max(1, lines);
    resizeEvent(nullptr);
}
void SolvaneIdentityHeader::setPadded(bool padded)
{
    m_padded = padded;
    resizeEvent(nullptr);
}

void SolvaneIdentityHeader::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleSelected(this, selected);
    resizeEvent(nullptr);
    update();
}

// The width left for the title and the line under it. If u is 4 and avatarLarge 56, a padded
// header 360 wide leaves 360 - 16 - 56 - 12 = 276, and a tappable one loses 24 more to the chevron
// and its gap, leaving 252.
double SolvaneIdentityHeader::columnWidth(double width) const
{
    const double u = spacing().xs;
    double w = width - (m_padded ? 4 * u : 0) - spacing().avatarLarge - 3 * u;
    if (isActivatable())
        w -= u + 5 * u;
    return std::max(0.0, w);
}

// Lays the subtitle and the tag side by side and lets the tag drop to a new line when they do not
// fit in cw. With neither present the result is empty and has no height.
SolvaneIdentityHeader::MetaLine SolvaneIdentityHeader::metaLineAt(double cw) const
{
    const double u = spacing().xs;
    QList<QSizeF> sizes;
    if (!m_subtitle.isEmpty()) {
        PaintedText subtitle = PaintedText::forWidget(this, typography().label, m_subtitle);
        subtitle.layout(cw);
        // Broken over lines, the subtitle takes the whole width, as wrapped text does.
        sizes << QSizeF(subtitle.lineCount() > 1 ? cw : subtitle.width(), subtitle.height());
    }
    if (m_tag)
        sizes << QSizeF(m_tag->sizeHint());
    MetaLine meta;
    if (sizes.isEmpty())
        return meta;
    const WrapLayout wrap = wrapLayout(sizes, cw, 2 * u, u / 2, false);
    // The rectangles come back in the order the sizes were added, so a tag without a subtitle
    // takes the first one.
    int i = 0;
    if (!m_subtitle.isEmpty())
        meta.subtitle = wrap.rects.value(i++);
    if (m_tag)
        meta.tag = wrap.rects.value(i);
    meta.height = wrap.size.height();
    return meta;
}

QStringList SolvaneIdentityHeader::subtitleLines() const
{
    if (m_subtitle.isEmpty())
        return {};
    PaintedText subtitle = PaintedText::forWidget(this, typography().label, m_subtitle);
    subtitle.layout(columnWidth(width()));
    return subtitle.lines();
}

// Height of the title plus, when there is a subtitle or tag, a gap of u / 2 and their line.
// resizeEvent and paintEvent both centre the column with this value.
double SolvaneIdentityHeader::columnHeight(double width) const
{
    const double u = spacing().xs;
    PaintedText title = PaintedText::forWidget(this, typography().body, m_title, m_titleMaxLines, true);
    title.layout(columnWidth(width));
    double h = title.height();
    if (!m_subtitle.isEmpty() || m_tag)
        h += u / 2 + metaLineAt(columnWidth(width)).height;
    return h;
}

int SolvaneIdentityHeader::heightForWidth(int width) const
{
    const double u = spacing().xs;
    const double content = std::max(spacing().avatarLarge, columnHeight(width));
    // The 4u is room above and below the content. With u = 4, an avatarLarge of 56 and a column of
    // 40 give 56 + 16 = 72.
    return int(std::ceil(std::max(spacing().minTapTarget, content + 4 * u)));
}

QSize SolvaneIdentityHeader::sizeHint() const
{
    return sizeAtWidth(this, 360);
}

bool SolvaneIdentityHeader::event(QEvent *e)
{
    // The avatar and the tag are placed by hand: when one of them asks for
    // another size (a new appearance, a bigger text scale), place them again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return ThemedWidget::event(e);
}

void SolvaneIdentityHeader::resizeEvent(QResizeEvent *)
{
    const double u = spacing().xs;
    const double left = m_padded ? 2 * u : 0;
    const double a = spacing().avatarLarge;
    const QSize as = m_avatar->sizeHint();
    // Centred in a box of avatarLarge whatever its own size, so the title starts at the same x
    // beside a smaller avatar.
    m_avatar->setGeometry(
        QRectF(left + (a - as.width()) / 2, (height() - as.height()) / 2, as.width(), as.height())
            .toAlignedRect());
    const double g = 5 * u;
    const double right = width() - (m_padded ? 2 * u : 0);
    m_chevron->place(QRectF(right - g, (height() - g) / 2, g, g));
    const double cw = columnWidth(width());
    m_overflows = titleOverflows(this, m_titleMaxLines, typography().body, m_title, cw);
    setToolTip(m_overflows ? plainToolTip(m_title) : QString());
    const double colX = left + a + 3 * u;
    PaintedText title = PaintedText::forWidget(this, typography().body, m_title, m_titleMaxLines, true);
    title.layout(cw);
    // Top of the line under the title. paintEvent adds up the same terms for the subtitle text, so
    // the part and the tag line up with what is painted.
    const double top = (height() - columnHeight(width())) / 2 + title.height() + u / 2;
    const MetaLine meta = metaLineAt(cw);
    m_subtitlePart->setVisible(!m_subtitle.isEmpty());
    m_subtitlePart->place(meta.subtitle.translated(colX, top));
    if (m_tag)
        m_tag->setGeometry(meta.tag.translated(colX, top).toAlignedRect());
    m_selectionParts.sync(m_selected);
}

void SolvaneIdentityHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const double u = spacing().xs;
    // The selection goes down first, the hover box over it and the text last.
    if (m_selected)
        paintSelectionChrome(p, QRectF(rect()), *themeOf(this), layoutDirection() == Qt::RightToLeft);
    if (isActivatable() && isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusRow,
                        NestedSurfaceScope::isNested(this) ? c.surfaceOverlay : c.surfaceVariant);
    const double colX = (m_padded ? 2 * u : 0) + spacing().avatarLarge + 3 * u;
    const double cw = columnWidth(width());
    PaintedText title = PaintedText::forWidget(this, typography().body, m_title, m_titleMaxLines, true);
    title.layout(cw);
    const double top = (height() - columnHeight(width())) / 2;
    title.paint(p, QPointF(colX, top), c.textPrimary);
    if (!m_subtitle.isEmpty()) {
        const MetaLine meta = metaLineAt(cw);
        PaintedText subtitle = PaintedText::forWidget(this, typography().label, m_subtitle);
        subtitle.layout(cw);
        subtitle.paint(p, QPointF(colX, top + title.height() + u / 2) + meta.subtitle.topLeft(),
                       c.textSecondary);
    }
    if (isActivatable()) {
        const double g = 5 * u;
        const double right = width() - (m_padded ? 2 * u : 0);
        icons::paintIcon(p, QRectF(right - g, (height() - g) / 2, g, g), icons::chevronRight, g,
                         withAlpha(c.textTertiary, 0.7));
    }
}

} // namespace vo

#include "moc_solvane_member_row.cpp"
