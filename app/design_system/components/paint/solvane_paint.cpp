/*
 * Paints rounded boxes and single lines of text, and answers text measurements, doing the costly
 * rendering and shaping once and reusing the results. Measurements, shaped lines and corner tiles
 * live in thread-local stores, so lookups need no lock. The text stores pass through `fresh`,
 * which empties one when the shared font counter has moved since that store's last look. The
 * painting functions first try a kept result: `paintRoundedBox` copies corner tiles when the box
 * lies on whole device pixels, and the text functions draw a shaped line when the text is plain,
 * falling back to ordinary painting otherwise.
 */
#include "app/design_system/components/paint/solvane_paint.h"

#include "app/design_system/theme/painted_text.h"
#include "app/domain/entities/inert_text.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace vo {
namespace {

// Layouts measure the same labels over and over (size hints, height for
// width, painting); one-line widths are remembered per thread. A change of the
// installed fonts makes every remembered width stale.
struct TextMeasureKey {
    TextStyle style;
    double scale;
    QString text;
    // Heights and widths share one store, so this flag keeps a style's line height apart from the
    // width of an empty text.
    bool lineHeight = false; // the height of a line rather than the text's width
    bool operator==(const TextMeasureKey &) const = default;
};

size_t qHash(const TextMeasureKey &k, size_t seed = 0)
{
    // Equality compares the whole key, so a field left out of this hash can cost extra collisions
    // but cannot return another key's value.
    return qHashMulti(seed, k.text, k.style.family, k.style.size, k.style.weight, k.style.letterSpacing,
                      k.style.tabularFigures, k.style.slashedZero, k.style.characterVariant5, k.style.opticalSize,
                      k.scale, k.lineHeight);
}

// A hash that reaches this size is emptied whole at its next lookup, not trimmed entry by entry.
constexpr qsizetype kMaxRemembered = 4096;
std::atomic<int> fontGeneration{0};

// A change of the installed fonts makes every kept measurement stale.
void watchInstalledFonts()
{
    // The initialiser of a function's static runs once, even when several threads arrive together,
    // so the signal is connected at most once.
    static const bool watching = [] {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [] { ++fontGeneration; });
        return true;
    }();
    Q_UNUSED(watching);
}

// `kept` (a thread's own store) emptied when the installed fonts changed since
// `generation`, its last look, or when it holds `limit` entries.
template <typename Store> Store &fresh(Store &kept, int &generation, qsizetype limit)
{
    watchInstalledFonts();
    // Read once, so that the value compared is the value stored: a change arriving after this read
    // is noticed at the next call.
    const int now = fontGeneration.load();
    if (generation != now || kept.size() >= limit) {
        kept.clear();
        generation = now;
    }
    return kept;
}

struct BlockKey {
    TextMeasureKey text;
    // Compared exactly: widths of 200 and 200.5 are two entries, even when the text breaks the
    // same way in both.
    double width;
    int maxLines;
    bool elide;
    bool operator==(const BlockKey &) const = default;
};

size_t qHash(const BlockKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.width, k.maxLines, k.elide);
}

QHash<BlockKey, TextBlockSize> &rememberedBlocks()
{
    thread_local QHash<BlockKey, TextBlockSize> blocks;
    thread_local int generation = 0;
    return fresh(blocks, generation, kMaxRemembered);
}

QHash<TextMeasureKey, double> &rememberedWidths()
{
    thread_local QHash<TextMeasureKey, double> widths;
    thread_local int generation = 0;
    return fresh(widths, generation, kMaxRemembered);
}

// A line of text shaped once: its glyphs laid out, and its width.
struct ShapedLine {
    QStaticText text;
    double width = 0;
    double height = 0; // the font's line: ascent and descent
    double ascent = 0;
};

// The font stands for style and scale together, so callers that have only a painter's font can
// share lines with those that start from a TextStyle.
struct LineKey {
    QFont font;
    QString text;
    bool operator==(const LineKey &) const = default;
};

size_t qHash(const LineKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.text);
}

// Lines are inserted at the default cost of 1, so this limit counts lines.
constexpr qsizetype kMaxShapedLines = 2048;

// Valid until the next call on this thread.
QCache<LineKey, ShapedLine> &keptLines()
{
    thread_local QCache<LineKey, ShapedLine> lines(kMaxShapedLines);
    return lines;
}

