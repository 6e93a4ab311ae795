/*
 * Offers the appearance modes as cells that each hold a miniature painted scene, a label, an
 * optional caption and a check mark, in one, two or four columns. The picker measures the widest
 * texts, derives width limits from them, picks the column count and asks each cell's layoutAt()
 * for its height; its resizeEvent() then hands the cells their form and rectangles. The cells
 * paint from the same layoutAt(), so measured and drawn positions agree. Activating a cell only
 * reports its mode; the selection changes when setSelected() is called.
 */
#include "app/design_system/components/controls/solvane_theme_picker.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vo {

// Adds up the narrowest cell that shows its texts: L is the widest label, C the widest whole
// caption, K the widest caption word, as captions may wrap in the side-by-side form. With u = 4, b
// = 1, L = 60, C = 90 and K = 50, verticalMin is 137, horizontalChrome 107 and horizontalMin 147,
// which leaves 40 for the preview. The sums mirror the widths in layoutAt(), plus a spare pixel:
// change both together.
ThemePickerMetrics themePickerMetrics(double u, double b, double L, double C, double K)
{
    ThemePickerMetrics m;
    m.u = u;
    m.gap = 2 * u;
    m.verticalMin = 2 * 2 * u + 2 * b + std::max(L, C) + 2 * u + 5 * u + 1;
    m.horizontalChrome = 2 * 1.5 * u + 2 * b + 1.5 * u + std::max(L, K) + 1.5 * u + 5 * u + 1;
    m.horizontalMin = m.horizontalChrome + 10 * u;
    return m;
}

// Returns only divisors of 4, which place() needs to fill whole rows. With the example numbers of
// themePickerMetrics() the steps are at 572 and 302 pixels; an infinite width gives 4.
int themePickerColumns(double width, const ThemePickerMetrics &m)
{
    if (!std::isfinite(width) || width >= 4 * m.verticalMin + 3 * m.gap)
        return 4;
    if (width >= 2 * m.horizontalMin + m.gap)
        return 2;
    return 1;
}

QSizeF themePickerHorizontalPreview(double cellWidth, const ThemePickerMetrics &m)
{
    const double w = std::isfinite(cellWidth) ? std::clamp(cellWidth - m.horizontalChrome, 10 * m.u, 16 * m.u)
                                              : 16 * m.u;
    return QSizeF(w, std::max(w * 11 / 16, 8 * m.u));
}

