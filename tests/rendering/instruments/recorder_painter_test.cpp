// The recorder's base layer painted on images: unfetched history, traces that
// do not cross coverage gaps, thinned traces that draw the pixels of the full
// path, a repaint after a theme switch, the pieces of dashed lines, and level
// lines, the area under a trace and its glow and line columns drawn faster to
// the same bytes.

#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "app/rendering/instruments/coverage.h"
#include "app/rendering/instruments/recorder_painter.h"

#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace recorder_painter_test {

using namespace vo;
using vo::test::colorNear;
using vo::test::pixelAt;
using vo::test::pixelsNear;

constexpr qint64 kT0 = 1773057600000; // 2026-03-09 12:00 UTC

RecorderPoint pt(qint64 t, double v)
{
    RecorderPoint p;
    p.timeMs = t;
    p.value = v;
    return p;
}

RecorderSeries pen(std::vector<RecorderPoint> pts, QColor color = QColor(0x00CFF4))
{
    RecorderSeries s;
    s.name = QStringLiteral("Flow");
    s.points = RecorderPointList(std::move(pts));
    s.color = color;
    s.valueColor = QColor(0xECF2F6);
    if (!s.points.empty()) {
        const double last = s.points[s.points.size() - 1].value;
        s.valueText = std::isnan(last) ? QStringLiteral("—") : QString::number(last, 'f', 1) + " m³/h";
    }
    s.format = [](double v, std::optional<int> d) { return QString::number(v, 'f', d.value_or(0)); };
    return s;
}

RecorderPens pensOf(std::vector<RecorderSeries> pens)
{
    return std::make_shared<const std::vector<RecorderSeries>>(std::move(pens));
}

RecorderStyle styleOf(AppearanceMode mode)
{
    return RecorderStyle::of(*vorantisTheme(mode));
}

RecorderPainter painterFor(const RecorderPens &pens, const QSizeF &size,
                           AppearanceMode mode = AppearanceMode::dark,
                           std::optional<PanDomain> domain = std::nullopt,
                           std::optional<RecorderWindow> window = std::nullopt)
{
    RecorderPainter p;
    p.series = pens;
    p.style = styleOf(mode);
    p.layout = RecorderLayout::of(*pens, size, false, domain, p.style.axisLabelStyle, QString(), 0, QString(),
                                  window);
    p.coverageVersion = recorderCoverageVersion(p.layout);
    p.traces = std::make_shared<RecorderTraceCache>();
    return p;
}

QImage paint(const RecorderPainter &painter, QSize size, QColor background = Qt::black)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    p.end();
    return image;
}

TEST(RecorderDash, PiecesAreCountedInPixelsAndCutAtTheEnd)
{
    struct Case {
        const char *name;
        QPointF a, b;
        std::vector<double> pattern;
        std::vector<QLineF> pieces;
    } cases[] = {
        {"4 on 3 off", {0, 0}, {20, 0}, {4, 3}, {{0, 0, 4, 0}, {7, 0, 11, 0}, {14, 0, 18, 0}}},
        {"last dash cut at the end", {0, 0}, {10, 0}, {4, 3}, {{0, 0, 4, 0}, {7, 0, 10, 0}}},
        {"ends in a gap", {0, 0}, {6, 0}, {4, 3}, {{0, 0, 4, 0}}},
        {"vertical, upwards", {5, 10}, {5, 0}, {8, 5}, {{5, 10, 5, 2}}},
        {"odd pattern keeps alternating",
         {0, 0},
         {12, 0},
         {2, 1, 3},
         {{0, 0, 2, 0}, {3, 0, 6, 0}, {8, 0, 9, 0}}},
        {"zero length draws nothing", {3, 3}, {3, 3}, {4, 3}, {}},
    };
    for (const Case &c : cases) {
        const auto pieces = recorderDashPieces(c.a, c.b, c.pattern);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i].p1().x(), c.pieces[i].p1().x(), 1e-9) << c.name << " " << i;
            EXPECT_NEAR(pieces[i].p1().y(), c.pieces[i].p1().y(), 1e-9) << c.name << " " << i;
            EXPECT_NEAR(pieces[i].p2().x(), c.pieces[i].p2().x(), 1e-9) << c.name << " " << i;
            EXPECT_NEAR(pieces[i].p2().y(), c.pieces[i].p2().y(), 1e-9) << c.name << " " << i;
        }
    }
}

