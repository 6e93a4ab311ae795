// Shared main of every test program: an offscreen QApplication, test-mode
// standard paths (never the user's own config or cache), then GoogleTest.

#include <QApplication>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ACCESSIBILITY", "1");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setApplicationName(QStringLiteral("vorantis-tests"));
    QApplication::setOrganizationName(QStringLiteral("Vorantis"));
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // What the last test left under way (a request aborted with its client, a
    // build failed as its container went) ends on the loop's next turns, as it
    // would in the client: let it end before the leak check looks.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return failed;
}
