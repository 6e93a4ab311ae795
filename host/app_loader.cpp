#include "host/app_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace host {

namespace {

QStringList candidatePaths()
{
    QStringList paths;
    const QString env = qEnvironmentVariable("VO_APP_LIBRARY");
    if (!env.isEmpty())
        paths << env;
    const QDir exeDir(QCoreApplication::applicationDirPath());
    // Installed, it lies in its private folder; in the build tree, in lib/.
    paths << exeDir.filePath(QStringLiteral(VO_APP_LIBRARY_FROM_HOST "/libvorantis_app.so"))
          << exeDir.filePath(QStringLiteral("../lib/libvorantis_app.so"))
          << exeDir.filePath(QStringLiteral("libvorantis_app.so"));
    return paths;
}

} // namespace

platform::AppEntryPoint loadAppLibrary(QString *error)
{
    QStringList tried;
    for (const QString &path : candidatePaths()) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        // The library stays loaded for the life of the process; the handle
        // belongs to the application object (deleting it does not unload).
        auto *lib = new QLibrary(QFileInfo(path).canonicalFilePath(), QCoreApplication::instance());
        if (!lib->load()) {
            *error = QStringLiteral("the application library %1 could not be loaded: %2")
                         .arg(path, lib->errorString());
            delete lib;
            return nullptr;
        }
        auto entry = reinterpret_cast<platform::AppEntryPoint>(
            lib->resolve(platform::kAppEntryPointName));
        if (!entry) {
            *error = QStringLiteral("the application library %1 has no entry point %2")
                         .arg(path, QString::fromLatin1(platform::kAppEntryPointName));
            lib->unload();
            delete lib;
            return nullptr;
        }
        return entry;
    }
    *error = QStringLiteral("the application library was not found (looked for %1)")
                 .arg(tried.join(QStringLiteral(", ")));
    return nullptr;
}

} // namespace host