TEST(RecorderLevelLines, ACopiedPictureGivesTheBytesOfTheStrokes)
{
    // Grid lines (0.8 px, square caps) and dashed limit and reading lines
    // (1 px, flat caps) at heights and ends anywhere inside a pixel, over a
    // ground that is not flat, so every blend shows.
    QImage ground(QSize(1500, 420), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgba(x % 256, (y * 3) % 256, (x * y) % 256, 255));
    std::srand(7);
    const auto frac = [] { return double(std::rand() % 1000) / 1000; };
    RecorderLineStrips *none = nullptr;
    for (int i = 0; i < 60; ++i) {
        const double y = 10 + std::rand() % 380 + frac();
        const double left = 40 + std::rand() % 20 + frac();
        const double right = left + 200 + std::rand() % 1200 + frac();
        const bool grid = i % 3 == 0;
        const QColor color = grid ? QColor::fromRgbF(0.55f, 0.6f, 0.65f, 0.35f)
                                  : QColor::fromRgbF(0.9f, 0.4f, 0.3f, i % 2 ? 0.3f : 1.0f);
        const std::vector<double> pattern =
            i % 3 == 1 ? std::vector<double>{2, 3} : std::vector<double>{4, 3};
        QImage stroked = ground;
        QImage copied = ground;
        RecorderTraceCache cache;
        for (int paint = 0; paint < 3; ++paint) { // stroked, drawn into its picture, copied from it
            copied = ground;
            for (QImage *image : {&stroked, &copied}) {
                if (image == &stroked && paint > 0)
                    continue;
                QPainter p(image);
                p.setRenderHint(QPainter::Antialiasing, true);
                RecorderLineStrips *strips = image == &copied ? &cache.lineStrips() : none;
                if (grid)
                    recorderLevelLines(p, QPen(color, 0.8), {QLineF(QPointF(left, y), QPointF(right, y))},
                                       strips);
                else
                    recorderDashLine(p, QPointF(left, y), QPointF(right, y), color, pattern, 1, strips);
            }
            EXPECT_TRUE(stroked == copied) << "line " << i << ", paint " << paint;
        }
        EXPECT_EQ(cache.lineStripCount(), 1u) << "line " << i << " was copied from its picture";
    }
}