// The line belongs to the cache, and a later call on the same thread may delete it. Use the
// reference before shaping anything else.
const ShapedLine &shapedLine(const QFont &font, const QString &text)
{
    // The lines hold fonts: let them go while the application, and with it the
    // font engines, still stand (the GUI thread's lines; a worker's go with it).
    static const bool released = [] {
        qAddPostRoutine([] { keptLines().clear(); });
        return true;
    }();
    Q_UNUSED(released);
    // The cache lets its oldest lines go by itself.
    thread_local int generation = 0;
    // With this limit the size test does not empty the cache, which does its own trimming; a font
    // change still clears it.
    QCache<LineKey, ShapedLine> &lines =
        fresh(keptLines(), generation, std::numeric_limits<qsizetype>::max());
    LineKey key{font, text};
    if (const ShapedLine *found = lines.object(key))
        return *found;
    auto *line = new ShapedLine;
    line->text.setText(text);
    // Without this QStaticText guesses the format, and a label such as "<b>x</b>" would be drawn
    // as markup.
    line->text.setTextFormat(Qt::PlainText);
    line->text.setPerformanceHint(QStaticText::ModerateCaching);
    // The width a laid-out line has (trailing spaces left out), as text
    // alignment and PaintedText measure it.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine shaped = layout.createLine();
    // A width this large keeps the whole text on the one line created here; the natural width is
    // then that of the full text.
    shaped.setLineWidth(std::numeric_limits<double>::max() / 4);
    layout.endLayout();
    const QFontMetricsF metrics(font);
    line->width = shaped.naturalTextWidth();
    line->height = metrics.height();
    line->ascent = metrics.ascent();
    // The cache takes ownership here. It would delete an object costing more than its whole
    // capacity, but this one costs 1 of 2048, so `line` is still valid for the return.
    lines.insert(std::move(key), line);
    return *line;
}

QHash<LineKey, double> &rememberedAdvances()
{
    thread_local QHash<LineKey, double> advances;
    thread_local int generation = 0;
    return fresh(advances, generation, kMaxRemembered);
}

// Characters a single line shows otherwise than a plain layout would.
bool plainLine(const QString &text)
{
    // One such character sends the text functions away from the shaped lines, to PaintedText or
    // QPainter::drawText.
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

} // namespace

// Clears nothing itself: each thread's stores are emptied by `fresh` when that thread next looks
// into them, so this can be called from any thread.
void forgetMeasuredText() { ++fontGeneration; }

QColor withAlpha(const QColor &color, double factor)
{
    QColor c = color;
    // An alpha of 0.5 with a factor of 0.5 gives 0.25; with a factor of 3 it stops at 1.
    c.setAlphaF(std::clamp(color.alphaF() * factor, 0.0, 1.0));
    return c;
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    // Replaces the colour's own alpha: a colour at 0.5 given 0.8 ends at 0.8, not 0.4.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    // An invalid colour counts as absent, so the other is returned whole whatever `t` is, rather
    // than mixed with black. Two invalid colours give an invalid one.
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    // From 0.2 to 0.6 at t = 0.25 gives 0.3. `t` is not clamped here, so the caller must keep it
    // in [0, 1].
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}

bool hasFlatEffects(const VorantisEffects &effects)
{
    return !effects.alarmEmphasis.glow && !effects.alarmEmphasis.fill;
}

namespace {

bool onWholePixel(double v)
{
    // Scaling and moving leave small rounding errors, so 12.0000004 passes as whole while 12.001
    // does not.
    return std::abs(v - std::round(v)) < 1e-6;
}

// A box's corners filled in one colour, `radius` device pixels square.
CornerTiles filledCorners(const CornerTileKey &key)
{
    // The caller passes a radius already rounded in device pixels, so the cast drops nothing. A
    // radius of 8 renders a 16 by 16 disc, cut below into four 8 by 8 quarters.
    const int radius = int(key.radius);
    QImage whole(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the image is cut up.
        QPainter q(&whole);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(QColor::fromRgba(key.colour));
        q.drawRoundedRect(QRectF(0, 0, 2 * radius, 2 * radius), radius, radius);
    }
    CornerTiles tiles{whole.copy(0, 0, radius, radius), whole.copy(radius, 0, radius, radius),
                      whole.copy(0, radius, radius, radius), whole.copy(radius, radius, radius, radius)};
    for (QImage &tile : tiles)
        tile.setDevicePixelRatio(key.scale);
    return tiles;
}

// A rounded box filled on whole device pixels: its corners are the same pixels
// whatever the box's size, so they are rendered once and copied, and the rest
// is plain rectangles. Copying a corner blends it exactly as filling it does.
bool fillRoundedOnWholePixels(QPainter &p, const QRectF &rect, double radius, const QColor &fill)
{
    const QTransform &t = p.deviceTransform();
    // Rotation, shear, mirroring and uneven scales are refused, since the tiles are upright and
    // square. A false result from here or below means nothing has been drawn, so the caller can
    // fill the box itself.
    if (!drawsImagesAsPainted(p) || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22())
        return false;
    const double scale = t.m11();
    const QRectF device = t.mapRect(rect);
    const double r = radius * scale;
    // The edges must be whole or the pieces would meet in soft, half-covered pixels. The bounds on
    // `r` cap a rendered disc at 128 by 128 pixels, and the last two tests leave a strip between
    // the corners: a radius of 8 needs a side longer than 16.
    if (!onWholePixel(device.left()) || !onWholePixel(device.top()) || !onWholePixel(device.right()) ||
        !onWholePixel(device.bottom()) || !onWholePixel(r) || r < 1 || r > 64 || 2 * radius >= rect.width() ||
        2 * radius >= rect.height())
        return false;
    // Rounding the radius lets boxes whose radii differ by a tiny error share one key. The
    // reference holds through the loop below because nothing there asks for other tiles.
    const CornerTiles &corners =
        keptCornerTiles(filledCorners, {.colour = fill.rgba(), .radius = std::round(r), .scale = scale});
    // In the order of the tiles: top left, top right, bottom left, bottom right.
    const QPointF at[] = {rect.topLeft(), QPointF(rect.right() - radius, rect.top()),
                          QPointF(rect.left(), rect.bottom() - radius),
                          QPointF(rect.right() - radius, rect.bottom() - radius)};
    for (int i = 0; i < 4; ++i)
        p.drawImage(at[i], corners[std::size_t(i)]);
    // The three rectangles and the corners cover the box without overlapping, which a translucent
    // fill needs, as shared pixels would be blended twice. A 100 by 40 box with radius 8 gets a
    // middle of 84 by 40 and two sides of 8 by 24.
    p.fillRect(QRectF(rect.left() + radius, rect.top(), rect.width() - 2 * radius, rect.height()), fill);
    p.fillRect(QRectF(rect.left(), rect.top() + radius, radius, rect.height() - 2 * radius), fill);
    p.fillRect(QRectF(rect.right() - radius, rect.top() + radius, radius, rect.height() - 2 * radius), fill);
    return true;
}

} // namespace

