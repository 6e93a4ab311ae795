#pragma once

// The picture every report carries: the whole application window as the user
// saw it when starting the report (its overlays too), taken before the
// composer opens, no longer than 1600 pixels on its longest side and no more
// than 1,500,000 bytes of PNG. Widgets marked sensitive are black in it.

#include "lib/reactive/reactive.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vo {

// The application's root view, which attaches itself when it is built.
class ReportBoundaryKey {
public:
    void attach(QWidget *root) { m_root = root; }
    QWidget *root() const { return m_root; }

private:
    QPointer<QWidget> m_root;
};

extern const reactive::Provider<std::shared_ptr<ReportBoundaryKey>> reportBoundaryKeyProvider;

// The first pixel ratio: at most the screen's, and at most 1600 pixels on the longest side.
double startingPixelRatio(const QSizeF &logical, double devicePixelRatio, double pixelLimit = 1600);

// Up to three PNGs, each at 0.6 times the ratio of the one before, until one
// is within the limit; none when the encoder gives nothing or all three are
// too large.
std::optional<QByteArray>
encodeWithinLimit(const std::function<std::optional<QByteArray>(double ratio)> &encode, double startRatio,
                  qsizetype byteLimit);

// The window at the ratio, sensitive widgets painted over in black.
QImage renderWindow(QWidget *window, double ratio);
std::optional<QByteArray> encodePng(const QImage &image);

class AppFrameCapture {
public:
    static constexpr qsizetype kByteLimit = 1500000;
    static constexpr double kPixelLimit = 1600;

    explicit AppFrameCapture(std::shared_ptr<ReportBoundaryKey> key) : m_key(std::move(key)) {}
    // PNG bytes, or none (no window yet, an empty one, or no picture small enough). Never throws.
    QCoro::Task<std::optional<QByteArray>> capture();

private:
    std::shared_ptr<ReportBoundaryKey> m_key;
};

extern const reactive::Provider<std::shared_ptr<AppFrameCapture>> appFrameCaptureProvider;

} // namespace vo