TEST(RecorderArea, RunsOfRowsGiveTheBytesOfTheColumnFills)
{
    // The area under a dense trace filled as runs of rows and as one fill per
    // column, over a ground that is not flat, three times over one image (each
    // fill blends over the last), at pixel ratios that map to device px
    // exactly (1, 2) and one that falls back to the columns (1.5).
    std::srand(11);
    const auto frac = [] { return double(std::rand() % 1000) / 1000; };
    for (const double dpr : {1.0, 2.0, 1.5}) {
        for (int chart = 0; chart < 8; ++chart) {
            const QRectF plot(30 + std::rand() % 20 + frac(), 8 + std::rand() % 10 + frac(),
                              300 + std::rand() % 400 + frac(), 120 + std::rand() % 150 + frac());
            const QSize size(int(std::ceil((plot.right() + 40) * dpr)),
                             int(std::ceil((plot.bottom() + 30) * dpr)));
            QImage ground(size, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    ground.setPixel(x, y, qRgba(x % 256, (y * 3) % 256, (x * y) % 256, 255));
            ground.setDevicePixelRatio(dpr);
            QImage runs = ground;
            QImage columns = ground;
            for (int paint = 0; paint < 3; ++paint) {
                // Tops that wander, hold level for a while (runs that merge),
                // jump, leave columns empty, start above the plot or round to
                // its bottom.
                RecorderColumnSpans area;
                area.firstColumn = int(std::floor(plot.left() * dpr)) - 1 + std::rand() % 3;
                const int n = int(plot.width() * dpr) + 2;
                double top = plot.top() * dpr + frac() * plot.height() * dpr;
                for (int k = 0; k < n; ++k) {
                    const int kind = std::rand() % 20;
                    if (kind < 8)
                        top += (std::rand() % 9 - 4) * frac();
                    else if (kind == 8)
                        top = plot.top() * dpr - 5;
                    else if (kind == 9)
                        top = plot.bottom() * dpr - frac();
                    else if (kind == 10)
                        top = plot.top() * dpr + frac() * plot.height() * dpr;
                    top = std::clamp(top, plot.top() * dpr - 5, plot.bottom() * dpr + 2);
                    const bool empty = kind == 11;
                    area.top.push_back(empty ? std::numeric_limits<float>::infinity() : float(top));
                    area.bottom.push_back(empty ? -std::numeric_limits<float>::infinity()
                                                : float(top + 3 * frac()));
                }
                QLinearGradient g(0, plot.top(), 0, plot.bottom());
                g.setColorAt(0, QColor::fromRgbF(0, 0.81f, 0.96f, 0.14f + 0.2f * paint));
                g.setColorAt(1, QColor::fromRgbF(0, 0.81f, 0.96f, 0));
                for (QImage *image : {&runs, &columns}) {
                    QPainter p(image);
                    p.setClipRect(plot);
                    paintRecorderArea(p, area, plot.bottom() * dpr, QBrush(g), dpr, image == &columns);
                }
                ASSERT_TRUE(runs == columns)
                    << "pixel ratio " << dpr << ", chart " << chart << ", paint " << paint;
            }
            EXPECT_FALSE(runs == ground) << "the area was filled";
        }
    }
}

TEST(RecorderColumnSpans, DirectWritesGiveTheBytesOfThePaintersFills)
{
    // Strokes of random traces (a line, a glow) as column spans, in opaque and
    // translucent colours, written into the image and filled through the
    // painter, three times over one image, over a ground that is not flat and
    // partly translucent; clips anywhere inside a pixel, some reaching past
    // the image, some under a clip the painter already has; at pixel ratios
    // 1 and 2, and 1.5 (through the painter).
    std::srand(5);
    const auto frac = [] { return double(std::rand() % 1000) / 1000; };
    QImage ground(QSize(700, 300), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x) {
            const int a = y < 40 ? (x * 7) % 256 : 255;
            ground.setPixel(
                x, y, qRgba((x % 256) * a / 255, ((y * 3) % 256) * a / 255, ((x * y) % 256) * a / 255, a));
        }
    for (int chart = 0; chart < 18; ++chart) {
        const double dpr = chart % 6 == 5 ? 1.5 : chart % 2 ? 2 : 1;
        ground.setDevicePixelRatio(dpr);
        const QRectF clip(-5 + std::rand() % 60 + frac(), -5 + std::rand() % 40 + frac(),
                          200 + std::rand() % 520 + frac(), 100 + std::rand() % 220 + frac()); // device px
        const QRectF logical(clip.x() / dpr, clip.y() / dpr, clip.width() / dpr, clip.height() / dpr);
        QImage direct = ground;
        QImage filled = ground;
        for (int paint = 0; paint < 3; ++paint) {
            std::vector<QPolygonF> lines(1 + std::rand() % 2);
            for (QPolygonF &line : lines) {
                double x = clip.left() - 3 + 20 * frac(), y = clip.top() + clip.height() * frac();
                while (x < clip.right() + 3) {
                    line << QPointF(x, y);
                    x += 0.25 + 2 * frac();
                    y = std::clamp(y + (std::rand() % 21 - 10) * frac(), clip.top() - 4, clip.bottom() + 4);
                }
            }
            const double width = paint == 1 ? 6.5 : 2.5;
            for (QPolygonF &line : lines)
                for (QPointF &pt : line)
                    pt /= dpr;
            const RecorderColumnSpans spans = recorderColumnSpans(lines, logical, dpr, width);
            const QColor color = paint == 1   ? QColor::fromRgbF(0, 0.81f, 0.96f, 0.16f)
                                 : paint == 0 ? QColor(0x00CFF4)
                                              : QColor::fromRgbF(0.9f, 0.5f, 0.2f, float(0.2 + 0.8 * frac()));
            for (QImage *image : {&direct, &filled}) {
                QPainter p(image);
                p.setRenderHint(QPainter::Antialiasing, true);
                if (chart % 3 == 2)
                    p.setClipRect(QRect(0, 0, 100, 100));
                paintRecorderColumnSpans(p, spans, color, dpr, logical, image == &filled);
            }
            ASSERT_TRUE(direct == filled)
                << "chart " << chart << ", pixel ratio " << dpr << ", paint " << paint;
        }
        EXPECT_FALSE(direct == ground) << "the spans were filled";
    }
}

TEST(RecorderSetpoint, InterpolatesBetweenFiniteSamples)
{
    const std::vector<RecorderPoint> sp{pt(1000, 10), pt(2000, NAN), pt(3000, 30)};
    struct Case {
        double t;
        std::optional<double> value;
    } cases[] = {{500, 10}, {1000, 10}, {2000, 20}, {2500, 25}, {3000, 30}, {9000, 30}};
    for (const Case &c : cases)
        EXPECT_EQ(recorderSetpointAt(sp, c.t), c.value) << c.t;
    EXPECT_FALSE(recorderSetpointAt(std::vector<RecorderPoint>{pt(1000, NAN)}, 5));
    EXPECT_FALSE(recorderSetpointAt({}, 5));
}

TEST(RecorderTrace, KeepsFirstLowestHighestAndLastOfEachColumn)
{
    // Ten samples in the first pixel column, then one per column.
    std::vector<RecorderPoint> pts;
    const double values[] = {5, 9, 2, 7, 1, 8, 3, 6, 4, 5};
    for (int i = 0; i < 10; ++i)
        pts.push_back(pt(i, values[i]));
    pts.push_back(pt(1000, 5));
    pts.push_back(pt(2000, NAN)); // a gap
    pts.push_back(pt(3000, 5));
    pts.push_back(pt(4000, 5));
    const auto pens = pensOf({pen(pts)});
    const auto l = RecorderLayout::of(*pens, {476, 300}, false, std::nullopt,
                                      styleOf(AppearanceMode::dark).axisLabelStyle, "", 0, "", std::nullopt);
    ASSERT_TRUE(l && l->leftScale);
    ASSERT_EQ(l->plot.width(), 400); // 10 ms per px
    std::vector<QPolygonF> thin, full;
    recorderTrace(pts, RecorderTraceField::value, false, *l, *l->leftScale, 1, nullptr, true, thin);
    recorderTrace(pts, RecorderTraceField::value, false, *l, *l->leftScale, 1, nullptr, false, full);
    ASSERT_EQ(thin.size(), 2u);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].size(), 11);
    // Column 0 keeps samples 0 (first), 4 (lowest), 1 (highest) and 9 (last), in time order.
    ASSERT_EQ(thin[0].size(), 5);
    const double xs[] = {0, 0.1, 0.4, 0.9, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(thin[0][i].x(), l->plot.left() + xs[i]) << i;
    EXPECT_DOUBLE_EQ(thin[0][2].y(), *l->yOf(1, l->leftScale));
    EXPECT_EQ(thin[1], full[1]);

    // A pair that no one coverage run holds breaks the line.
    Coverage cov;
    cov.add(0, 150);
    cov.add(2500, 5000);
    std::vector<QPolygonF> broken;
    std::vector<RecorderPoint> dense{pt(0, 1), pt(100, 2), pt(3000, 3), pt(3100, 4)};
    recorderTrace(dense, RecorderTraceField::value, false, *l, *l->leftScale, 1, &cov, true, broken);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].size(), 2);
    EXPECT_EQ(broken[1].size(), 2);
}