bool drawsImagesAsPainted(const QPainter &p)
{
    // The engine is tested for null first because a painter that is not active has none.
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && p.opacity() == 1 &&
           p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool onWholeDevicePixels(const QPainter &p)
{
    // Stricter than the test for filling a box: a scale of 1.5 fails here, while
    // fillRoundedOnWholePixels accepts it for a box whose own edges and radius come out whole.
    const QTransform t = p.deviceTransform();
    return drawsImagesAsPainted(p) && t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() >= 1 &&
           onWholePixel(t.m11()) && onWholePixel(t.dx()) && onWholePixel(t.dy());
}

const CornerTiles &keptCornerTiles(CornerTileMaker make, const CornerTileKey &key)
{
    struct Kept {
        CornerTileMaker make;
        CornerTileKey key;
        CornerTiles tiles;
    };
    constexpr std::size_t kKept = 40; // the looks a screen shows at once
    // Held by pointer so that growing or shifting the vector does not move the tiles that earlier
    // callers refer to.
    thread_local std::vector<std::unique_ptr<Kept>> kept;
    for (const auto &k : kept)
        if (k->make == make && k->key == key)
            return k->tiles;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.push_back(std::make_unique<Kept>(Kept{make, key, make(key)}));
    return kept.back()->tiles;
}

void paintRoundedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &border,
                     double borderWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The quick fill is tried last, so it runs only for a visible colour; the antialiased shape is
    // drawn only when it declines.
    if (fill.isValid() && fill.alpha() > 0 && !fillRoundedOnWholePixels(p, rect, radius, fill)) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect, radius, radius);
    }
    if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
        // A stroke is centred on its path, so the path moves in by half the width to keep the
        // border inside the outline. A border of 2 on a radius of 8 follows a path inset by 1 with
        // radius 7.
        const double h = borderWidth / 2;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, radius - h);
        p.drawRoundedRect(rect.adjusted(h, h, -h, -h), r, r);
    }
    p.restore();
}

double textAdvance(const QFont &font, const QString &text)
{
    QHash<LineKey, double> &advances = rememberedAdvances();
    LineKey key{font, text};
    if (const auto found = advances.constFind(key); found != advances.cend())
        return *found;
    // Counts trailing spaces, unlike ShapedLine::width, so the two are kept apart and are not
    // interchangeable.
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    advances.insert(std::move(key), advance);
    return advance;
}

double measureTextWidth(const TextStyle &style, const QString &text, double textScale)
{
    // Bypasses the store, so it neither uses nor adds a remembered width; textWidth calls it on a
    // miss.
    PaintedText t(style, text, {.textScale = textScale});
    return t.maxIntrinsicWidth();
}

double textWidth(const TextStyle &style, const QString &text, double textScale)
{
    auto &widths = rememberedWidths();
    TextMeasureKey key{style, textScale, text, false};
    const auto found = widths.constFind(key);
    if (found != widths.constEnd())
        return *found;
    const double width = measureTextWidth(style, text, textScale);
    widths.insert(std::move(key), width);
    return width;
}

