/*
 * Draws a card with one large figure over an optional sparkline, split into a cached background
 * and a child widget for the changing parts. New content goes through sync(), which refreshes the
 * accessible texts, the flash state and both widgets. At paint time look() turns content and theme
 * into colours, which the card uses for its surface and StatCardContent for figure and line. The
 * child asks the card for its boxes, so figureRect() and sparklineRect() hold the whole layout.
 * The flash must exist before sync() runs, because sync() reaches the child through it.
 */
#include "app/design_system/components/instruments/stat_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/instruments/ignite_flash.h"
#include "app/design_system/components/paint/device_canvas.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/paint/sparkline_raster.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vo {

namespace {

// Also the margin kept free above and below the line in runs(), so the stroke is not cut off at a
// peak or a low.
constexpr double kStatStroke = 1.5;

QColor atOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

int finiteCount(const std::vector<double> &values)
{
    return int(std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
}

} // namespace

// The layout asks this before it gives up room for a line. The limit of two must stay the same as
// in StatSparklinePainter::runs(), or the card would reserve a box that stays blank.
bool hasSparkline(const std::optional<std::vector<double>> &series)
{
    return series && finiteCount(*series) >= 2;
}

bool StatSparklinePainter::shouldRepaint(const StatSparklinePainter &old) const
{
    // The counts are compared first because the loop below indexes both vectors with one index.
    if (line != old.line || fillTop != old.fillTop || values.size() != old.values.size())
        return true;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!(values[i] == old.values[i]))
            return true;
    }
    return false;
}

// Scales the finite values to the box, lowest at the bottom and highest at the top, then thins
// crowded runs. For {1, 3, NaN, 5} in a box 90 wide and 23 high, usable is 20 and the range 4,
// which gives the runs (0, 21.5), (30, 11.5) and (90, 1.5) alone.
std::vector<std::vector<QPointF>> StatSparklinePainter::runs(const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    const size_t n = values.size();
    // Two finite values also mean n is at least 2, so the division by n - 1 below cannot be by
    // zero.
    if (finiteCount(values) < 2 || w <= 0 || h <= 0)
        return {};
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (double v : values) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Zero for a series of equal values, which then takes the flat branch below and runs through
    // the middle of the box instead of dividing by zero.
    const double range = std::abs(hi - lo);
    const double usable = std::clamp(h - 2 * kStatStroke, 0.0, h);
    std::vector<std::vector<QPointF>> out;
    // Starts true so that the first finite value opens a run. A run is opened only when a finite
    // value arrives, so leading or repeated gaps leave no empty runs behind.
    bool broken = true;
    for (size_t j = 0; j < n; ++j) {
        const double v = values[j];
        if (!std::isfinite(v)) {
            broken = true;
            continue;
        }
        // A range that overflows to infinity is as good as flat.
        const double y = range > 0 && std::isfinite(range) ? h - kStatStroke - (v - lo) / range * usable
                                                           : usable / 2 + kStatStroke;
        if (broken)
            out.emplace_back();
        broken = false;
        // The position comes from the index in the whole series, gaps included, so missing samples
        // keep their width on the time axis.
        out.back().emplace_back(double(j) * w / double(n - 1), y);
    }
    // Many samples to a pixel column draw as its first, lowest, highest and last
    // point: the same line, without stroking thousands of hidden segments.
    for (auto &run : out) {
        if (double(run.size()) <= w)
            continue;
        std::vector<QPointF> kept;
        for (size_t i = 0; i < run.size();) {
            // Points share a column when the whole part of x is equal. Since x grows with the
            // index, a column is one unbroken stretch from i up to end.
            const double column = std::floor(run[i].x());
            size_t end = i + 1, lo = i, hi = i;
            for (; end < run.size() && std::floor(run[end].x()) == column; ++end) {
                if (run[end].y() < run[lo].y())
                    lo = end;
                if (run[end].y() > run[hi].y())
                    hi = end;
            }
            // Sorted by index so the line still runs left to right; equal picks are then
            // neighbours and the loop drops them. Heights 5, 9, 2, 4 at indices 10 to 13 give lo
            // 12 and hi 11, so 10, 11, 12, 13 are kept. A column with a single point yields that
            // point once.
            size_t picks[] = {i, std::min(lo, hi), std::max(lo, hi), end - 1};
            for (size_t k = 0; k < 4; ++k)
                if (k == 0 || picks[k] != picks[k - 1])
                    kept.push_back(run[picks[k]]);
            i = end;
        }
        run = std::move(kept);
    }
    return out;
}