TEST(RecorderTrace, WholeRunsGiveTheSameTraceAsTheSampleWalk)
{
    // Many samples per column, with what stops a run: gaps, times that go
    // back, repeated times, equal extremes (the first is kept), and runs
    // that end exactly on a block edge.
    std::vector<RecorderPoint> pts;
    qint64 t = kT0;
    for (std::size_t i = 0; i < 40000; ++i) {
        t += i % 997 == 0 ? -5000 : i % 31 == 0 ? 0 : 1000;
        const double v = i % 5000 < 64 ? 7.0 : std::round(10 * std::sin(double(i) / 700.0)) + double(i % 13);
        pts.push_back(pt(t, i % 1301 == 0 || i == 8192 ? NAN : v));
    }
    const RecorderPointList list(pts);
    ASSERT_FALSE(list.blocks().empty());
    const auto pens = pensOf({pen(pts)});
    const RecorderStyle style = styleOf(AppearanceMode::dark);
    struct Case {
        QSize size;
        double dpr;
        std::optional<RecorderWindow> window;
    } cases[] = {
        {{1440, 400}, 1, std::nullopt},
        {{1440, 400}, 2, std::nullopt},
        {{333, 200}, 1.5, std::nullopt},
        {{900, 300}, 1, RecorderWindow{double(kT0 + 4000000), double(kT0 + 9000000)}},
    };
    for (const Case &c : cases) {
        const auto l = RecorderLayout::of(*pens, QSizeF(c.size), false, std::nullopt, style.axisLabelStyle,
                                          "", 0, "", c.window);
        ASSERT_TRUE(l && l->leftScale);
        std::vector<QPolygonF> walked, blocked;
        recorderTrace(list.span(), RecorderTraceField::value, false, *l, *l->leftScale, c.dpr, nullptr, true,
                      walked);
        recorderTrace(list.span(), RecorderTraceField::value, false, *l, *l->leftScale, c.dpr, nullptr, true,
                      blocked, list.blocks());
        EXPECT_GT(walked.size(), 1u);
        EXPECT_EQ(blocked, walked) << c.size.width() << " at " << c.dpr;
    }
    // A short list is walked sample by sample.
    EXPECT_TRUE(RecorderPointList(std::vector<RecorderPoint>(100, pt(kT0, 1))).blocks().empty());
}

// A realistic pen: a slow sine and a sawtooth, one sample a second.
std::vector<RecorderPoint> plantSignal(std::size_t n, qint64 t0, qint64 stepMs, double sawtooth = 8)
{
    std::vector<RecorderPoint> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = double(i);
        pts.push_back(pt(t0 + qint64(i) * stepMs,
                         50 + 30 * std::sin(s / 900.0) + sawtooth * std::fmod(s / 120.0, 1.0)));
    }
    return pts;
}

