/*
 * Renders the application window into a PNG small enough to travel with a report. The capture
 * starts from the root view attached to the shared boundary key, yields once to the event loop,
 * derives a first pixel ratio from the window's size, then renders and encodes at falling ratios
 * until the bytes fit. Both providers are kept alive, so the key that the root view attaches to is
 * the one the capture later reads. A failure on the way gives no picture instead of an error.
 */
#include "app/features/field_report/app_frame_capture.h"

#include "app/design_system/components/paint/capture_privacy.h"
#include "app/design_system/tokens/colors.h"
#include "lib/async/shared_task.h"

#include <QBuffer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr int kAttempts = 3;
constexpr double kShrink = 0.6;

// Lets the event loop finish what it is drawing: the press that opened the
// report is not in the picture.
QCoro::Task<> nextTurn()
{
    async::Completer<bool> turned;
    QTimer::singleShot(0, [turned] { turned.complete(true); });
    co_await turned.task();
}

} // namespace

const reactive::Provider<std::shared_ptr<ReportBoundaryKey>> reportBoundaryKeyProvider =
    reactive::Provider<std::shared_ptr<ReportBoundaryKey>>(
        QStringLiteral("reportBoundaryKeyProvider"),
        [](reactive::Ref &) { return std::make_shared<ReportBoundaryKey>(); })
        .keepAlive();

const reactive::Provider<std::shared_ptr<AppFrameCapture>> appFrameCaptureProvider =
    reactive::Provider<std::shared_ptr<AppFrameCapture>>(QStringLiteral("appFrameCaptureProvider"),
                                                         [](reactive::Ref &ref) {
                                                             return std::make_shared<AppFrameCapture>(
                                                                 ref.watch(reportBoundaryKeyProvider));
                                                         })
        .keepAlive();

// On a screen of ratio 2, a window of 1200 x 800 gets 1600 / 1200, about 1.33, while one of 600 x
// 400 keeps 2.
double startingPixelRatio(const QSizeF &logical, double devicePixelRatio, double pixelLimit)
{
    const double longest = std::max(logical.width(), logical.height());
    if (longest <= 0)
        return 1;
    return std::min(devicePixelRatio, pixelLimit / longest);
}

std::optional<QByteArray>
encodeWithinLimit(const std::function<std::optional<QByteArray>(double ratio)> &encode, double startRatio,
                  qsizetype byteLimit)
{
    double ratio = startRatio;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<QByteArray> png = encode(ratio);
        // An encoder that gives nothing ends the attempts at once; only size is a reason to try a
        // smaller ratio.
        if (!png || png->isEmpty())
            return std::nullopt;
        if (png->size() <= byteLimit)
            return png;
        ratio *= kShrink;
    }
    return std::nullopt;
}

QImage renderWindow(QWidget *window, double ratio)
{
    // At least one pixel each way: a QImage with a zero side is null and cannot be painted on.
    const QSize pixels(std::max(1, int(std::lround(window->width() * ratio))),
                       std::max(1, int(std::lround(window->height() * ratio))));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(window->palette().color(QPalette::Window));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(ratio, ratio);
    window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Above everything the window drew, so no overlay can leave one uncovered.
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isCaptureSensitive(w) ||
            (w->parentWidget() && isCaptureSensitive(w->parentWidget())))
            continue;
        // The rectangle is in window coordinates; the painter's scale turns it into pixels, so it
        // covers the widget at each ratio.
        p.fillRect(QRect(w->mapTo(window, QPoint(0, 0)), w->size()), kErasedPixel);
    }
    p.end();
    return image;
}

std::optional<QByteArray> encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> AppFrameCapture::capture()
{
    // The coroutine's own share of the key: it stays valid across the suspension whatever becomes
    // of this object.
    const std::shared_ptr<ReportBoundaryKey> key = m_key;
    if (!key || !key->root())
        co_return std::nullopt;
    try {
        co_await nextTurn();
        // Asked for again after the wait, since the root can be destroyed while the event loop
        // runs.
        const QPointer<QWidget> window = key->root() ? key->root()->window() : nullptr;
        if (!window || window->width() <= 0 || window->height() <= 0)
            co_return std::nullopt;
        const double ratio =
            startingPixelRatio(QSizeF(window->size()), window->devicePixelRatioF(), kPixelLimit);
        co_return encodeWithinLimit(
            [&](double r) -> std::optional<QByteArray> {
                // Rendering runs the widgets' own paint code, so the window is checked before each
                // attempt.
                if (!window)
                    return std::nullopt;
                return encodePng(renderWindow(window, r));
            },
            ratio, kByteLimit);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace vo
