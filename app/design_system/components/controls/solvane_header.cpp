/*
 * Lays out and paints a top bar of lockup, divider, site block, trailing controls and status.
 * Every setter that can change a slot's width ends in resizeEvent(nullptr), which gathers the
 * slots' size hints, lets layoutHeaderRow share out the width, and places each widget centred in
 * height. layoutHeaderRow is plain arithmetic without widgets. The site block fades from the old
 * name to the new one and acts as a button only while a switch callback is set.
 */
#include "app/design_system/components/controls/solvane_header.h"

#include "app/design_system/art/accessible_image.h"
#include "app/design_system/art/svg_art.h"
#include "app/design_system/art/vorantis_mark.h"
#include "app/design_system/components/controls/solvane_focus_ring.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace vo {
namespace {

constexpr double kChip = 24;
constexpr double kSwitchGlyph = 18;

class LockupDivider : public ThemedWidget {
public:
    explicit LockupDivider(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("solvane-header-divider"));
        hideFromAccessibility(this);
        setFixedSize(int(elevation().hairlineWidth), int(spacing().headerDividerHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().hairline);
    }
};

} // namespace

HeaderLockup::HeaderLockup(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("solvane-header-lockup"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    art::markAsImage(this, QStringLiteral("Vorantis"));
}

void HeaderLockup::setMarkOnly(bool markOnly)
{
    if (m_markOnly == markOnly)
        return;
    m_markOnly = markOnly;
    updateGeometry();
    update();
}

bool HeaderLockup::darkScheme() const
{
    const ThemePtr theme = themeOf(this);
    // Without a theme the dark scheme is assumed.
    return theme ? theme->isDark : true;
}

QString HeaderLockup::picturePath() const
{
    return m_markOnly ? vorantisMarkPath() : vorantisLockupPath(darkScheme());
}

QSize HeaderLockup::sizeHint() const
{
    // The mark stands 26 high, the full lockup 24, each at its own aspect.
    const double height = m_markOnly ? 26 : 24;
    QSvgRenderer *r = art::renderer(picturePath());
    const QSizeF picture = r && !r->defaultSize().isEmpty() ? QSizeF(r->defaultSize()) : QSizeF(1, 1);
    // The width follows the picture's aspect: a full lockup of 120 by 30 gives 24 * 120 / 30 = 96.
    // A picture that is missing or has no size counts as square, which avoids a division by zero.
    return QSize(int(std::ceil(height * picture.width() / picture.height())), int(height));
}

void HeaderLockup::appearanceChanged()
{
    // The light and dark lockups may differ in width.
    updateGeometry();
    ThemedWidget::appearanceChanged();
}

void HeaderLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    art::paint(p, QRectF(rect()), picturePath(), std::nullopt);
}

// Shares out the row from both ends; the site block gets what is left between. Take lockup 120,
// divider 1, trailing 100, site 200, status 150 with minimum 80, and gaps 8 and 16. At width 1000
// the site starts at 137 and both keep their natural widths. At width 500 the site shrinks to 159
// and the status to 80.
HeaderRowLayout layoutHeaderRow(const HeaderRowInput &in)
{
    HeaderRowLayout out;
    const double W = in.width;
    const double Lw = in.lockup.value_or(0);
    const double Dw = in.divider.value_or(0);
    const double Tw = in.trailing.value_or(0);
    // Room kept at the right besides the status itself: an absent slot takes its gap with it.
    const double R = (in.trailing ? Tw + in.gap : 0) + (in.statusNatural ? in.statusGap : 0);
    const double Smin = in.statusNatural ? in.statusMin : 0;
    // Both gaps count even when the lockup or divider is absent.
    const double X = Lw + in.gap + Dw + in.gap;
    out.clientX = X;
    // The status's minimum is set aside first, so the site can take the room between that minimum
    // and the status's natural width.
    out.clientWidth = std::min(in.clientNatural, std::max(0.0, W - X - R - Smin));
    out.statusWidth = in.statusNatural ? std::min(*in.statusNatural, std::max(0.0, W - X - out.clientWidth - R)) : 0;
    out.lockupX = 0;
    out.dividerX = Lw + in.gap;
    out.statusX = W - out.statusWidth;
    // The trailing block ends one status gap before the status, or at the row's end without one.
    // In the example at width 500 that is 404, so it starts at 304, 8 after the site's end.
    const double trailingEnd = in.statusNatural ? W - out.statusWidth - in.statusGap : W;
    out.trailingX = trailingEnd - Tw;
    return out;
}

bool headerShowsMarkOnly(bool compact, double innerWidth)
{
    if (compact)
        return true;
    // A width that is not a number shows the full lockup, as does exactly 960.
    return !std::isnan(innerWidth) && innerWidth < 960;
}