TEST(RecorderPainter, ThinnedTracesDrawThePixelsOfTheFullPath)
{
    const auto pens = pensOf({pen(plantSignal(100000, kT0, 1000))});
    const QSize size(1440, 400);
    for (bool stale : {false, true}) {
        RecorderPainter thin = painterFor(pens, size);
        thin.isStale = stale;
        RecorderPainter full = thin;
        full.traces = std::make_shared<RecorderTraceCache>(false);
        const QImage a = paint(thin, size);
        const QImage b = paint(full, size);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                    std::abs(qBlue(p) - qBlue(q)) > 2)
                    ++differing;
            }
        const double share = double(differing) / (size.width() * size.height());
        EXPECT_LE(share, 0.005) << (stale ? "stale" : "dark") << ": " << differing << " pixels differ";
        // The thinned trace has at most four vertices per pixel column (and the two outside columns).
        std::size_t vertices = 0;
        for (const QPolygonF &s : thin.traces->traces()[0].segments)
            vertices += std::size_t(s.size());
        EXPECT_LE(vertices, std::size_t(4 * (thin.layout->plot.width() + 2)));
    }
}

TEST(RecorderPainter, ThinsOncePerChangeNotPerPaint)
{
    const auto pens = pensOf({pen(plantSignal(5000, kT0, 1000))});
    RecorderPainter p = painterFor(pens, {600, 300});
    paint(p, {600, 300});
    paint(p, {600, 300});
    EXPECT_EQ(p.traces->builds(), 1);
    p.layout = RecorderLayout::of(*pens, {600, 300}, false, std::nullopt, p.style.axisLabelStyle, "", 0, "",
                                  RecorderWindow{double(kT0), kT0 + 2000000.0});
    paint(p, {600, 300});
    EXPECT_EQ(p.traces->builds(), 2);
}

TEST(RecorderPainter, HatchesCoverageGapsAndDoesNotDrawAcrossThem)
{
    // Samples every minute over four hours; the second hour was never fetched.
    const qint64 hour = 3600000;
    std::vector<RecorderPoint> pts;
    for (qint64 t = 0; t <= 4 * hour; t += 60000)
        if (t <= hour || t >= 2 * hour)
            pts.push_back(pt(kT0 + t, 50));
    auto cov = std::make_shared<Coverage>();
    cov->add(kT0, kT0 + hour);
    cov->add(kT0 + 2 * hour, kT0 + 4 * hour + 1);
    const PanDomain domain{double(kT0 - hour), double(kT0 + 4 * hour + 1), cov};
    const auto pens = pensOf({pen(pts)});
    const QSize size(800, 300);
    RecorderPainter p = painterFor(pens, size, AppearanceMode::dark, domain);
    ASSERT_TRUE(p.layout && p.layout->leftScale);
    const RecorderLayout &l = *p.layout;
    const QImage image = paint(p, size);
    vo::test::saveSnapshot(image, QStringLiteral("recorder_coverage_gap_dark"));

    const double xGapLeft = l.xOfMs(kT0 + hour);
    const double xGapRight = l.xOfMs(kT0 + 2 * hour);
    // Rows between the grid lines of 56 and 54 (the grid is close to the hatch colour).
    const double yMid = *l.yOf(55, l.leftScale);
    const QRectF gap(xGapLeft + 2, yMid - 10, xGapRight - xGapLeft - 4, 20);
    const QRectF covered(l.xOfMs(kT0 + 2.2 * hour), yMid - 10, 40, 20);
    ASSERT_EQ(l.leftScale->max, 56);
    ASSERT_EQ(l.leftScale->step, 2);
    // Hatch lines in the gap, plain ground where data was fetched.
    const auto ground = [&](const QRectF &r) { return pixelsNear(image, r, p.style.ground, 3); };
    const auto area = [&](const QRectF &r) { return pixelsNear(image, r, Qt::black, 255); };
    EXPECT_LT(ground(gap), area(gap) * 9 / 10);
    EXPECT_EQ(ground(covered), area(covered));

    // The trace stops at the gap: nothing of the pen colour along its row inside it.
    const double y = *l.yOf(50, l.leftScale);
    const QColor penColor(0x00CFF4);
    EXPECT_EQ(pixelsNear(image, QRectF(xGapLeft + 4, y - 1, xGapRight - xGapLeft - 8, 2), penColor, 40), 0);
    EXPECT_GT(pixelsNear(image, QRectF(l.xOfMs(kT0 + 2.5 * hour), y - 1, 20, 2), penColor, 40), 10);
}

