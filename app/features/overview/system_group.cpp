/*
 * Draws a card with a header line or two above a body widget, and works out the header's wording
 * and line breaks from health data and text widths. New props, a theme change and construction all
 * pass through rebuild, which refreshes the header's state and then lays the card out. One layout
 * routine serves both the height queries and the real placement, so the height a parent is told
 * and the height used come from the same arithmetic. That routine hands finished texts and
 * rectangles to the header, whose painting just draws them. Opening or shutting the body changes
 * the height, so it also ends in a new layout.
 */
#include "app/features/overview/system_group.h"

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace vo::overview {

namespace {

// Also part of the width sum in groupHeaderLayoutFor, so a change moves the line breaks as well as
// the icon.
constexpr double kGroupChevronSize = 16;
constexpr int kTitleMaxLines = 2;
constexpr int kNoteMaxLines = 2;
// Runs when the body opens; shutting hides it at once.
constexpr std::chrono::milliseconds kBodyFade{200};

QColor statusColor(GroupStatusTone tone, const VorantisColors &c)
{
    switch (tone) {
    case GroupStatusTone::alarm:
        return c.alarm;
    case GroupStatusTone::warning:
        return c.warning;
    case GroupStatusTone::noData:
        return c.noData;
    case GroupStatusTone::ok:
        break;
    }
    // Reached for ok, and for a value outside the enum.
    return c.ok;
}

} // namespace

// A one-line width, measured again only when what it depends on changes.
// Named, not file-local, since the group's parts, a type the header
// declares, hold them.
namespace system_group_parts {
// Holds a single entry, so each header part needs its own, or two texts would evict one another on
// each layout pass. Text, style and scale form the key; the system font is not in it, so a font
// change has to call forget.
struct MeasuredWidth {
    QString text;
    TextStyle style;
    double scale = 1;
    double width = 0;
    bool valid = false;

    double of(const TextStyle &s, const QString &t, double k)
    {
        if (!valid || t != text || !(s == style) || k != scale) {
            text = t;
            style = s;
            scale = k;
            // An empty text is 0 wide without asking the font, which the header rules read as a
            // part that takes no room.
            width = t.isEmpty() ? 0 : measureTextWidth(s, t, k);
            valid = true;
        }
        return width;
    }
    void forget() { valid = false; }
};
} // namespace system_group_parts

namespace {
using system_group_parts::MeasuredWidth;
} // namespace

// An alarm or warning wins over missing data: with level warning and noData set the result is
// WARNING. NO DATA can replace only what would otherwise be OK.
GroupStatus groupStatusFor(const GroupHealth &health, bool noData)
{
    switch (health.level()) {
    case HealthLevel::alarm:
        return {QStringLiteral("CRITICAL"), QStringLiteral("critical"), GroupStatusTone::alarm};
    case HealthLevel::warning:
        return {QStringLiteral("WARNING"), QStringLiteral("warning"), GroupStatusTone::warning};
    default:
        break;
    }
    if (noData)
        return {QStringLiteral("NO DATA"), QStringLiteral("no data"), GroupStatusTone::noData};
    return {QStringLiteral("OK"), QStringLiteral("OK"), GroupStatusTone::ok};
}

// The pill is shown even when all is well, and then says OK; the chip needs a text, so a group
// with an empty chip text shows no status element.
GroupStatusElement groupStatusElementFor(const GroupHealth &health, bool showStatusPill)
{
    if (showStatusPill)
        return GroupStatusElement::pill;
    return health.chipText().isEmpty() ? GroupStatusElement::none : GroupStatusElement::chip;
}

// Decides the breaks in two steps: title, status and chevron must fit before the note is
// considered for the same line. With unit 4, title 100, status 60, note 80 and a chevron, the
// first sum is 100 + 8 + 60 + 20 = 188 and the second 276. At width 300 all share a line, at 200
// the note drops below, and at 180 the status does too.
GroupHeaderLayout groupHeaderLayoutFor(double width, const GroupHeaderMeasures &m)
{
    const double u = m.unit;
    const double d = m.hasStatus ? 2 * u : 0;
    const double e = m.hasStatus ? m.status : 0;
    const double c = m.hasChevron ? u + kGroupChevronSize : 0;
    const bool fits = m.title + d + e + c <= width;
    GroupHeaderLayout out;
    // Without a status the flag is true whatever the width, so that nothing is sent to a line
    // below.
    out.statusBesideTitle = !m.hasStatus || fits;
    out.noteOnFirstLine = m.note && fits && m.title + d + e + 2 * u + *m.note + c <= width;
    return out;
}

// ---------------------------------------------------------------------------

// The header: the title, the status element, the note and the chevron, drawn
// where the line layout puts them. A collapsible header is a button.
class SystemGroupHeader final : public SolvaneControl {
public:
    explicit SystemGroupHeader(SystemGroup *card) : SolvaneControl(card), m_card(card)
    {
        setObjectName(QStringLiteral("group-header"));
        // An invisible-to-assistive-tools child laid over the title to carry its tooltip; the
        // title is already part of the header's accessible name.
        m_titleTip = new KeyedPart(QStringLiteral("group-title"), this);
        hideFromAccessibility(m_titleTip);
        setRingRadius(elevation().radiusChip);
    }

    // Rectangles in the header's own coordinates. A part left at its default is empty, and
    // painting skips it.
    struct Geometry {
        QRectF title;
        QRectF status;
        QRectF note;
        QRectF chevron;
        double height = 0;
    };

    StatusPill *pill = nullptr;
    KeyedPart *m_titleTip;
    Geometry geometry;
    PaintedText titleText{TextStyle(), QString()};
    PaintedText noteText{TextStyle(), QString()};
    QString chip;
    QColor chipColor;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SystemGroup *m_card;
};

// The header is a child widget owned by the card through Qt; the fade and the cached widths are
// owned here.
struct SystemGroup::Parts {
    SystemGroupHeader *header = nullptr;
    std::unique_ptr<ControlAnimation> bodyFade;
    MeasuredWidth titleWidth;
    MeasuredWidth statusWidth;
    MeasuredWidth noteWidth;
};

void SystemGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    // A press tints twice as strongly as hovering, 0.08 against 0.04, and a header without an
    // action gets no tint.
    if (isActivatable() && (isHovered() || isPressed()))
        paintRoundedBox(p, QRectF(rect()), elevation().radiusChip,
                        withAlpha(c.textPrimary, isPressed() ? 0.08 : 0.04));
    if (!geometry.title.isEmpty())
        titleText.paint(p, geometry.title.topLeft(), c.textPrimary);
    // The chip is painted here, while the pill is a child widget that paints itself; rebuild keeps
    // the chip text empty unless the chip is the chosen element.
    if (!chip.isEmpty() && !geometry.status.isEmpty())
        paintTextLine(p, geometry.status, typography().pill, chip, chipColor,
                      Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    if (!geometry.note.isEmpty())
        noteText.paint(p, geometry.note.topLeft(), c.textSecondary);
    if (!geometry.chevron.isEmpty())
        icons::paintIcon(p, geometry.chevron, m_card->expanded() ? icons::chevronUp : icons::chevronDown,
                         kGroupChevronSize, c.textTertiary);
}

// ---------------------------------------------------------------------------

SystemGroup::SystemGroup(SystemGroupProps props, QWidget *parent)
    : ThemedWidget(parent), m_props(std::move(props)), m_parts(std::make_unique<Parts>())
{
    // From here on the body is reached through this guarded pointer. The raw pointer in the props
    // would dangle if someone else deleted the widget.
    m_body = m_props.body;
    setObjectName(QStringLiteral("system-group"));
    setAccessibleRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_parts->header = new SystemGroupHeader(this);
    m_parts->bodyFade = std::make_unique<ControlAnimation>([this] { applyBodyOpacity(); }, 1);
    // Must come last: it uses the header and, when it adopts the body, reads the fade's value.
    rebuild();
}

SystemGroup::~SystemGroup() = default;

bool SystemGroup::event(QEvent *event)
{
    // A change of the system fonts makes every measured width wrong.
    if (event->type() == QEvent::ApplicationFontChange) {
        // Text, style and scale are unchanged after a font change, so the caches would otherwise
        // keep returning the old widths.
        m_parts->titleWidth.forget();
        m_parts->statusWidth.forget();
        m_parts->noteWidth.forget();
        updateGeometry();
        relayout();
    }
    return ThemedWidget::event(event);
}

void SystemGroup::setProps(SystemGroupProps props)
{
    // Taken from the guarded pointer, so a body deleted elsewhere counts as no body and is not
    // deleted again.
    QWidget *old = m_body;
    if (!props.body)
        props.body = old;
    else if (props.body != old && old)
        old->deleteLater();
    // After the body is settled, so a null body in the new props has already been replaced by the
    // one in place. The open or shut state is left alone here; rebuild forces it open for a card
    // that is not collapsible.
    m_props = std::move(props);
    m_body = m_props.body;
    rebuild();
}

// Flips the state even when there is no body, so the chevron and the spoken state still follow.
void SystemGroup::toggle()
{
    if (!m_props.collapsible)
        return;
    m_expanded = !m_expanded;
    if (m_body) {
        m_body->setVisible(m_expanded);
        if (m_expanded) {
            // Opening starts from fully transparent each time, even if an earlier fade was cut
            // short.
            m_parts->bodyFade->jumpTo(0);
            m_parts->bodyFade->animateTo(1, kBodyFade);
        } else {
            // Ends a fade that is still running and leaves the value at full opacity for the
            // hidden body.
            m_parts->bodyFade->jumpTo(1);
        }
        // Puts the start value on the body now, so it does not flash at its former opacity before
        // the first animation step.
        applyBodyOpacity();
    }
    setAccessibleExpanded(m_parts->header, m_expanded);
    updateGeometry();
    relayout();
    // The chevron turns over, but the header may keep its exact geometry, in which case the layout
    // alone would not repaint it.
    m_parts->header->update();
}

GroupStatus SystemGroup::status() const
{
    return groupStatusFor(m_props.health, m_props.noData);
}

GroupStatusElement SystemGroup::statusElement() const
{
    return groupStatusElementFor(m_props.health, m_props.showStatusPill);
}

QString SystemGroup::statusSpoken() const
{
    switch (statusElement()) {
    case GroupStatusElement::pill:
        return QStringLiteral("Group status: ") + status().spoken;
    case GroupStatusElement::chip:
        return QStringLiteral("Group status: ") + m_props.health.chipText();
    case GroupStatusElement::none:
        break;
    }
    return {};
}

// Being collapsible does not by itself call for a header: with no title, status or note there is
// none, and so no chevron either.
bool SystemGroup::hasHeader() const
{
    return !m_props.title.isEmpty() || statusElement() != GroupStatusElement::none ||
           (m_props.note && !m_props.note->isEmpty());
}

QWidget *SystemGroup::header() const
{
    return hasHeader() ? m_parts->header : nullptr;
}

// Brings the header and body in line with the props and the theme. It may run any number of times:
// the pill is made once and then updated, and the body is adopted only when its parent is not yet
// this card.
void SystemGroup::rebuild()
{
    // A card that stops being collapsible has no control to open it, so a shut body is opened
    // here.
    if (!m_props.collapsible)
        m_expanded = true;
    SystemGroupHeader *h = m_parts->header;
    h->setVisible(hasHeader());
    if (m_props.collapsible) {
        h->setOnActivate([this] { toggle(); });
        setAccessibleRole(h, QAccessible::Button);
        setAccessibleExpanded(h, m_expanded);
    } else {
        h->setOnActivate({});
        setAccessibleRole(h, QAccessible::Grouping);
    }
    // One sentence for the whole header, since its parts are painted and have no names of their
    // own; for example "Pumps, Group status: critical, Pressure high".
    QStringList spoken;
    if (!m_props.title.isEmpty())
        spoken << m_props.title;
    if (const QString s = statusSpoken(); !s.isEmpty())
        spoken << s;
    if (m_props.note && !m_props.note->isEmpty())
        spoken << *m_props.note;
    h->setAccessibleName(spoken.join(QStringLiteral(", ")));
    h->m_titleTip->setToolTip(m_props.title);

    const GroupStatus st = status();
    const GroupStatusElement element = statusElement();
    if (element == GroupStatusElement::pill) {
        if (!h->pill) {
            h->pill = new StatusPill(st.text, statusColor(st.tone, colors()), h);
            h->pill->setEmphasis(StatusEmphasis::calm);
            // Hovering and clicking over the pill must reach the header beneath it, which is the
            // button.
            h->pill->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->pill->setObjectName(QStringLiteral("group-status-pill"));
        }
        // Set on each run, not just at creation, because both the status and the theme's colours
        // may have changed.
        h->pill->setText(st.text);
        h->pill->setColor(statusColor(st.tone, colors()));
        h->pill->setSemanticLabel(QStringLiteral("Group status: ") + st.spoken);
        h->pill->show();
    } else if (h->pill) {
        h->pill->deleteLater();
        // Cleared at once although the widget dies later, since layoutAt takes a non-null pointer
        // to mean that the pill sets the status size.
        h->pill = nullptr;
    }
    // Emptied for the other elements, or the header would paint the chip beneath the pill.
    h->chip = element == GroupStatusElement::chip ? m_props.health.chipText() : QString();
    h->chipColor = m_props.health.alarms > 0 ? colors().alarmText : colors().warningText;

    if (QWidget *body = m_body) {
        if (body->parent() != this) {
            body->setParent(this);
            applyBodyOpacity();
        }
        // Needed after adoption too, as changing a widget's parent hides it.
        body->setVisible(m_expanded);
    }
    updateGeometry();
    relayout();
    update();
}

void SystemGroup::applyBodyOpacity()
{
    QWidget *body = m_body;
    if (!body)
        return;
    // The effect is there only while the body fades in.
    setFadeOpacity(body, m_parts->bodyFade->value());
}

void SystemGroup::appearanceChanged()
{
    // The pill and chip colours are copies taken from the theme, so they must be fetched again;
    // the new styles also change the widths.
    rebuild();
    ThemedWidget::appearanceChanged();
}

// Not const because it fills the width caches. With unchanged texts, styles and scale it costs no
// new measuring, which matters as layouts ask for heights often.
GroupHeaderMeasures SystemGroup::measures()
{
    const double k = TextScale::of(this);
    GroupHeaderMeasures m;
    m.unit = spacing().xs;
    const TextStyle titleStyle = m_props.titleStyle.value_or(typography().titleSmall);
    // A title style set in the props is measured at scale 1, the same scale layoutAt draws it
    // with; the two must agree or the title would break where the rules expect it to fit.
    m.title = m_parts->titleWidth.of(titleStyle, m_props.title, m_props.titleStyle ? 1.0 : k);
    switch (statusElement()) {
    case GroupStatusElement::pill:
        m.hasStatus = true;
        // For the pill this width only steers the line breaks; layoutAt places it by its own size
        // hint. A text 50 wide with a unit of 4 counts as 62.
        m.status = m_parts->statusWidth.of(typography().labelStrong, status().text, k) + 3 * m.unit;
        break;
    case GroupStatusElement::chip:
        m.hasStatus = true;
        m.status = m_parts->statusWidth.of(typography().pill, m_props.health.chipText(), k);
        break;
    case GroupStatusElement::none:
        break;
    }
    // An empty note stays unset, so it gets neither a line nor the gap above it.
    if (m_props.note && !m_props.note->isEmpty())
        m.note = m_parts->noteWidth.of(typography().meta, *m_props.note, k);
    m.hasChevron = m_props.collapsible;
    return m;
}

// Walks down the card adding up heights: padding, header, gap, body, padding. With padding 12, a
// header of 44, a gap of 8 and a body of 100 the result is 176. With apply false no widget is
// moved and no layout is stored, just the width caches may change, so it can answer height queries
// at widths the card does not have.
int SystemGroup::layoutAt(int width, bool apply)
{
    const double pad = spacing().md;
    const double u = spacing().xs;
    // A card narrower than its padding gets an inner width of 0, not a negative one.
    const double innerW = std::max(0.0, width - 2 * pad);
    double y = pad;
    SystemGroupHeader *h = m_parts->header;
    SystemGroupHeader::Geometry g;
    if (hasHeader()) {
        auto *self = const_cast<SystemGroup *>(this);
        const GroupHeaderMeasures m = self->measures();
        const GroupHeaderLayout layout = groupHeaderLayoutFor(innerW, m);
        const double k = TextScale::of(this);
        const TextStyle titleStyle = m_props.titleStyle.value_or(typography().titleSmall);
        PaintedText title(titleStyle, m_props.title,
                          {kTitleMaxLines, m_props.titleStyle ? 1.0 : k, false, true});
        PaintedText note(typography().meta, m_props.note.value_or(QString()),
                         {kNoteMaxLines, k, false, true});
        // These two gaps repeat the sums in groupHeaderLayoutFor and must change together with
        // them, or parts would overlap on a line judged wide enough.
        const double c = m.hasChevron ? u + kGroupChevronSize : 0;
        const double d = m.hasStatus ? 2 * u : 0;
        const QSizeF pillSize =
            h->pill ? QSizeF(h->pill->sizeHint()) : QSizeF(m.status, textHeight(typography().pill, k));
        const double statusH = m.hasStatus ? pillSize.height() : 0;
        // Capped so that a status wider than the card cannot run past the right edge.
        const double statusW = m.hasStatus ? std::min(pillSize.width(), innerW) : 0;
        // A collapsible header is pressed as a button, so its first line is never lower than the
        // smallest tap target.
        const double minLine = m_props.collapsible ? spacing().minTapTarget : 0;

        if (layout.noteOnFirstLine) {
            // Everything on one line: the title at its natural width, the note takes the rest.
            title.layout(m.title + 1);
            // With an inner width of 300, title 100, status 60, a unit of 4 and a chevron, the
            // note gets 300 - 100 - 8 - 60 - 8 - 20 = 104.
            const double noteW = std::max(0.0, innerW - m.title - d - statusW - 2 * u - c);
            note.layout(noteW);
            const double lineH =
                std::max({title.height(), statusH, note.height(), m.hasChevron ? kGroupChevronSize : 0, minLine});
            double x = 0;
            g.title = QRectF(x, (lineH - title.height()) / 2, m.title, title.height());
            x += m.title + d;
            g.status = QRectF(x, (lineH - statusH) / 2, statusW, statusH);
            // Without a status its gap and width are both 0, so the note follows the title after
            // two units.
            x += statusW + 2 * u;
            g.note = QRectF(x, (lineH - note.height()) / 2, noteW, note.height());
            if (m.hasChevron)
                g.chevron =
                    QRectF(innerW - kGroupChevronSize, (lineH - kGroupChevronSize) / 2, kGroupChevronSize, kGroupChevronSize);
            g.height = lineH;
        } else {
            const bool beside = m.hasStatus && layout.statusBesideTitle;
            // The title takes all the room left, which pushes the status to the right. For an
            // inner width of 200, a status of 60 and a chevron it gets 200 - 68 - 20 = 112; the
            // status then spans 120 to 180 and the chevron starts at 184.
            const double titleW = std::max(0.0, innerW - (beside ? d + statusW : 0) - c);
            title.layout(titleW);
            // An empty title must not add a text line's height; its rectangle is then empty and is
            // not painted.
            const double titleH = m_props.title.isEmpty() ? 0 : title.height();
            const double lineH =
                std::max({titleH, beside ? statusH : 0, m.hasChevron ? kGroupChevronSize : 0, minLine});
            g.title = QRectF(0, (lineH - titleH) / 2, titleW, titleH);
            if (beside)
                g.status = QRectF(titleW + d, (lineH - statusH) / 2, statusW, statusH);
            if (m.hasChevron)
                g.chevron =
                    QRectF(innerW - kGroupChevronSize, (lineH - kGroupChevronSize) / 2, kGroupChevronSize, kGroupChevronSize);
            // Running bottom edge of the header. A status or note below adds one unit and its own
            // height: 44 + 4 + 20 + 4 + 16 = 88 for both.
            double hy = lineH;
            if (m.hasStatus && !beside) {
                hy += u;
                g.status = QRectF(0, hy, statusW, statusH);
                hy += statusH;
            }
            if (m.note) {
                note.layout(innerW);
                hy += u;
                g.note = QRectF(0, hy, innerW, note.height());
                hy += note.height();
            }
            g.height = hy;
        }
        if (apply) {
            m_layout = layout;
            h->titleText = std::move(title);
            h->noteText = std::move(note);
            h->geometry = g;
            // Widened to whole pixels, so a fractional size does not clip the texts. The header
            // sits in card coordinates, while the title tip and the pill are its children and take
            // the rectangles as they are.
            h->setGeometry(QRectF(pad, y, innerW, g.height).toAlignedRect());
            h->m_titleTip->place(g.title);
            if (h->pill)
                h->pill->setGeometry(g.status.toAlignedRect());
        }
        y += g.height;
    }
    // A shut body adds neither its height nor the gap above it.
    if (QWidget *body = m_body; body && m_expanded) {
        if (hasHeader())
            y += spacing().sm;
        // Cut down to a whole pixel, so the body does not reach into the right padding.
        const int bw = int(innerW);
        const int bh =
            std::max(heightAtWidth(body, bw),
                     body->minimumHeight());
        if (apply)
            body->setGeometry(int(pad), int(std::round(y)), bw, std::max(0, bh));
        y += std::max(0, bh);
    }
    y += pad;
    // Rounded up, so that a fraction of a pixel does not cut off the bottom.
    return int(std::ceil(y));
}

void SystemGroup::relayout()
{
    // Before the card has a width there is nothing to place; the first resize does it.
    if (width() > 0)
        layoutAt(width(), true);
}

int SystemGroup::heightForWidth(int width) const
{
    // The cast is needed for the width caches; with apply false the card's visible state stays as
    // it is.
    return const_cast<SystemGroup *>(this)->layoutAt(width, false);
}

QSize SystemGroup::sizeHint() const
{
    // The body counts even while shut, so toggling does not change the preferred width. A body
    // hint of 200 gives 320 and one of 500 gives 500, each plus the padding on both sides.
    int w = 0;
    if (m_body)
        w = m_body->sizeHint().width();
    w = std::max(w, 320) + int(2 * voSpacing(this).md);
    return QSize(w, heightForWidth(w));
}

QSize SystemGroup::minimumSizeHint() const
{
    // The width may shrink to nothing, but the height must hold the content at the present width;
    // 1 stands in until the card has been given one.
    return QSize(0, heightForWidth(std::max(width(), 1)));
}

void SystemGroup::resizeEvent(QResizeEvent *e)
{
    ThemedWidget::resizeEvent(e);
    relayout();
}

void SystemGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    QColor border = c.hairline;
    double borderWidth = elevation().hairlineWidth;
    // Healthy groups get the thicker border too, in the hairline colour, so the thickness does not
    // jump when the level changes.
    if (m_props.healthBorder) {
        borderWidth = elevation().borderWidth;
        switch (m_props.health.level()) {
        case HealthLevel::alarm:
            border = c.alarm;
            break;
        case HealthLevel::warning:
            border = c.warning;
            break;
        default:
            break;
        }
    }
    const double radius = elevation().radiusSurface;
    paintRoundedBox(p, QRectF(rect()), radius, c.surface, border, borderWidth);
    // Goes on after the box, whose fill would cover it.
    paintTopHighlight(p, QSizeF(size()), radius, effects());
}

} // namespace vo::overview

#include "moc_system_group.cpp"