// The first letters of the first two words in capitals: "north harbour site" gives "NH", a single
// word gives one letter, and a blank name gives an empty string.
QString SolvaneHeader::monogramOf(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, parts.size()); ++i)
        out += parts[i].left(1).toUpper();
    return out;
}

// The fade starts at its end value 1, so the current name is fully visible before any change.
SolvaneHeaderClient::SolvaneHeaderClient(QWidget *parent) : SolvaneControl(parent), m_fade([this] { update(); }, 1)
{
    setObjectName(QStringLiteral("solvane-header-client"));
    setRingRadius(voElevation(this).radiusControl);
}

void SolvaneHeaderClient::setSite(const QString &name, bool canSwitch)
{
    // The fade runs for a new name only; a change of canSwitch alone leaves it untouched. A second
    // change during a fade makes the half-faded name the previous one and starts again from 0.
    if (name != m_name) {
        m_previous = m_name;
        m_name = name;
        m_fade.jumpTo(0);
        m_fade.animateTo(1, voMotion(this).fade, QEasingCurve(QEasingCurve::InOutCubic));
    }
    m_canSwitch = canSwitch;
    setAccessibleRole(this, canSwitch ? QAccessible::Button : QAccessible::StaticText);
    setAccessibleName(canSwitch ? QStringLiteral("Switch site. Current site: ") + name : QStringLiteral("Site: ") + name);
    updateGeometry();
    update();
}

double SolvaneHeaderClient::naturalWidth() const
{
    double w = kChip + spacing().sm + textWidth(typography().mono, m_name, TextScale::of(this));
    // The switch glyph, 2 before it and a padding of 6 on both sides add 32. paintRow must reserve
    // the same room, or the name would be cut at its natural width.
    if (m_canSwitch)
        w += 2 + kSwitchGlyph + 2 * 6;
    return w;
}

QSize SolvaneHeaderClient::sizeHint() const
{
    const double h = m_canSwitch ? spacing().minTapTarget : kChip;
    return QSize(int(std::ceil(std::max(naturalWidth(), m_canSwitch ? spacing().minTapTarget : 0.0))),
                 int(std::ceil(h)));
}

void SolvaneHeaderClient::paintRow(QPainter &p, const QString &name, double opacity)
{
    if (opacity <= 0)
        return;
    const auto &c = colors();
    p.save();
    p.setOpacity(opacity);
    const double pad = m_canSwitch ? 6 : 0;
    const double glyphRoom = m_canSwitch ? 2 + kSwitchGlyph : 0;
    const double cy = height() / 2.0;
    const QRectF chip(pad, cy - kChip / 2, kChip, kChip);
    paintRoundedBox(p, chip, elevation().radiusChip, c.surfaceVariant, c.border, elevation().hairlineWidth);
    paintTextLine(p, chip, typography().pill, SolvaneHeader::monogramOf(name), c.textSecondary, Qt::AlignCenter,
                  TextScale::of(this));
    const double x = chip.right() + spacing().sm;
    // Can reach 0 when the row is narrow; the chip keeps its size and the name loses its room.
    const double maxW = std::max(0.0, width() - pad - glyphRoom - x);
    paintTextLine(p, QRectF(x, 0, maxW, height()), typography().mono, name, c.textPrimary,
                  Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    p.restore();
}

void SolvaneHeaderClient::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    if (m_canSwitch && isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        withAlpha(c.textPrimary, isPressed() ? 0.12 : 0.06));
    const double t = m_fade.value();
    // At a value of 0.25 the old name has opacity 0.75 and the new one 0.25. Once the fade ends
    // the old row has opacity 0 and paintRow skips it.
    paintRow(p, m_previous, 1 - t);
    paintRow(p, m_name, t);
    if (m_canSwitch)
        icons::paintIcon(p, QRectF(width() - 6 - kSwitchGlyph, (height() - kSwitchGlyph) / 2, kSwitchGlyph, kSwitchGlyph),
                         icons::chevronDown, kSwitchGlyph, c.textSecondary);
}