TEST(RecorderPainter, RepaintsAfterAThemeSwitchInTheNewColours)
{
    const auto pens = pensOf({pen(plantSignal(2000, kT0, 1000))});
    const QSize size(600, 300);
    const RecorderPainter dark = painterFor(pens, size, AppearanceMode::dark);
    RecorderPainter light = dark;
    light.style = styleOf(AppearanceMode::light);
    EXPECT_FALSE(dark.shouldRepaint(dark));
    EXPECT_TRUE(light.shouldRepaint(dark));
    const QImage image = paint(light, size);
    const QPointF ground(dark.layout->plot.left() + 3, dark.layout->plot.top() + 3);
    EXPECT_TRUE(colorNear(pixelAt(image, ground), styleOf(AppearanceMode::light).ground));
}

TEST(RecorderPainter, RepaintsWhenWhatIsDrawnChanges)
{
    const auto pens = pensOf({pen(plantSignal(200, kT0, 1000))});
    auto cov = std::make_shared<Coverage>();
    cov->add(kT0, kT0 + 100000);
    const RecorderPainter base =
        painterFor(pens, {600, 300}, AppearanceMode::dark, PanDomain{double(kT0), double(kT0 + 400000), cov});
    struct Case {
        const char *name;
        std::function<void(RecorderPainter &)> change;
        bool repaints;
    } cases[] = {
        {"nothing", [](RecorderPainter &) {}, false},
        {"a new cache only", [](RecorderPainter &p) { p.traces = std::make_shared<RecorderTraceCache>(); },
         false},
        {"the coverage grew", [](RecorderPainter &p) { p.coverageVersion += 1; }, true},
        {"comparison tracks",
         [](RecorderPainter &p) { p.history = std::make_shared<const std::vector<RecorderHistoryTrack>>(); },
         true},
        {"new pens", [](RecorderPainter &p) { p.series = pensOf(*p.series); }, true},
        {"stale", [](RecorderPainter &p) { p.isStale = true; }, true},
        {"a NaN breath", [](RecorderPainter &p) { p.breath = NAN; }, true},
        {"cursor", [](RecorderPainter &p) { p.cursorTime = kT0; }, true},
        {"a wider plot", [](RecorderPainter &p) { p.layout->plot.setRight(p.layout->plot.right() + 10); },
         true},
        {"instrument", [](RecorderPainter &p) { p.instrument = RecorderInstrumentPresentation{}; }, true},
        {"no layout", [](RecorderPainter &p) { p.layout.reset(); }, true},
    };
    for (const Case &c : cases) {
        RecorderPainter changed = base;
        c.change(changed);
        EXPECT_EQ(changed.shouldRepaint(base), c.repaints) << c.name;
    }
    RecorderPainter none = base;
    none.layout.reset();
    EXPECT_FALSE(none.shouldRepaint(none));
}

TEST(RecorderPainter, DrawsNothingWithoutAPenToDraw)
{
    RecorderSeries hidden = pen(plantSignal(100, kT0, 1000));
    hidden.visible = false;
    RecorderSeries shown = pen(plantSignal(100, kT0, 1000));
    RecorderPainter p = painterFor(pensOf({shown}), {400, 200});
    p.series = pensOf({hidden});
    const QImage image = paint(p, {400, 200}, Qt::magenta);
    EXPECT_EQ(pixelsNear(image, QRectF(0, 0, 400, 200), Qt::magenta, 0), 400 * 200);
}

TEST(RecorderPainter, ThresholdBandOfTheLastReadingIsActive)
{
    // Base green, 80 amber, 90 red; the last reading 85 lies in the amber band.
    std::vector<RecorderPoint> pts{pt(kT0, 60), pt(kT0 + 60000, 85)};
    RecorderSeries s = pen(pts);
    s.thresholds = {{std::nullopt, QColor(0x1F9352)}, {80.0, QColor(0xFFC53D)}, {90.0, QColor(0xFF3B30)}};
    RecorderSeries pinned = s;
    pinned.configMin = 0;
    pinned.configMax = 100;
    const auto pens = pensOf({pinned});
    const QSize size(600, 300);
    const RecorderPainter p = painterFor(pens, size);
    const QImage image = paint(p, size);
    const RecorderLayout &l = *p.layout;
    const auto probe = [&](double v) {
        return pixelAt(image, QPointF(l.plot.left() + 30, *l.yOf(v, l.leftScale)));
    };
    const QColor ground = p.style.ground;
    const auto tint = [](QRgb rgb, double opacity) {
        QColor c(rgb);
        c.setAlphaF(float(opacity));
        return c;
    };
    // Probed above the trace, clear of its area fill, grid lines and dashes.
    EXPECT_TRUE(colorNear(probe(86), vo::test::over(tint(0xFFC53D, 0.22), ground), 4));
    EXPECT_TRUE(colorNear(probe(95), vo::test::over(tint(0xFF3B30, p.style.bandOpacity * 0.14), ground), 4));
    EXPECT_TRUE(colorNear(probe(70), ground, 2)); // the base band is never drawn
}

