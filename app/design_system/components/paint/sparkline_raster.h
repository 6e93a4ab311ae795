#pragma once

// A line through many samples, and the area under it, rasterised straight into
// device pixels. A stroke through hundreds of sub-pixel segments costs the
// vector rasteriser a join and an outline edge per segment; here each device
// column is sampled at a few points across its width, and at each the vertical
// extent of the round-capped, round-joined stroke is exact, so the picture is
// the stroked path's within a small antialiasing difference, at a fraction of
// its cost.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QTransform>

#include <optional>
#include <vector>

namespace vo {

struct SparklineRaster {
    QImage image;  // premultiplied ARGB, one pixel a device pixel
    QPoint origin; // the image's top-left in device pixels
};

struct SparklineRasterInput {
    // Runs of points in increasing x, in the painter's coordinates; a run of
    // fewer than two points draws nothing.
    const std::vector<std::vector<QPointF>> *runs = nullptr;
    double strokeWidth = 1.5;
    // The area under each run is filled down to this y, from `fillTop` at
    // y = 0 to transparent at `bottom`.
    double bottom = 0;
    QColor line;
    QColor fillTop;
};

// The picture, or nothing when the painter's transform rotates, shears or
// scales the axes apart (the caller strokes the path then), or when there is
// nothing to draw.
std::optional<SparklineRaster> rasterizeSparkline(const SparklineRasterInput &in, const QTransform &device);

} // namespace vo