void StatSparklinePainter::paint(QPainter &p, const QSizeF &size) const
{
    const auto lines = runs(size);
    if (lines.empty())
        return;
    // The raster is made for the painter's current device transform, so the caller must have moved
    // the painter to the sparkline's corner already. Without a raster, the same runs are drawn as
    // paths below.
    const QTransform device = p.deviceTransform();
    if (auto raster = rasterizeSparkline({.runs = &lines,
                                          .strokeWidth = kStatStroke,
                                          .bottom = size.height(),
                                          .line = line,
                                          .fillTop = fillTop},
                                         device)) {
        drawDevicePixels(p, std::move(raster->image), raster->origin);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, fillTop);
    gradient.setColorAt(1, atOpacity(fillTop, 0));
    QPen pen(line, kStatStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    for (const auto &run : lines) {
        // One point has no segment to stroke and no area to fill.
        if (run.size() < 2)
            continue;
        QPainterPath path(run.front());
        for (size_t i = 1; i < run.size(); ++i)
            path.lineTo(run[i]);
        // The area is a copy, so closing it along the bottom edge does not add the sides and the
        // base to the stroked line.
        QPainterPath area = path;
        area.lineTo(run.back().x(), size.height());
        area.lineTo(run.front().x(), size.height());
        area.closeSubpath();
        p.fillPath(area, gradient);
        p.strokePath(path, pen);
    }
    p.restore();
}

// The figure and sparkline, under the flash overlay.
class StatCardContent : public ThemedWidget {
public:
    explicit StatCardContent(StatCard *card) : ThemedWidget(card), m_card(card)
    {
        setObjectName(QStringLiteral("solvane-stat-card-content"));
        // The card itself announces the label and value; exposing this widget too would give a
        // second element for the same figure.
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const StatCardLook look = m_card->look();
        // The card hands out its boxes in its own coordinates, while this painter starts at the
        // widget's corner.
        const QPointF origin = pos();
        const QRectF figure = m_card->figureRect().translated(-origin);
        const auto &style = typography().figureHero;
        const double scale = TextScale::of(this);
        const QString &value = m_card->content().valueText;
        // Repaints of the same figure (the flash, a hover) keep its laid-out line.
        if (!m_figure || m_figure->text() != value || m_figureStyle != style || m_figureScale != scale) {
            m_figure.emplace(style, value, PaintedText::Options{.maxLines = 1, .textScale = scale});
            m_figure->layout();
            m_figureStyle = style;
            m_figureScale = scale;
        }
        const PaintedText &text = *m_figure;
        // Scaled down, never up, to fit the box; left edge, centred vertically.
        double k = 1;
        // Text without width or height sets no limit and must not be divided by. A line of 300 by
        // 40 in a box of 150 by 60 gets k = 0.5, is drawn 20 high and starts 20 below the top of
        // the box.
        if (text.width() > 0)
            k = std::min(k, figure.width() / text.width());
        if (text.height() > 0)
            k = std::min(k, figure.height() / text.height());
        // On a card narrower than its padding the box has a negative width and so would k; at zero
        // the figure is left out.
        k = std::max(k, 0.0);
        if (k > 0) {
            p.save();
            // Moved before scaling, so the offset is in widget units and is not shrunk by k.
            p.translate(figure.left(), figure.top() + (figure.height() - text.height() * k) / 2);
            p.scale(k, k);
            // The colour is given only when painting, so a change of colour alone keeps the cached
            // layout.
            text.paint(p, QPointF(0, 0), look.figure);
            p.restore();
        }
        const QRectF spark = m_card->sparklineRect().translated(-origin);
        // A box that is not empty implies a series, because sparklineRect() returns an empty one
        // otherwise. That is what allows the optional to be dereferenced here.
        if (!spark.isEmpty()) {
            const StatSparklinePainter painter{*m_card->content().series, look.sparkLine, look.sparkFillTop};
            p.translate(spark.topLeft());
            painter.paint(p, spark.size());
        }
    }

private:
    StatCard *m_card;
    // Kept together with the style and scale it was laid out for; the three must change as one, or
    // a theme or text size change would show the old line.
    std::optional<PaintedText> m_figure;
    TextStyle m_figureStyle;
    double m_figureScale = 1;
};

StatCard::StatCard(Content content, QWidget *parent) : ThemedWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("solvane-stat-card"));
    auto *inner = new StatCardContent(this);
    // Built already in alarm, it does not flash.
    m_flash = new IgniteFlash(inner, look().isRed, elevation().radiusPanel, this);
    sync();
}