TEST(RecorderPainter, ValuePillStaysInsideThePlotAndLeavesWithTheLiveEdge)
{
    // The last reading sits at the top of the scale, at the right edge.
    std::vector<RecorderPoint> pts;
    for (int i = 0; i <= 60; ++i)
        pts.push_back(pt(kT0 + i * 60000, i == 60 ? 100 : 40));
    RecorderSeries s = pen(pts);
    s.valueColor = QColor(0xFF7A70);
    s.configMin = 0;
    s.configMax = 100;
    const auto pens = pensOf({s});
    const QSize size(600, 300);
    const auto cov = std::make_shared<Coverage>();
    cov->add(kT0, kT0 + 3600001);
    const PanDomain live{double(kT0), double(kT0 + 3600000), cov};
    const RecorderPainter p = painterFor(pens, size, AppearanceMode::dark, live);
    const QImage image = paint(p, size);
    const QRectF plot = p.layout->plot;
    const QColor fill = mixColor(p.style.ground, QColor(0xFF7A70), 0.16);
    // The pill's fill is there, ending 8 px left of the reading, and nothing of it above the plot.
    EXPECT_GT(pixelsNear(image, QRectF(plot.right() - 40, plot.top() + 2, 20, 8), fill, 4), 40);
    EXPECT_EQ(pixelsNear(image, QRectF(plot.right() - 80, 0, 80, plot.top() - 1), fill, 20), 0);

    // Scrolled back by more than 1 % of the window from the live edge: no pill, no reading line.
    const RecorderPainter back = painterFor(pens, size, AppearanceMode::dark,
                                            PanDomain{double(kT0), double(kT0 + 3600000 + 60000), cov});
    const QImage backImage = paint(back, size);
    const QRectF pillArea(back.layout->plot.right() - 60, back.layout->plot.top(), 60, 20);
    EXPECT_EQ(pixelsNear(backImage, pillArea, fill, 4), 0);
}

TEST(RecorderPainter, LimitLabelsAreReadAboveATraceThatCrossesThem)
{
    // A high limit at 90 with its label above the line, and a trace that runs
    // along the middle of the label for the whole window.
    RecorderSeries s = pen({pt(kT0, 50), pt(kT0 + 3600000, 50)});
    s.configMin = 0;
    s.configMax = 100;
    RecorderInstrumentPresentation instrument;
    instrument.shading =
        RecorderBandShading{{}, {RecorderLimitRule{90, QStringLiteral("90.0%"), true, SafetyFamily::alarm}}};
    const QSize size(600, 300);
    RecorderPainter probe = painterFor(pensOf({s}), size);
    const RecorderLayout &pl = *probe.layout;
    ASSERT_TRUE(pl.leftScale);
    const double labelHeight = textHeight(probe.style.axisLabelStyle);
    const double lineY = *pl.yOf(90, pl.leftScale);
    // The value whose y is the middle of the label box (which ends 2 px above the line).
    const double middleY = lineY - 2 - labelHeight / 2;
    const double perPixel = (*pl.yOf(0, pl.leftScale) - *pl.yOf(100, pl.leftScale)) / 100;
    const double along = 90 + (lineY - middleY) / perPixel;
    // The last reading falls to 40 in the last seconds, so that the value pill
    // stands clear of the label.
    std::vector<RecorderPoint> pts;
    for (int i = 0; i <= 600; ++i)
        pts.push_back(pt(kT0 + i * 6000, i == 600 ? 40 : along));
    RecorderSeries crossing = pen(pts, QColor(0x00CFF4));
    crossing.configMin = 0;
    crossing.configMax = 100;
    RecorderPainter p = painterFor(pensOf({crossing}), size);
    p.instrument = instrument;
    const QImage image = paint(p, size);
    const RecorderLayout &l = *p.layout;
    const double w = textWidth(p.style.axisLabelStyle, QStringLiteral("90.0%"));
    const double y = *l.yOf(along, l.leftScale);
    const QRectF band(l.plot.right() - 4 - w, y - 1, w - 8, 2);
    EXPECT_GT(pixelsNear(image, band, p.style.inkSecondary, 60), 3)
        << "the label's ink where the trace runs through it";
    // Between the glyphs the trace does not show either: it would strike the label through.
    const QRectF label(l.plot.right() - 4 - w, lineY - 2 - labelHeight, w, labelHeight);
    EXPECT_EQ(pixelsNear(image, label.adjusted(1, 1, -1, -1), crossing.color, 60), 0)
        << "the trace shows through the label";
    vo::test::saveSnapshot(image, QStringLiteral("recorder_limit_label_over_trace"));
}