TextBlockSize textBlockSize(const TextStyle &style, const QString &text, double width, int maxLines,
                            bool elide, double textScale)
{
    auto &blocks = rememberedBlocks();
    BlockKey key{{style, textScale, text, false}, width, maxLines, elide};
    if (const auto found = blocks.constFind(key); found != blocks.cend())
        return *found;
    PaintedText t(style, text, {.maxLines = maxLines, .textScale = textScale, .elide = elide});
    // The height, line count and baseline read below are results of this layout.
    t.layout(width);
    const TextBlockSize size{t.height(), t.lineCount(), t.firstBaseline()};
    blocks.insert(std::move(key), size);
    return size;
}

double textHeight(const TextStyle &style, double textScale)
{
    auto &widths = rememberedWidths();
    // The key holds no text, so a style has one remembered height per scale, measured on the
    // sample below.
    TextMeasureKey key{style, textScale, QString(), true};
    const auto found = widths.constFind(key);
    if (found != widths.constEnd())
        return *found;
    PaintedText t(style, QStringLiteral("Hg"), {.textScale = textScale});
    t.layout();
    widths.insert(std::move(key), t.height());
    return t.height();
}

namespace {

// The shaped line of `text`, or of its elided form when wider than `maxWidth`;
// nothing when it elides to nothing.
const ShapedLine *fittedLine(const QFont &font, const QString &text, double maxWidth)
{
    // This pointer may dangle once the elided form is shaped, so it is not used after that call.
    const ShapedLine *line = &shapedLine(font, text);
    // Written as a negation so that a NaN limit counts as fitting; an infinite limit leaves the
    // text whole.
    if (!(line->width > maxWidth))
        return line;
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, maxWidth);
    return shown.isEmpty() ? nullptr : &shapedLine(font, shown);
}

// Where a line of the size goes in the box, as QPainter::drawText places one.
QPointF lineTopLeft(const QRectF &box, Qt::Alignment align, double width, double height)
{
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    double y = box.top() + (box.height() - height) / 2;
    if (align & Qt::AlignTop)
        y = box.top();
    else if (align & Qt::AlignBottom)
        y = box.bottom() - height;
    return {x, y};
}

} // namespace

double paintTextLine(QPainter &p, const QRectF &box, const TextStyle &style, const QString &given,
                     const QColor &color, Qt::Alignment align, double textScale)
{
    // Measuring and painting both use the returned string, so the width reported is that of the
    // text drawn.
    const QString text = withInertDirections(given);
    if (box.width() <= 0)
        return 0;
    const QFont font = style.font(textScale);
    if (!plainLine(text)) {
        PaintedText t(style, text, {.maxLines = 1, .textScale = textScale, .elide = true});
        t.layout(box.width());
        t.paint(p, lineTopLeft(box, align, t.width(), t.height()), color);
        return t.width();
    }
    const ShapedLine *line = text.isEmpty() ? nullptr : fittedLine(font, text, box.width());
    if (!line)
        return 0;
    p.save();
    p.setPen(color);
    // The static text is drawn in the painter's font, which must be the one the line was measured
    // in or the elision and placement would not fit.
    p.setFont(font);
    p.drawStaticText(lineTopLeft(box, align, line->width, line->height), line->text);
    p.restore();
    return line->width;
}

void drawTextLine(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &given, bool elide)
{
    const QString text = withInertDirections(given);
    if (text.isEmpty())
        return;
    const QFont font = p.font();
    if (!plainLine(text)) {
        const QString shown =
            elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()) : text;
        p.drawText(box, int(align) | Qt::TextSingleLine, shown);
        return;
    }
    const ShapedLine *line =
        fittedLine(font, text, elide ? box.width() : std::numeric_limits<double>::infinity());
    if (!line)
        return;
    const double height = line->height;
    // Clipped to the box, as drawText clips, only when the line overflows it.
    const bool overflows = line->width > box.width() + 1e-6 || height > box.height() + 1e-6;
    if (overflows) {
        p.save();
        // Intersecting keeps any narrower clip the caller has set, and the save around it lets
        // that clip come back afterwards.
        p.setClipRect(box, Qt::IntersectClip);
    }
    p.drawStaticText(lineTopLeft(box, align, line->width, height), line->text);
    if (overflows)
        p.restore();
}

void drawTextLineAt(QPainter &p, const QPointF &baseline, const QString &given, double maxWidth)
{
    const QString text = withInertDirections(given);
    if (text.isEmpty())
        return;
    const QFont font = p.font();
    if (!plainLine(text)) {
        p.drawText(baseline, std::isfinite(maxWidth)
                                 ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, maxWidth)
                                 : text);
        return;
    }
    if (const ShapedLine *line = fittedLine(font, text, maxWidth))
        p.drawStaticText(baseline - QPointF(0, line->ascent), line->text);
}

} // namespace vo