void StatCard::setContent(Content content)
{
    m_content = std::move(content);
    sync();
}

// Runs after every change of m_content. It leaves the geometry alone because sizeHint() does not
// depend on the content.
void StatCard::sync()
{
    setAccessibleName(m_content.label.value_or(QString()));
    setAccessibleValue(this, m_content.valueText);
    m_flash->setActive(look().isRed);
    m_flash->child()->update();
    update();
}

// Computed anew on each call from content and theme, so nothing has to be invalidated when the
// theme changes. In background mode the content's own isRed is ignored and flooding decides; a
// recipe that does not flood, as in high contrast, therefore does not ask for the flash.
StatCardLook StatCard::look() const
{
    StatCardLook l;
    const auto &c = colors();
    if (m_content.colorMode == StatColorMode::background) {
        const StatusRecipe r = StatusRecipe::resolve(this, m_content.color);
        l.fill = r.fill;
        l.figure = r.foreground;
        l.border = r.border;
        l.flooded = r.flooded;
        l.isRed = r.flooded;
    } else {
        l.fill = m_content.isRed ? c.alarmTint : c.surface;
        l.figure = m_content.color;
        l.accentBar = BorderSide{m_content.color, elevation().emphasisBorderWidth};
        l.isRed = m_content.isRed;
    }
    // On a flooded card the fill is the status colour itself, so a line in that colour would
    // vanish into it.
    const QColor base = l.flooded ? c.onAccent : m_content.color;
    l.sparkLine = l.flooded ? atOpacity(base, 0.4) : base;
    l.sparkFillTop = atOpacity(base, 0.15);
    return l;
}

QRectF StatCard::figureRect() const
{
    const double h = height();
    const double typeScale = typography().scale;
    const double padX = spacing().md;
    // The vertical padding gives way on a low card to leave 18 scaled units for the figure. At
    // type scale 1 and a height of 40 it is at most 11; below a height of 18 it is zero.
    const double padY = std::max(0.0, std::min(spacing().md, (h - 18 * typeScale) / 2));
    const QRectF inner = QRectF(rect()).adjusted(padX, padY, -padX, -padY);
    if (!hasSparkline(m_content.series))
        return inner;
    const double gap = spacing().xs;
    // Seven parts go to the figure and three to the sparkline, after the gap. An inner height of
    // 104 with a gap of 4 gives 70 and 30.
    const double part = std::max(0.0, inner.height() - gap) / 10;
    return QRectF(inner.left(), inner.top(), inner.width(), 7 * part);
}

