#include "host/app_loader.h"

#include <QCoreApplication>
#include <QLibrary>

#include <gtest/gtest.h>

namespace {

TEST(AppLoader, TheLoadedLibraryIsOwnedByTheApplicationAndStaysLoaded)
{
    qputenv("VO_APP_LIBRARY", VO_APP_ENTRY_STUB);
    QString error;
    const platform::AppEntryPoint entry = host::loadAppLibrary(&error);
    qunsetenv("VO_APP_LIBRARY");
    ASSERT_TRUE(entry) << error.toStdString();
    EXPECT_EQ(entry(nullptr), 0);
    // Its handle is not lost: the application object holds it until the end.
    const auto held = QCoreApplication::instance()->findChildren<QLibrary *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(held.front()->isLoaded());
}

} // namespace