SolvaneHeader::SolvaneHeader(QWidget *parent)
    : ThemedWidget(parent), m_lockup(new HeaderLockup(this)), m_divider(new LockupDivider(this)),
      m_client(new SolvaneHeaderClient(this))
{
    setObjectName(QStringLiteral("solvane-header"));
    setAccessibleRole(this, QAccessible::Heading);
    // The rings of the controls in the bar stand out of them: the bar holds them whole.
    acceptFocusRings(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the first fixed height and runs a layout, so the lockup, divider and client must exist
    // by now.
    setCompact(false);
    m_client->setSite(QString(), false);
}

void SolvaneHeader::setSiteName(const QString &name)
{
    m_siteName = name;
    m_client->setSite(name, bool(m_onSwitchSite));
    resizeEvent(nullptr);
}

// Has no early return for an unchanged value: the constructor passes the default and relies on the
// height being set.
void SolvaneHeader::setCompact(bool compact)
{
    m_compact = compact;
    const auto &sp = spacing();
    setFixedHeight(int(compact ? sp.headerHeightCompact : sp.headerHeight));
    resizeEvent(nullptr);
}

void SolvaneHeader::setOnSwitchSite(std::function<void()> onSwitchSite)
{
    m_onSwitchSite = std::move(onSwitchSite);
    m_client->setOnActivate(m_onSwitchSite);
    // The site is set again with the same name so that its role, accessible name and width follow
    // the callback's presence.
    m_client->setSite(m_siteName, bool(m_onSwitchSite));
    resizeEvent(nullptr);
}

void SolvaneHeader::setStatus(QWidget *status)
{
    // The bar owns the status, so the old one is deleted here; null leaves the slot empty.
    delete m_status;
    m_status = status;
    if (status) {
        status->setParent(this);
        status->show();
    }
    resizeEvent(nullptr);
}

void SolvaneHeader::setTrailing(const QList<QWidget *> &trailing)
{
    qDeleteAll(m_trailing);
    m_trailing = trailing;
    // The list's order is the order on screen, from left to right.
    for (auto *w : trailing) {
        w->setParent(this);
        w->show();
    }
    resizeEvent(nullptr);
}

double SolvaneHeader::padding() const { return m_compact ? spacing().gutterCompact : spacing().gutterMedium; }

QSize SolvaneHeader::sizeHint() const
{
    const auto &sp = spacing();
    return QSize(960, int(m_compact ? sp.headerHeightCompact : sp.headerHeight));
}

// Called directly with null whenever a slot changes, so the event must not be read.
void SolvaneHeader::resizeEvent(QResizeEvent *)
{
    const double pad = padding();
    const double line = elevation().hairlineWidth; // the bottom border
    const double W = width() - 2 * pad;
    const double H = height() - line;
    m_markOnly = headerShowsMarkOnly(m_compact, W);
    // Must come before the lockup's size hint is read below, since the hint depends on it.
    m_lockup->setMarkOnly(m_markOnly);
    QWidget *lockup = m_lockup;
    const auto &s = spacing();
    HeaderRowInput in;
    in.width = W;
    in.lockup = lockup->sizeHint().width();
    in.divider = line;
    double tw = 0;
    // The gap is added before every control but the first: widths 32 and 40 with a gap of 8 give
    // 80.
    for (int i = 0; i < m_trailing.size(); ++i)
        tw += m_trailing[i]->sizeHint().width() + (i ? s.sm : 0);
    // Left unset without controls, so that layoutHeaderRow drops the gap too.
    if (!m_trailing.isEmpty())
        in.trailing = tw;
    in.clientNatural = m_client->sizeHint().width();
    if (m_status) {
        in.statusNatural = m_status->sizeHint().width();
        // A status without a valid minimum hint counts as rigid: its natural width becomes the
        // minimum.
        in.statusMin = m_status->minimumSizeHint().isValid() ? m_status->minimumSizeHint().width() : *in.statusNatural;
    }
    in.gap = s.sm;
    in.statusGap = s.lg;
    const HeaderRowLayout l = layoutHeaderRow(in);
    // Places a widget at x inside the padding. Its height comes from the size hint, else the
    // minimum height, else the full row, and is capped so it stays above the bottom border.
    auto centre = [&](QWidget *w, double x, double width) {
        const int natural = w->sizeHint().height() > 0 ? w->sizeHint().height()
                            : w->minimumHeight() > 0   ? w->minimumHeight()
                                                       : int(H);
        const int h = std::min<int>(int(H), natural);
        w->setGeometry(int(std::round(pad + x)), int((H - h) / 2), int(std::round(width)), h);
    };
    centre(lockup, l.lockupX, *in.lockup);
    centre(m_divider, l.dividerX, line);
    centre(m_client, l.clientX, l.clientWidth);
    double x = l.trailingX;
    for (auto *w : m_trailing) {
        const double ww = w->sizeHint().width();
        centre(w, x, ww);
        x += ww + s.sm;
    }
    if (m_status)
        centre(m_status, l.statusX, l.statusWidth);
}

bool SolvaneHeader::event(QEvent *e)
{
    // A slot's content changed its width by itself (the freshness label's age
    // grows on its own tick): the row shares its room out again, or the slot
    // keeps the old width and squeezes its content.
    if (e->type() == QEvent::LayoutRequest)
        resizeEvent(nullptr);
    // The base class still handles the event after the new layout.
    return ThemedWidget::event(e);
}

void SolvaneHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
    const double line = elevation().hairlineWidth;
    p.fillRect(QRectF(0, height() - line, width(), line), colors().hairline);
}

} // namespace vo

#include "moc_solvane_header.cpp"