// Lays the scene out on a grid of 160 by 100 units stretched to the area. Radii use the smaller
// scale r so that the rings stay round: an area of 80 by 55 gives xu = 0.5, yu = 0.55 and r = 0.5.
// The colours are those passed in, not the current theme's.
void paintMiniatureScene(QPainter &p, const QRectF &a, const VorantisColors &c, bool signalGlow)
{
    const double xu = a.width() / 160;
    const double yu = a.height() / 100;
    const double r = std::min(xu, yu);
    auto R = [&](double x, double y, double w, double h) { return QRectF(a.left() + x * xu, a.top() + y * yu, w * xu, h * yu); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(a, c.background);
    p.fillRect(R(0, 0, 160, 14), c.canvas);
    p.fillRect(R(0, 14, 26, 86), c.canvas);
    p.setPen(QPen(c.hairline, 1));
    p.drawLine(QPointF(a.left(), a.top() + 14 * yu), QPointF(a.right(), a.top() + 14 * yu));
    p.drawLine(QPointF(a.left() + 26 * xu, a.top() + 14 * yu), QPointF(a.left() + 26 * xu, a.bottom()));
    paintRoundedBox(p, R(6, 5, 22, 4), 2 * r, c.brand);
    p.fillRect(R(0, 34, 3, 10), c.accent);
    for (const QRectF &card : {R(34, 22, 118, 34), R(34, 62, 56, 30), R(96, 62, 56, 30)})
        paintRoundedBox(p, card, 4 * r, c.surface, c.border, 1);
    KardelLinePainter line;
    line.amplitude = 0.6;
    line.cycles = 1.4;
    line.color = c.signal;
    line.glow = signalGlow ? std::clamp(3 * r, 1.0, 3.0) : 0;
    const QRectF lineArea = R(40, 26, 106, 26);
    p.save();
    p.translate(lineArea.topLeft());
    line.paint(p, lineArea.size());
    p.restore();
    for (double x0 : {34.0, 96.0}) {
        const double ring = 6 * r;
        const QPointF centre(a.left() + (x0 + 14) * xu, a.top() + 77 * yu);
        p.setPen(QPen(c.ok, std::clamp(2 * r, 1.0, 2.0)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, ring, ring);
        paintRoundedBox(p, R(x0 + 26, 72, 22, 4), 2 * r, c.textSecondary);
        paintRoundedBox(p, R(x0 + 26, 80, 14, 3), 1.5 * r, c.textTertiary);
    }
    p.restore();
}

// Each mode is shown in its own palette, whatever theme is active. The system mode paints the
// light scene whole and the dark one over its left part; the seam leans from 0.6 of the width at
// the top to 0.4 at the bottom, so from 60 to 40 on a width of 100.
void paintThemePreview(QPainter &p, const QRectF &area, AppearanceMode mode, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    auto glowOf = [](AppearanceMode m) { return vorantisTheme(m)->effects->signalEmphasis.glow.has_value(); };
    if (mode != AppearanceMode::system) {
        paintMiniatureScene(p, area, VorantisColors::forAppearance(mode), glowOf(mode));
    } else {
        paintMiniatureScene(p, area, VorantisColors::light(), glowOf(AppearanceMode::light));
        const double W = area.width();
        const double H = area.height();
        QPainterPath wedge;
        wedge.moveTo(area.topLeft());
        wedge.lineTo(area.left() + 0.6 * W, area.top());
        wedge.lineTo(area.left() + 0.4 * W, area.top() + H);
        wedge.lineTo(area.left(), area.top() + H);
        wedge.closeSubpath();
        p.save();
        // Intersecting keeps the rounded corners set above; replacing the clip would let the dark
        // scene fill them.
        p.setClipPath(wedge, Qt::IntersectClip);
        paintMiniatureScene(p, area, VorantisColors::dark(), glowOf(AppearanceMode::dark));
        p.restore();
        // The seam between the two halves is the light palette's border.
        p.setPen(QPen(VorantisColors::light().border, 1));
        p.drawLine(QPointF(area.left() + 0.6 * W, area.top()), QPointF(area.left() + 0.4 * W, area.top() + H));
    }
    p.restore();
}

// The order here is the order of the cells on screen, and place() works with exactly four entries.
// The list is built once, so the returned reference stays valid.
const QList<ThemeCellInfo> &themeCells()
{
    static const QList<ThemeCellInfo> cells = {
        {AppearanceMode::dark, QStringLiteral("Dark"), QStringLiteral("Dark"), {}},
        {AppearanceMode::light, QStringLiteral("Light"), QStringLiteral("Light"), {}},
        {AppearanceMode::system, QStringLiteral("Auto"), QStringLiteral("Auto"), QStringLiteral("Follows device")},
        {AppearanceMode::highContrast, QStringLiteral("Hi-Con"), QStringLiteral("High contrast"),
         QStringLiteral("High contrast")},
    };
    return cells;
}

// Shared by measuring and painting: a different weight in one of them would upset the width
// limits.
static TextStyle pickerLabelStyle(const VorantisTypography &t) { return t.label.withWeight(600); }

SolvaneThemeCell::SolvaneThemeCell(const ThemeCellInfo &info, QWidget *parent)
    : SolvaneControl(parent), m_info(info), m_anim([this] { update(); }),
      m_check(new KeyedPart(QStringLiteral("solvane-theme-check-") + appearanceModeName(info.mode), this))
{
    const QString mode = QString::fromLatin1(appearanceModeName(info.mode));
    setObjectName(QStringLiteral("solvane-theme-cell-") + mode);
    if (info.mode != AppearanceMode::system)
        m_ground = new KeyedPart(QStringLiteral("solvane-theme-ground-") + mode, this);
    setAccessibleName(info.accessibleLabel);
    setAccessibleSelected(this, false);
    setRingRadius(voElevation(this).radiusControl);
    m_check->hide();
}

// The check part and the accessible state switch at once; only the cell's tint and outline fade
// with m_anim.
void SolvaneThemeCell::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleSelected(this, selected);
    m_check->setVisible(selected);
    m_anim.animateTo(selected ? 1 : 0, voMotion(this).fast);
}

// Lays the parts out directly, as a change of form without a change of size brings no resize
// event.
void SolvaneThemeCell::setVertical(bool vertical)
{
    m_vertical = vertical;
    resizeEvent(nullptr);
    update();
}

void SolvaneThemeCell::setPreviewSize(const QSizeF &size)
{
    m_preview = size;
    resizeEvent(nullptr);
    update();
}

// Both measures and places. The returned height is the cell's natural one; a negative argument
// places the parts within that, any other within the given height, which may be larger because
// cells in a row share the tallest one's height.
SolvaneThemeCell::Geometry SolvaneThemeCell::layoutAt(double width, bool vertical, const QSizeF &preview,
                                                      double height) const
{
    // Padding and gaps are 2u in the four-column form and 1.5u otherwise,
    // inside the outline; the check mark is 5u across.
    const double u = spacing().xs;
    const double b = elevation().borderWidth;
    const double pad = vertical ? 2 * u : 1.5 * u;
    const double check = 5 * u;
    const double inner = std::max(0.0, width - 2 * b - 2 * pad);
    const QSizeF pv = vertical ? QSizeF(inner, inner / 1.6) : preview;
    // A vertical cell of 137 with u = 4 and b = 1 has an inner width of 119 and leaves 119 - 8 -
    // 20 = 91 for the texts, so a caption of 90 stays on one line.
    const double textW = std::max(0.0, vertical ? inner - pad - check : inner - pv.width() - 2 * pad - check);
    const double scale = TextScale::of(this);
    Geometry g;
    g.label = textHeight(pickerLabelStyle(typography()), scale);
    g.caption = 0;
    if (!m_info.caption.isEmpty()) {
        // The caption wraps at spaces when the cell is narrow.
        PaintedText caption = PaintedText::forWidget(this, typography().caption, m_info.caption);
        caption.layout(textW);
        g.caption = caption.height();
    }
    const double texts = g.label + (m_info.caption.isEmpty() ? 0 : u / 2 + g.caption);
    const double row = std::max(texts, check);
    const double top = b + 2 * u;
    g.height = std::max(spacing().minTapTarget,
                        2 * top + (vertical ? pv.height() + 2 * u + row : std::max(row, pv.height())));
    const double h = height < 0 ? g.height : height;
    const double left = b + pad;
    if (vertical) {
        g.preview = QRectF(left, top, pv.width(), pv.height());
        const double rowTop = g.preview.bottom() + 2 * u;
        // In the vertical form extra height goes to the row below the preview, where texts and
        // check mark are centred.
        const double rowH = std::max(0.0, h - top - rowTop);
        g.texts = QRectF(left, rowTop + (rowH - texts) / 2, textW, texts);
        g.check = QRectF(width - left - check, rowTop + (rowH - check) / 2, check, check);
    } else {
        g.preview = QRectF(left, (h - pv.height()) / 2, pv.width(), pv.height());
        g.texts = QRectF(g.preview.right() + pad, (h - texts) / 2, textW, texts);
        g.check = QRectF(width - left - check, (h - check) / 2, check, check);
    }
    return g;
}

void SolvaneThemeCell::resizeEvent(QResizeEvent *)
{
    const Geometry g = layoutAt(width(), m_vertical, m_preview, height());
    m_check->place(g.check);
    if (m_ground)
        m_ground->place(g.preview);
}

void SolvaneThemeCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &c = colors();
    const auto &e = elevation();
    const double u = spacing().xs;
    const double t = m_anim.value();
    paintRoundedBox(p, QRectF(rect()), e.radiusControl, withAlpha(c.accent, 0.16 * t),
                    mixColor(c.hairline, c.accent, t), e.borderWidth);
    const Geometry g = layoutAt(width(), m_vertical, m_preview, height());
    paintThemePreview(p, g.preview, m_info.mode, e.radiusChip);
    const double scale = TextScale::of(this);
    paintTextLine(p, QRectF(g.texts.left(), g.texts.top(), g.texts.width(), g.label), pickerLabelStyle(typography()),
                  m_info.label, c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    if (!m_info.caption.isEmpty()) {
        PaintedText caption = PaintedText::forWidget(this, typography().caption, m_info.caption);
        caption.layout(g.texts.width());
        caption.paint(p, QPointF(g.texts.left(), g.texts.top() + g.label + u / 2), c.textSecondary);
    }
    const QRectF check = g.check;

    // Check mark: filled when selected (textPrimary with surface in high contrast).
    const bool flat = hasFlatEffects(effects());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(flat ? c.textPrimary : c.accent);
        p.drawEllipse(check);
        const double icon = 3.5 * u;
        icons::paintIcon(p, QRectF(check.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), icons::check,
                         icon, flat ? c.surface : c.onAccent);
    } else {
        const double b = e.borderWidth;
        p.setPen(QPen(c.border, b));
        p.setBrush(Qt::NoBrush);
        // Drawn in by half the pen's width, so that the stroke's outer edge meets the outline of
        // the filled mark.
        p.drawEllipse(check.adjusted(b / 2, b / 2, -b / 2, -b / 2));
    }
}

