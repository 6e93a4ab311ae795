#pragma once

// A small premultiplied canvas in device pixels, for many small shapes that
// cost less to cover pixel by pixel than to hand one by one to the vector
// rasteriser. It is drawn onto the painter one image pixel to a device pixel.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vo {

class DeviceCanvas {
public:
    // A transparent canvas over `area` (the painter's coordinates); nothing
    // when the painter's transform rotates, shears or scales its axes apart,
    // or when the area is empty or too large for a scratch image.
    static std::optional<DeviceCanvas> over(const QPainter &p, const QRectF &area);

    // A rounded rectangle (the painter's coordinates) over what the canvas
    // holds, each pixel covered by the shape's area in it. Each radius shrinks
    // to half its side, as in Qt's rounded rectangles.
    void fillRoundedRect(const QRectF &rect, double radius, const QColor &color);

    void paintOnto(QPainter &p) const;

    const QImage &image() const { return m_image; }

private:
    DeviceCanvas(QImage image, const QTransform &device, QPoint origin);

    QImage m_image;
    QTransform m_device;
    QPoint m_origin; // the image's top-left in device pixels
    std::vector<double> m_insets;
    std::vector<char> m_cornerColumns;
    std::vector<std::pair<int, QRgb>> m_sides;
};

// Draws an image whose pixels are device pixels with its top-left at device
// pixel `origin`, under a transform that only scales (uniformly) and moves.
void drawDevicePixels(QPainter &p, QImage image, QPoint origin);

} // namespace vo
