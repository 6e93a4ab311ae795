// The window's picture a report carries: the pixel ratio it starts from, the
// smaller pictures it falls back to when a PNG is over the limit, and the
// widgets marked sensitive, which are black in it whatever covers them.

#include "app/design_system/components/paint/capture_privacy.h"
#include "app/features/field_report/app_frame_capture.h"
#include "tests/features/field_report/report_rig.h"
#include "tests/support/run_task.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace vo::test {
namespace app_frame_capture_tests {

TEST(AppFrameCapture, StartsAtTheScreensRatioButNeverPast1600Pixels)
{
    struct Case {
        QSizeF window;
        double devicePixelRatio;
        double ratio;
    };
    const Case cases[] = {
        {{1280, 800}, 2, 1.25}, // 1600 × 1000
        {{800, 600}, 1, 1},
        {{1600, 1000}, 1, 1},
        {{3200, 1800}, 1, 0.5},
        {{0, 0}, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height() << " @"
                                        << c.devicePixelRatio);
        EXPECT_DOUBLE_EQ(startingPixelRatio(c.window, c.devicePixelRatio), c.ratio);
    }
}

TEST(AppFrameCapture, ShrinksAnOversizedPictureTwiceAtMost)
{
    const auto sized = [](qsizetype bytes) { return std::optional<QByteArray>(QByteArray(bytes, 'x')); };
    std::vector<double> ratios;
    // Too large at the first ratio, within the limit at 0.6 of it.
    auto png = encodeWithinLimit(
        [&](double r) {
            ratios.push_back(r);
            return sized(ratios.size() == 1 ? 2000000 : 900000);
        },
        1.25, AppFrameCapture::kByteLimit);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), 900000);
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_DOUBLE_EQ(ratios[1], 0.75);

    // Three oversized pictures, at 1, 0.6 and 0.36: none.
    ratios.clear();
    png = encodeWithinLimit(
        [&](double r) {
            ratios.push_back(r);
            return sized(AppFrameCapture::kByteLimit + 1);
        },
        1, AppFrameCapture::kByteLimit);
    EXPECT_FALSE(png);
    ASSERT_EQ(ratios.size(), 3u);
    EXPECT_DOUBLE_EQ(ratios[1], 0.6);
    EXPECT_NEAR(ratios[2], 0.36, 1e-12);

    // An encoder that gives nothing is not asked again.
    ratios.clear();
    png = encodeWithinLimit(
        [&](double r) {
            ratios.push_back(r);
            return std::optional<QByteArray>();
        },
        1, AppFrameCapture::kByteLimit);
    EXPECT_FALSE(png);
    EXPECT_EQ(ratios.size(), 1u);
}

TEST(AppFrameCapture, BlacksOutWhatIsMarkedSensitive)
{
    ReportUi ui;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.resize(200, 120);
    auto *column = new QVBoxLayout(&window);
    auto *open = new QLineEdit(QStringLiteral("plain"), &window);
    auto *secret = new QLineEdit(QStringLiteral("123456"), &window);
    markCaptureSensitive(secret);
    column->addWidget(open);
    column->addWidget(secret);
    window.show();
    QCoreApplication::processEvents();

    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderWindow(&window, ratio);
        EXPECT_EQ(image.size(), QSize(int(200 * ratio), int(120 * ratio)));
        const auto blackThroughout = [&](const QWidget *w) {
            const QRect at(w->mapTo(&window, QPoint(0, 0)) * ratio, w->size() * ratio);
            for (int y = at.top() + 1; y < at.bottom(); y += 2)
                for (int x = at.left() + 1; x < at.right(); x += 2)
                    if (image.pixelColor(x, y) != QColor(Qt::black))
                        return false;
            return true;
        };
        EXPECT_TRUE(blackThroughout(secret));
        EXPECT_FALSE(blackThroughout(open));
        // The window around them is drawn as it is.
        EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    }
}

TEST(AppFrameCapture, GivesNothingBeforeTheApplicationViewIsBuilt)
{
    ReportUi ui;
    const auto key = std::make_shared<ReportBoundaryKey>();
    AppFrameCapture capture(key);
    EXPECT_FALSE(runTask(capture.capture()));

    // Attached to a shown window: a PNG of its size.
    QWidget window;
    window.resize(320, 200);
    window.show();
    key->attach(&window);
    const std::optional<QByteArray> png = runTask(capture.capture());
    ASSERT_TRUE(png);
    QImage image;
    ASSERT_TRUE(image.loadFromData(*png, "PNG"));
    const double ratio = window.devicePixelRatioF();
    EXPECT_EQ(image.size(), QSize(int(std::lround(320 * ratio)), int(std::lround(200 * ratio))));
}

} // namespace app_frame_capture_tests
} // namespace vo::test