SolvaneThemePicker::SolvaneThemePicker(AppearanceMode selected, QWidget *parent)
    : ThemedWidget(parent), m_selected(selected)
{
    setObjectName(QStringLiteral("solvane-theme-picker"));
    setAccessibleRole(this, QAccessible::Grouping);
    moveFocusWithArrows(this);
    useHeightForWidth(this);
    for (const auto &info : themeCells()) {
        auto *cell = new SolvaneThemeCell(info, this);
        const AppearanceMode mode = info.mode;
        cell->setOnActivate([this, mode] {
            if (m_onChanged)
                m_onChanged(mode);
        });
        cell->setSelected(mode == selected);
        m_cells.push_back(cell);
    }
}

// Does not call m_onChanged, so the owner can call this from that callback without a loop.
void SolvaneThemePicker::setSelected(AppearanceMode mode)
{
    m_selected = mode;
    for (auto *cell : m_cells)
        cell->setSelected(cell->mode() == mode);
}

ThemePickerMetrics SolvaneThemePicker::metrics() const
{
    const double scale = TextScale::of(this);
    double L = 0, C = 0, K = 0;
    for (const auto &info : themeCells()) {
        L = std::max(L, textWidth(pickerLabelStyle(typography()), info.label, scale));
        if (info.caption.isEmpty())
            continue;
        C = std::max(C, textWidth(typography().caption, info.caption, scale));
        for (const QString &word : info.caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            K = std::max(K, textWidth(typography().caption, word, scale));
    }
    return themePickerMetrics(spacing().xs, elevation().borderWidth, L, C, K);
}

// Gives a row's cells the height of the tallest, in two passes, as it is known only after
// measuring them all. At 400 pixels with 2 columns and a gap of 8 a cell is 196 wide.
SolvaneThemePicker::Placement SolvaneThemePicker::place(double width) const
{
    const ThemePickerMetrics m = metrics();
    Placement pl;
    pl.columns = themePickerColumns(width, m);
    const int n = pl.columns;
    pl.cellWidth = (width - (n - 1) * m.gap) / n;
    // Left empty for four columns, where layoutAt() works out the preview from the cell's width.
    pl.preview = n == 4 ? QSizeF() : themePickerHorizontalPreview(pl.cellWidth, m);
    const int rows = 4 / n;
    double y = 0;
    for (int r = 0; r < rows; ++r) {
        double rowH = 0;
        for (int i = r * n; i < (r + 1) * n; ++i)
            rowH = std::max(rowH, m_cells[i]->layoutAt(pl.cellWidth, n == 4, pl.preview).height);
        for (int i = r * n; i < (r + 1) * n; ++i)
            pl.cells.push_back(QRectF((i % n) * (pl.cellWidth + m.gap), y, pl.cellWidth, rowH));
        y += rowH + (r < rows - 1 ? m.gap : 0);
    }
    pl.height = y;
    return pl;
}

int SolvaneThemePicker::heightForWidth(int width) const { return int(std::ceil(place(width).height)); }

// Asks for the four-column form: w is never below that limit in themePickerColumns(). With u = 4
// and verticalMin = 137, 137 beats 120 and w is 572.
QSize SolvaneThemePicker::sizeHint() const
{
    const ThemePickerMetrics m = metrics();
    const double w = 4 * std::max(m.verticalMin, 30 * m.u) + 3 * m.gap;
    return sizeAtWidth(this, int(std::ceil(w)));
}

void SolvaneThemePicker::resizeEvent(QResizeEvent *)
{
    const Placement pl = place(width());
    m_columns = pl.columns;
    // Layouts that ignore height-for-width still give the cells their room.
    if (std::abs(height() - std::ceil(pl.height)) >= 1)
        setMinimumHeight(int(std::ceil(pl.height)));
    for (int i = 0; i < m_cells.size(); ++i) {
        // Form and preview come before the geometry, so that a resize lays the cell out in its new
        // form.
        m_cells[i]->setVertical(pl.columns == 4);
        m_cells[i]->setPreviewSize(pl.preview);
        m_cells[i]->setGeometry(pl.cells[i].toAlignedRect());
    }
}

} // namespace vo

#include "moc_solvane_theme_picker.cpp"