QRectF StatCard::sparklineRect() const
{
    if (!hasSparkline(m_content.series))
        return {};
    const QRectF figure = figureRect();
    // Works the part back out of the figure's height, so the 7 here must match the share used in
    // figureRect().
    const double part = figure.height() / 7;
    return QRectF(figure.left(), figure.bottom() + spacing().xs, figure.width(), 3 * part);
}

QSize StatCard::sizeHint() const
{
    return QSize(200,
                 int(std::ceil(2 * spacing().md + textHeight(typography().figureHero, TextScale::of(this)))));
}

void StatCard::resizeEvent(QResizeEvent *)
{
    // The flash is in no layout, so it has to be given the card's size by hand.
    m_flash->setGeometry(rect());
}

namespace {

// The card's surface: the box, its border or accent bar, and the top highlight,
// clipped to the rounded shape.
void paintCardSurface(QPainter &p, const QSize &size, const StatCardLook &l, double radius,
                      const VorantisEffects &effects)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box(QPoint(0, 0), size);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), radius, radius);
    // Keeps the square accent bar inside the rounded corners. The clip stays set on the painter,
    // so callers should draw nothing more with it.
    p.setClipPath(shape);
    paintRoundedBox(p, box, radius, l.fill, l.border ? l.border->color : QColor(),
                    l.border ? l.border->width : 0);
    if (l.accentBar)
        p.fillRect(QRectF(0, 0, l.accentBar->width, size.height()), l.accentBar->color);
    paintTopHighlight(p, size, radius, effects);
}

} // namespace

// The surface as last painted: it changes with the size, the look and the
// theme, not with the figure or the sparkline, so repaints copy it.
struct StatCard::Surface {
    // Holds the inputs of paintCardSurface(). An input added there needs a field here too, or a
    // change of it would leave the old image on screen.
    struct Key {
        QSize size;
        double scale = 0;
        double radius = 0;
        QRgb fill = 0;
        std::optional<QRgb> border;
        double borderWidth = 0;
        std::optional<QRgb> accent;
        double accentWidth = 0;
        std::optional<QRgb> highlight;
        bool operator==(const Key &) const = default;
    };
    Key key;
    QImage image;
};

// Defined here because the unique_ptr needs the complete Surface type to delete it, and the header
// only declares it.
StatCard::~StatCard() = default;

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StatCardLook l = look();
    const double radius = elevation().radiusPanel;
    // A copied image stays sharp only when its pixels land on whole device pixels; otherwise the
    // surface is drawn directly. An empty size cannot make an image.
    if (!onWholeDevicePixels(p) || size().isEmpty()) {
        paintCardSurface(p, size(), l, radius, effects());
        return;
    }
    const double scale = std::round(p.deviceTransform().m11());
    const auto rgba = [](const std::optional<BorderSide> &side) {
        return side ? std::optional<QRgb>(side->color.rgba()) : std::nullopt;
    };
    const auto &top = effects().topHighlight;
    Surface::Key key{size(),
                     scale,
                     radius,
                     l.fill.isValid() ? l.fill.rgba() : 0,
                     rgba(l.border),
                     l.border ? l.border->width : 0,
                     rgba(l.accentBar),
                     l.accentBar ? l.accentBar->width : 0,
                     top ? std::optional<QRgb>(top->rgba()) : std::nullopt};
    if (!m_surface)
        m_surface = std::make_unique<Surface>();
    if (m_surface->image.isNull() || !(m_surface->key == key)) {
        // At a scale of 2, a card of 200 by 100 gets an image of 400 by 200, and the pixel ratio
        // set below lets it be painted in card units.
        QImage image(size() * int(scale), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the area outside the rounded corners is not
        // painted over.
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        {
            // The inner scope ends the painter before the image is moved away from under it.
            QPainter q(&image);
            paintCardSurface(q, size(), l, radius, effects());
        }
        m_surface->image = std::move(image);
        m_surface->key = std::move(key);
    }
    p.drawImage(QPointF(0, 0), m_surface->image);
}

} // namespace vo

#include "moc_stat_card.cpp"