TEST(RecorderPainter, ALimitLabelMovesClearOfTheValuePillAtItsRule)
{
    // A tank just over its high limit: the pill at the last reading stands
    // where the limit's label would be, right-aligned at the plot's end.
    const auto tank = [](double last) {
        std::vector<RecorderPoint> pts;
        for (int i = 0; i <= 60; ++i)
            pts.push_back(pt(kT0 + i * 60000, i == 60 ? last : 90.5));
        RecorderSeries s = pen(pts, QColor(0x00CFF4));
        s.configMin = 0;
        s.configMax = 100;
        s.valueText = QStringLiteral("90.5%");
        return s;
    };
    RecorderInstrumentPresentation instrument;
    instrument.endpointFamily = SafetyFamily::alarm;
    instrument.shading = RecorderBandShading{
        {}, {RecorderLimitRule{90, QStringLiteral("HIHI 90.0%"), true, SafetyFamily::alarm}}};
    const QSize size(600, 300);
    const auto painted = [&](double last, RecorderPainter &p) {
        p = painterFor(pensOf({tank(last)}), size);
        p.instrument = instrument;
        return paint(p, size);
    };
    RecorderPainter atLimit, clear;
    const QImage image = painted(90.5, atLimit);
    // The same label with the pill far below it: all of its ink shows.
    const QImage reference = painted(10, clear);
    const RecorderLayout &l = *atLimit.layout;
    const double h = textHeight(atLimit.style.axisLabelStyle);
    const double lineY = *l.yOf(90, l.leftScale);
    const QRectF labelRow(l.plot.left(), lineY - 2 - h, l.plot.width(), h);
    const int whole = pixelsNear(reference, labelRow, clear.style.inkSecondary, 40);
    ASSERT_GT(whole, 20);
    EXPECT_GE(pixelsNear(image, labelRow, atLimit.style.inkSecondary, 40), whole * 9 / 10)
        << "the pill covers the limit's label";
    vo::test::saveSnapshot(image, QStringLiteral("recorder_limit_label_beside_pill"));
}

// Snapshots of a plant recorder as an operator sees it, in every look.
TEST(RecorderPainter, Snapshots)
{
    std::vector<RecorderPoint> pts = plantSignal(6 * 3600, kT0, 1000, 1.5);
    for (std::size_t i = 9000; i < 9600; ++i)
        pts[i].value = NAN; // a dropout
    for (std::size_t i = 0; i < pts.size(); ++i) {
        pts[i].min = pts[i].value - 3;
        pts[i].max = pts[i].value + 3;
    }
    RecorderSeries primary = pen(pts);
    primary.hasRibbon = true;
    primary.setpoint = 55;
    primary.decimals = 1;
    primary.deadband = 6;
    primary.thresholds = {
        {std::nullopt, QColor(0x1F9352)}, {85.0, QColor(0xFFC53D)}, {95.0, QColor(0xFF3B30)}};
    std::vector<RecorderPoint> second;
    for (const RecorderPoint &p : plantSignal(6 * 360, kT0, 10000))
        second.push_back(pt(p.timeMs, 100 - p.value * 0.6));
    const QSize size(720, 260);
    struct Look {
        const char *name;
        AppearanceMode mode;
        bool stale;
    } looks[] = {{"dark", AppearanceMode::dark, false},
                 {"light", AppearanceMode::light, false},
                 {"high_contrast", AppearanceMode::highContrast, false},
                 {"stale", AppearanceMode::dark, true}};
    for (const Look &look : looks) {
        // Pen colours and the reading's colour as the mapping gives them for the look.
        const VorantisColors &palette = *vorantisTheme(look.mode)->colors;
        const std::vector<QColor> ramp = recorderPenRamp(palette);
        RecorderSeries first = primary;
        first.color = ramp[0];
        first.valueColor = palette.textPrimary;
        RecorderSeries other = pen(second, ramp[1]);
        const auto pens = pensOf({first, other});
        RecorderPainter p = painterFor(pens, size, look.mode);
        p.leftUnit = QStringLiteral(" m³/h");
        p.isStale = look.stale;
        const QImage image = paint(p, size, p.style.ground);
        vo::test::saveSnapshot(image, QStringLiteral("recorder_%1").arg(QLatin1String(look.name)));
        EXPECT_TRUE(colorNear(pixelAt(image, QPointF(p.layout->plot.left() + 2, p.layout->plot.top() + 2)),
                              p.style.ground, 40));
    }
}

} // namespace recorder_painter_test
